#include "listings/GalleryPublish.h"

#include "data/documents/RptDS.h"
#include "data/listings/GalleryDS.h"
#include "data/publishing/PublishProfiles.h"
#include "listings/AustrelWizard.h"
#include "listings/InternetPublishTitles.h"
#include "listings/PublishToInternet.h"
#include "listings/TradeMeExporter.h"

#include <QDate>

#include <memory>
#include <stdexcept>
#include <utility>

namespace kivo {

namespace GalleryPublish {

// The report rows the exporters walk: the ticked rows, as the Gallery's reports see them.
void fillReportRows(T__dmGallery &gallery, const TGalleryTicks &ticks) {
  Create_ReportDS();
  CreateTmpFile(gallery, ticks, *ReportDS(), QDate::currentDate());
}

}  // namespace GalleryPublish

TPublishRunHooks GalleryPublishHooks(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent) {
  TPublishRunHooks hooks;
  hooks.chooseTitle = [parent] { return ShowInternetPublishTitles(parent); };
  hooks.exportTradeMe = [&gallery, ticks, parent](TKivoIPO &ipo, const QString &folder) {
    GalleryPublish::fillReportRows(gallery, ticks);
    TradeMeExportSettings settings;
    if (const auto *tm = dynamic_cast<const TIPO_TradeMe *>(&ipo))
      settings.ids = {tm->CompanyID, tm->OfficeID, tm->ProviderID};
    settings.profileName = ipo.ProfileName;
    settings.folder = folder;
    const QString profile = ipo.ProfileName;
    settings.onlineSince = [&gallery, profile](const QString &ref, int n) {
      return gallery.PhotoOnlineSince(profile, ref, n);
    };
    TfTradeMeExporter exporter(parent);
    return exporter.Execute(settings);
  };
  hooks.exportReaXml = [&gallery, ticks, parent](TKivoIPO &ipo, const QString &folder, QByteArray &document) {
    GalleryPublish::fillReportRows(gallery, ticks);
    AustrelExportSettings settings;
    settings.userName = ipo.UserName;
    settings.password = ipo.Password;
    settings.dataFile = ipo.DataFile;
    settings.profileName = ipo.ProfileName;
    settings.folder = folder;
    const QString profile = ipo.ProfileName;
    settings.onlineSince = [&gallery, profile](const QString &ref, int n) {
      return gallery.PhotoOnlineSince(profile, ref, n);
    };
    QStringList sources, targets;
    TfAustrelExport exporter(parent);
    if (!exporter.Execute(settings, &sources, &targets)) {
      // A failure ends the run as failed (the run says why), a cancel as cancelled.
      if (!exporter.Failure().isEmpty())
        throw std::runtime_error(exporter.Failure().toStdString());
      return false;
    }
    document = exporter.Document();
    return true;
  };
  // The warnings come just before the upload, whose window is modal: they open with it, in front
  // of it (a window of their own opened first would sit behind it, out of reach, until the upload
  // ended).
  auto warnings = std::make_shared<QString>();
  hooks.showMessages = [warnings](const QString &text) { *warnings = text; };
  hooks.upload = [warnings](const TKivoIPO &ipo) {
    return DoPublishToInternet(ipo, std::exchange(*warnings, QString()));
  };
  return hooks;
}

TPublishRunResult InternetPublishClick(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent) {
  return RunInternetPublish(gallery, ticks, GalleryPublishHooks(gallery, ticks, parent));
}

}  // namespace kivo

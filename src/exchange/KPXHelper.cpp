// The KPX Helper window.
#include "exchange/KPXHelper.h"

#include "exchange/KPXReadIn.h"

#include "transfer/KPXListing.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/listings/ListingPhotoSources.h"
#include "imaging/IProcessing.h"
#include "ui/UsefulUi.h"
#include "ui/ViewText.h"
#include "ui/webget.h"

#include <QAction>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Starts with a slash and is appended directly to the host, which is why CustomReportingUrl strips
// the host's trailing slashes.
const QString kKPXReportPath = QStringLiteral("/script/residential/custom_report.asp");

QLabel *kpxHelperLabel(QWidget *parent, const char *name, const QString &text, bool bold) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  if (bold)
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
  return label;
}

}  // namespace

QString TfKPXHelper::CustomReportingUrl() {
  QString host =
      kivoIni().readString(QStringLiteral("Transfers"), QStringLiteral("KPXIntranetHost"), QString()).trimmed();
  // Removes every trailing slash, so "kpx//" becomes "kpx". A setting of slashes alone ends up
  // empty and is treated as not set.
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  if (host.isEmpty())
    return QString();
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
  const QRegularExpressionMatch m = scheme.match(host);
  if (!m.hasMatch())
    host = QStringLiteral("http://") + host;
  else if (m.captured(1).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
           m.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
    return QString();  // only a web page is opened
  // Strict mode makes a malformed address invalid instead of letting QUrl repair it.
  const QUrl url(host + kKPXReportPath, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty() ? url.toString(QUrl::FullyEncoded) : QString();
}

// The download has both an action and a button. The button triggers the action and copies its
// enabled state, so aDownloadPhotosUpdate decides for both whether photos can be fetched.
TfKPXHelper::TfKPXHelper(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfKPXHelper"));
  setWindowTitle(QStringLiteral("KPX Helper"));
  auto *layout = new QHBoxLayout(this);
  auto *image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(64, 64));
  image->setAlignment(Qt::AlignTop);
  layout->addWidget(image);
  auto *grid = new QGridLayout;
  layout->addLayout(grid, 1);
  bbCustomReporting = new QPushButton(QStringLiteral("Custom Reporting Page"), this);
  bbCustomReporting->setObjectName(QStringLiteral("bbCustomReporting"));
  bbLoadKPXFile = new QPushButton(QStringLiteral("Load KPX File"), this);
  bbLoadKPXFile->setObjectName(QStringLiteral("bbLoadKPXFile"));
  aDownloadPhotos = new QAction(QStringLiteral("Download Photos"), this);
  aDownloadPhotos->setObjectName(QStringLiteral("aDownloadPhotos"));
  bbGetPhotos = new QPushButton(aDownloadPhotos->text(), this);
  bbGetPhotos->setObjectName(QStringLiteral("bbGetPhotos"));
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bbClose"));
  // Push buttons in a QDialog are auto-default, so without this the Enter key could press one of
  // them, for instance starting a file load unasked.
  for (QPushButton *b : {bbCustomReporting, bbLoadKPXFile, bbGetPhotos, close})
    b->setAutoDefault(false);
  grid->addWidget(kpxHelperLabel(this, "lStep1", QStringLiteral("Step 1"), true), 0, 0);
  grid->addWidget(
      kpxHelperLabel(this, "lStep1Text", QStringLiteral("Use this button to get the listings out of the KPX"), false),
      1, 0);
  grid->addWidget(bbCustomReporting, 1, 1);
  grid->addWidget(kpxHelperLabel(this, "lStep2", QStringLiteral("Step 2"), true), 2, 0);
  grid->addWidget(
      kpxHelperLabel(this, "lStep2Text", QStringLiteral("Use this button to get the listings into Vendara"), false), 3,
      0);
  grid->addWidget(bbLoadKPXFile, 3, 1);
  grid->addWidget(bbGetPhotos, 4, 1);
  grid->addWidget(close, 6, 1);
  // Row 5 is left empty and takes up the spare height, which keeps Close at the bottom, apart from
  // the steps.
  grid->setRowStretch(5, 1);

  // The tooltip is set once, when the form is built; the click reads the setting again, so a
  // changed address works even while the tooltip still shows the earlier one.
  if (CustomReportingUrl().isEmpty())
    bbCustomReporting->setToolTip(QStringLiteral(
        "The KPX intranet's address is not set: enter it as KPXIntranetHost in the Transfers section of the settings"));
  else
    bbCustomReporting->setToolTip(CustomReportingUrl());
  connect(bbCustomReporting, &QPushButton::clicked, this, [this] { bbCustomReportingClick(); });
  connect(bbLoadKPXFile, &QPushButton::clicked, this, [this] { bbLoadKPXFileClick(); });
  connect(aDownloadPhotos, &QAction::triggered, this, [this] { aDownloadPhotosExecute(); });
  // Going through the action means that a disabled action does nothing, whichever way it is
  // triggered.
  connect(bbGetPhotos, &QPushButton::clicked, aDownloadPhotos, &QAction::trigger);
  connect(aDownloadPhotos, &QAction::changed, this, [this] { bbGetPhotos->setEnabled(aDownloadPhotos->isEnabled()); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Comes last because it sets the state of the action and the button made above. With no
  // references loaded yet, both start disabled.
  aDownloadPhotosUpdate();
}

void TfKPXHelper::bbCustomReportingClick() {
  const QString url = CustomReportingUrl();
  if (url.isEmpty()) {
    showMessage(
        QStringLiteral("The KPX intranet's address is not set, or is not a web address.\n"
                       "Enter it as KPXIntranetHost in the Transfers section of the settings."));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl(url)))
    showMessage(QStringLiteral("The custom reporting page could not be opened:\n%1").arg(url));
}

void TfKPXHelper::bbLoadKPXFileClick() {
  // The read-in is given the address of this form's own list; the update that follows turns
  // Download Photos on or off by what the list holds afterwards.
  ShowKPXReadIN(&m_photoRefs);
  aDownloadPhotosUpdate();
}

// Has to be called after each change to m_photoRefs, since nothing watches the list itself. The
// tooltip gives the count, so 12 references read "12 listings without a photo", or says what to do
// first when there are none.
void TfKPXHelper::aDownloadPhotosUpdate() {
  aDownloadPhotos->setEnabled(!m_photoRefs.isEmpty());
  bbGetPhotos->setEnabled(aDownloadPhotos->isEnabled());
  bbGetPhotos->setToolTip(m_photoRefs.isEmpty()
                              ? QStringLiteral("Load a KPX file first: it lists the current "
                                               "listings that have no photo yet")
                              : QStringLiteral("%1 listings without a photo").arg(m_photoRefs.size()));
}

// Turns the loaded references into a queue of sources and targets, reports those that cannot be
// fetched, downloads the rest and then clears away the pictures they replace. The list is not
// emptied, so the action stays enabled and can be run again.
void TfKPXHelper::aDownloadPhotosExecute() {
  if (m_photoRefs.isEmpty())
    return;
  const bool custom = messageDlg(QStringLiteral("Get Custom Photos (these may be larger and better quality)"),
                                 MsgType::Confirmation, Yes | No) == Yes;
  QStringList problems;
  const ListingPhotoQueue queue = KPXPhotoQueue(m_photoRefs, PhotoSourceDomain(2), custom, problems);
  // Problems are shown but do not stop the run: the references that did make it into the queue are
  // still fetched.
  if (!problems.isEmpty())
    ViewTextString(QStringLiteral("These photos will not be fetched:\n") + problems.join(QLatin1Char('\n')), true);
  // If every reference was a problem there is nothing to download, so the web step is skipped.
  if (queue.sources.isEmpty())
    return;
  // A picture present as a bitmap gives way to the new JPEG.
  for (const WebGetResult &result : WebGetFiles(queue.sources, queue.targets, false))
    if (result.ok)
      DropPictureReplacedBy(result.target);
}

void ShowKPXHelper() {
  // A QPointer becomes null by itself when its form is deleted, so this static never keeps a
  // dangling address between calls.
  static QPointer<TfKPXHelper> KPXHelper;
  TfKPXHelper *form = CheckAndCreateForm(KPXHelper);
  form->exec();
  // The photo references are held in the form and go with it, so after reopening the helper a KPX
  // file has to be loaded again before photos can be downloaded.
  delete form;
}

}  // namespace kivo

#include "moc_KPXHelper.cpp"

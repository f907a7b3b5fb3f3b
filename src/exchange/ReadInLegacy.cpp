// The hub's readers of the legacy office text files: the file chosen (or taken by its fixed name
// while unattended), parsed whole, then written record by record with a progress window.
#include "exchange/ReadIn.h"

#include "ui_ReadIn.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "ui/JobRunner.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

namespace kivo {

namespace {

struct LegacyReaderText {
  const char *filter;      // the dialog's filter
  const char *wrongName;   // asked when the chosen file is not named as expected; none: not asked
  const char *title;       // the log's title and the summary's first line
  const char *logName;     // in the settings folder
  const char *pleaseWait;  // the progress window's caption; none: the hub's progress bar
};

LegacyReaderText legacyReaderText(LegacyRead what) {
  switch (what) {
  case LegacyRead::Spers:
    return {"SalesPeople|sper.txt|All Files|*.*",
            "Are you sure that this is a valid Salesperson Readin File, Reading in an incorrect file can be "
            "undesirable",
            "Salespeople read in", "SperReadIn.log", nullptr};
  case LegacyRead::Solicitors:
    return {"Solicitors|sol.txt|All Files|*.*",
            "Are you sure that this is a valid Solicitor Readin File, Reading in an incorrect file can be undesirable",
            "Solicitors read in", "SolicitorReadIn.log", nullptr};
  case LegacyRead::Suburbs:
    return {"Suburbs|sub.txt|All Files|*.*",
            "Are you sure that this is a valid Suburb Readin File, Reading in an incorrect file can be undesirable",
            "Suburbs read in", "SuburbReadIn.log", nullptr};
  case LegacyRead::Buyers:
    return {"Buyers|kivobuy.txt|All Files|*.*", nullptr, "Buyers read in", "BuyerReadIn.log", "Reading in buyers"};
  case LegacyRead::Purchases:
    return {"Buyers|kivobuy.txt|All Files|*.*", nullptr, "Buyers and listings purchased read in",
            "BuyerPurchasesReadIn.log", "Reading in %d buyers"};
  case LegacyRead::SalesHistory:
    return {"Sales History|salehist.txt|All Files|*.*", nullptr, "Sales history read in", "SalesHistoryReadIn.log",
            "Reading in Sales History"};
  }
  return {};
}

LegacyFileKind legacyKindOf(LegacyRead what) {
  switch (what) {
  case LegacyRead::Spers: return LegacyFileKind::Spers;
  case LegacyRead::Solicitors: return LegacyFileKind::Solicitors;
  case LegacyRead::Suburbs: return LegacyFileKind::Suburbs;
  case LegacyRead::Buyers:
  case LegacyRead::Purchases: return LegacyFileKind::Buyers;
  case LegacyRead::SalesHistory: return LegacyFileKind::SalesHistory;
  }
  return LegacyFileKind::Spers;
}

}  // namespace

void TReadinKivo::registerLegacyReaders() {
  m_context.setReader(QStringLiteral("ReadSpers"), [this](const QString &file) { return LoadSperClick(file); });
  m_context.setReader(QStringLiteral("ReadSolicitors"), [this](const QString &file) { return LoadSolClick(file); });
  m_context.setReader(QStringLiteral("ReadSuburbs"), [this](const QString &file) { return LoadSubClick(file); });
  m_context.setReader(QStringLiteral("ReadBuyers"), [this](const QString &file) { return ReadBuyClick(file); });
  m_context.setReader(QStringLiteral("ReadPurchases"),
                      [this](const QString &file) { return BReadBuyerPlusListingClick(file); });
  m_context.setReader(QStringLiteral("ReadSalesHistory"),
                      [this](const QString &file) { return ReadHistoryClick(file); });
}

bool TReadinKivo::LoadSperClick(const QString &file) { return readLegacyFile(LegacyRead::Spers, file); }
bool TReadinKivo::LoadSolClick(const QString &file) { return readLegacyFile(LegacyRead::Solicitors, file); }
bool TReadinKivo::LoadSubClick(const QString &file) { return readLegacyFile(LegacyRead::Suburbs, file); }
bool TReadinKivo::ReadBuyClick(const QString &file) { return readLegacyFile(LegacyRead::Buyers, file); }
bool TReadinKivo::BReadBuyerPlusListingClick(const QString &file) {
  return readLegacyFile(LegacyRead::Purchases, file);
}
bool TReadinKivo::ReadHistoryClick(const QString &file) { return readLegacyFile(LegacyRead::SalesHistory, file); }

QString TReadinKivo::legacyFile(LegacyRead what, bool mayBeUnattended, const QString &given) {
  const LegacyFileKind kind = legacyKindOf(what);
  QString path = given;
  if (path.isEmpty() && mayBeUnattended && ReadInContext::Unattended())
    return m_context.TransferFile(LegacyFixedName(kind));  // the fixed name, in any case
  if (path.isEmpty()) {
    const LegacyReaderText text = legacyReaderText(what);
    // Buyers and sales history open on their fixed name in the transfer folder; the others with
    // the file name cleared.
    path = m_context.TrnDir() + QLatin1Char('/');
    if (kind == LegacyFileKind::Buyers || kind == LegacyFileKind::SalesHistory)
      path += LegacyFixedName(kind);
    if (!openFileName(QStringLiteral("Read in Data"), QtFileFilter(QLatin1String(text.filter)), path) || path.isEmpty())
      return QString();
  }
  return QFileInfo(path).isFile() ? path : QString();
}

bool TReadinKivo::readLegacyFile(LegacyRead what, const QString &given) {
  const LegacyFileKind kind = legacyKindOf(what);
  const LegacyReaderText text = legacyReaderText(what);
  // The purchases reader always asks.
  const QString path = legacyFile(what, what != LegacyRead::Purchases, given);
  if (path.isEmpty())
    return false;
  const QString name = QFileInfo(path).fileName();
  if (text.wrongName && !name.toLower().contains(LegacyFixedName(kind)) && !confirm(QLatin1String(text.wrongName)))
    return false;

  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QLatin1String(text.title));
  TLegacyTextReader reader(dm, log);
  if (what == LegacyRead::Suburbs)
    reader.SuburbDefault = confirm(QStringLiteral("What do you want the default value to be? (Yes or No)"))
                               ? QStringLiteral("Y")
                               : QStringLiteral("N");
  reader.DontUpdateContacts =
      kivoIni().readBool(QStringLiteral("transfers"), QStringLiteral("DontUpdateContacts"), false);

  // The whole file is checked (and its records counted) before anything is written, then read
  // again record by record.
  LegacyTextFile parsed;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    log.Refused({name, 0}, f.errorString());
  else if (!ParseLegacyTextStream(f, name, kind, parsed, {}))
    log.Refused({name, parsed.errorLine}, parsed.error);
  else {
    // The reader writes through the program's read-in module (its tables and rules belong to this
    // thread), so it runs here, the window painting between records.
    JobView view;
    if (text.pleaseWait) {
      const int records = parsed.count;
      QString caption = QLatin1String(text.pleaseWait);
      caption.replace(QLatin1String("%d"), QString::number(records));
      view = pleaseWaitView(caption);
    } else {
      // The hub's own bar, without a Cancel.
      ui->ProgressBar1->setMaximum(qMax(1, parsed.count));
      ui->ProgressBar1->setValue(0);
      ui->ProgressBar1->show();
      view.show = [this](const ProgressState::Snapshot &s) {
        ui->ProgressBar1->setValue(int(qMin<qint64>(ui->ProgressBar1->maximum(), s.done)));
      };
    }
    const auto hideBar = qScopeGuard([&] { ui->ProgressBar1->hide(); });
    runJobHere(view, [&](ProgressSink &progress) {
      if (what == LegacyRead::SalesHistory)
        progress.setText(QStringLiteral("Processing File with %1 records").arg(parsed.count));
      reader.Read(f, parsed, what, progress);
    });
  }

  const QString saved = log.Save(QLatin1String(text.logName));
  QString summary = QLatin1String(text.title) + QStringLiteral(".\n") + log.Summary();
  if (!saved.isEmpty())
    summary += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  messageDlg(summary, log.Complete() && log.Count(ReadInDecision::Error) == 0 ? MsgType::Information : MsgType::Warning,
             Ok);
  return log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated) > 0;
}

}  // namespace kivo

// The hub's readers of sales statistics and contact lists: each file parsed whole, then written
// a record a transaction, the counts shown at the end and the log kept in the settings folder.
#include "exchange/ReadIn.h"

#include "ui_ReadIn.h"

#include "exchange/CollegeOfSalesPeopleTransfer.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/SalesStatFiles.h"
#include "ui/JobRunner.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include "db/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

#include <functional>

namespace kivo {

namespace {

// Asked once the reference is settled and before any sale is written, by the residential reader
// when one file is chosen and by the VNZ reader; a No ends the read with nothing stored.
const QString kStatPresentQuestion = QStringLiteral(
    "There are Sales with this reference this reference already present, are you sure you have not "
    "already read in this file (Yes to proceed)");

// Sales already holding the reference (the reference bound, never pasted into the text).
int statSalesWithRef(const QString &ref) {
  db::Query q;
  q.setSql(QStringLiteral("SELECT code FROM sales WHERE ref = :ref"));
  q.setParam(QStringLiteral("ref"), ref);
  // The rows are fetched just to be counted. Both callers test for more than zero, so 1 matching
  // sale and 300 lead to the same question, and 0 lets the read go on without one.
  q.open();
  return q.recordCount();
}

// Fills `bytes` with the whole file, opened without text translation so the parsers get the line
// ends as they are stored. A failed open is shown to the user here, so callers stop without a
// second message; `bytes` is then left as it was.
bool statReadFile(const QString &path, QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()), MsgType::Error, Ok);
    return false;
  }
  bytes = f.readAll();
  return true;
}

// The log kept and the summary shown, `heading` first.
void statFinish(const TReadInLog &log, const QString &logName, const QString &heading) {
  // Saved before the summary is put together because the text names the path that Save returns. An
  // empty path drops that sentence, and the counts are still shown.
  const QString saved = log.Save(logName);
  QString summary = heading + QLatin1Char('\n') + log.Summary();
  if (!saved.isEmpty())
    summary += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  // Information needs both a complete log and no errors: 500 records with a single error among
  // them are shown as a warning.
  messageDlg(summary, log.Complete() && log.Count(ReadInDecision::Error) == 0 ? MsgType::Information : MsgType::Warning,
             Ok);
}

// A contact list read in: the file parsed whole, then each contact matched by `match`; the log
// kept and its summary shown under what `heading` makes of the log. True when any contact was
// added or updated.
bool statReadContacts(const QString &file, const QString &title,
                      StatContactFile (*parse)(const QByteArray &, const QString &), TStatContactWriter::Match match,
                      const QString &logName, const std::function<QString(const TReadInLog &)> &heading) {
  QByteArray bytes;
  // An unreadable file leaves before the log exists, so the user sees the open error alone, with
  // no summary after it and no log saved.
  if (!statReadFile(file, bytes))
    return false;
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(title);
  const QString name = QFileInfo(file).fileName();
  const StatContactFile parsed = parse(bytes, name);
  // A parse error refuses the file as a whole: the writer is not even made, but control still
  // reaches statFinish, so the refusal and its line number get into the saved log and the summary.
  if (!parsed.ok())
    log.Refused({name, parsed.errorLine}, parsed.error);
  else
    TStatContactWriter(dm, log, match).Write(parsed);
  // `heading` is called only now, after the writing, so that its text can quote the final counts,
  // as the Palm Desktop one does.
  statFinish(log, logName, heading(log));
  return log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated) > 0;
}

}  // namespace

// The residential and rural readers drop the file name handed to them because they open their own
// dialogs. The lambdas that capture `this` must not be called once this object is gone.
void TReadinKivo::registerStatReaders() {
  m_context.setReader(QStringLiteral("REINZResidential"), [this](const QString &) { return ReadREINZClick(); });
  m_context.setReader(QStringLiteral("REINZRural"), [this](const QString &) { return bREINZRuralClick(); });
  m_context.setReader(QStringLiteral("REINZCoSP"), [](const QString &) { return ReadREINZCoSP(); });
  m_context.setReader(QStringLiteral("VNZ"), [this](const QString &file) { return bVNZClick(file); });
  m_context.setReader(QStringLiteral("RealtyData"),
                      [this](const QString &file) { return bbRealtyDataSystemsClick(file); });
  m_context.setReader(QStringLiteral("RPNZ"), [this](const QString &file) { return bRPNZClick(file); });
  m_context.setReader(QStringLiteral("PalmDesktop"), [this](const QString &file) { return bPalmDesktopClick(file); });
}

// Fills the roll number to suburb table that the VNZ and Realty Data parsers look up while they
// run, so both readers call it before parsing and give up on false. The reason has been shown by
// then.
bool TReadinKivo::LoadRollTable() {
  const QString root = DataRootFolder();
  QString path = FindEntryNoCase(root, QStringLiteral("vnzroll.txt"), false);
  if (path.isEmpty()) {
    showMessage(QStringLiteral("Could not find the file\n") +
                QDir::toNativeSeparators(root + QStringLiteral("vnzroll.txt")) +
                QStringLiteral("\nthis file is required to lookup suburb names from numbers"));
    return false;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()), MsgType::Error, Ok);
    return false;
  }
  // Blanking rolls 1 to 40000 first keeps names from an earlier load from lingering: if roll 120
  // had a suburb before and is absent from the file now, it ends up empty. This waits until the
  // file is open, so a failed load leaves the previous table in place.
  for (int roll = 1; roll <= 40000; ++roll)
    m_context.SetRollSuburb(roll, QString());
  for (const auto &[roll, suburb] : ParseVnzRolls(f.readAll()))
    m_context.SetRollSuburb(roll, suburb);
  return true;
}

// One file and several files take different paths. For one, the user chooses whether to check for
// duplicates, confirms the reference and is warned if sales already hold it. For several, one
// confirmation replaces all of that, and references come from the file names. The result is true
// only when a sale was added.
bool TReadinKivo::ReadREINZClick() {
  // The list goes in holding the transfer folder, where the dialog starts, and is read afterwards
  // as the files chosen.
  QStringList files{m_context.TrnDir() + QLatin1Char('/')};
  if (!openFileNames(QStringLiteral("Residential"),
                     QtFileFilter(QStringLiteral("REINZ Sales Stat Files|*.1|All Files|*.*")), files) ||
      files.isEmpty())
    return false;
  bool check = false;
  QString ref;
  if (files.size() > 1) {
    if (!confirm(QStringLiteral("You have nominated more than one file, this will not check for duplicates and will "
                                "automatically assign references, Proceed?")))
      return false;
  } else {
    check = confirm(QStringLiteral(
        "Do you want to check for duplicates\nChecking for Duplicates may cause you to miss some Sales"));
    // `ref` goes in as a proposal made from the file name and comes back as the user left it; the
    // edited text is what is looked up in the sales and given to the parser.
    ref = REINZResidentialRef(QFileInfo(files.first()).fileName());
    if (!inputQuery(QStringLiteral("Reference"), QStringLiteral("Enter the Reference for these sales"), ref))
      return false;
    if (statSalesWithRef(ref) > 0 && !confirm(kStatPresentQuestion))
      return false;
  }
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("REINZ residential sales read-in"));
  // One writer and one log serve the whole selection, so the closing summary covers all the files
  // handled and not just the last.
  TSalesStatWriter writer(dm, log);
  writer.DuplicateWindow = check;
  for (const QString &path : std::as_const(files)) {
    QByteArray bytes;
    // Leaves the loop and not the method, because sales from earlier files are already stored and
    // their log must still be saved and shown. If the second of three files fails, the first one's
    // sales stay and the third is not opened.
    if (!statReadFile(path, bytes))
      break;
    const QString name = QFileInfo(path).fileName();
    // `ref` is filled only on the single-file path, so with several files each name has to supply
    // its own reference.
    const StatSaleFile parsed = ParseREINZResidential(bytes, name, files.size() > 1 ? REINZResidentialRef(name) : ref);
    if (!parsed.ok()) {
      log.Refused({name, parsed.errorLine}, parsed.error);
      break;
    }
    // At least 1, since a Qt progress bar whose minimum and maximum are both 0 shows a busy
    // indicator in place of progress.
    ui->ProgressBar1->setMaximum(qMax(1, int(parsed.records.size())));
    ui->ProgressBar1->setValue(0);
    ui->ProgressBar1->show();
    // The guard lives for one pass of the loop, so the bar is hidden after each file, also when
    // the writing throws.
    const auto hideBar = qScopeGuard([this] { ui->ProgressBar1->hide(); });
    // The writer works through the program's read-in module, bound to this thread: it runs here,
    // the hub's bar painting between sales.
    JobView view;
    view.show = [this](const ProgressState::Snapshot &s) {
      // Capped while still 64 bits wide, then narrowed: with a maximum of 120, a count of 121 sets
      // 120, where Qt would ignore a value out of range.
      ui->ProgressBar1->setValue(int(qMin<qint64>(ui->ProgressBar1->maximum(), s.done)));
    };
    runJobHere(view, [&](ProgressSink &progress) { writer.Write(parsed, progress); });
  }
  statFinish(log, QStringLiteral("REINZResidentialReadIn.log"), QStringLiteral("REINZ sales read in."));
  return log.Count(ReadInDecision::Added) > 0;
}

// Takes a single file and keeps the duplicate window on without asking; it does not ask about
// sales already holding the reference.
bool TReadinKivo::bREINZRuralClick() {
  QString path = m_context.TrnDir() + QLatin1Char('/');
  if (!openFileName(QStringLiteral("Rural"), QtFileFilter(QStringLiteral("Rural Stat Files|*.dat|All Files|*.*")),
                    path) ||
      path.isEmpty())
    return false;
  if (!path.toUpper().contains(QLatin1String("RU"))) {
    showMessage(QStringLiteral("This is not a valid Rural File"));
    return false;
  }
  // Drops the folder and the last extension, so ru0398.dat proposes RU0398, which the user may
  // change.
  QString ref = QFileInfo(path).completeBaseName().toUpper();
  if (!inputQuery(QStringLiteral("Reference"), QStringLiteral("Enter the Reference for these sales"), ref))
    return false;
  QByteArray bytes;
  if (!statReadFile(path, bytes))
    return false;
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("REINZ rural sales read-in"));
  const QString name = QFileInfo(path).fileName();
  const StatSaleFile parsed = ParseREINZRural(bytes, name, ref);
  if (!parsed.ok()) {
    log.Refused({name, parsed.errorLine}, parsed.error);
  } else {
    TSalesStatWriter writer(dm, log);
    writer.DuplicateWindow = true;
    writer.Write(parsed);
  }
  statFinish(log, QStringLiteral("REINZRuralReadIn.log"), QStringLiteral("REINZ rural sales read in."));
  return log.Count(ReadInDecision::Added) > 0;
}

// Consent, the file, the roll table, the header and the reference are all settled before the first
// write, so stopping at any of them stores nothing. The result rests on the sales the writer read,
// where the REINZ readers count those added.
bool TReadinKivo::bVNZClick(const QString &file) {
  if (!confirm(QStringLiteral("The VNZ readin process does not check for duplicates, or if this file has been read in "
                              "previously, Proceed?")))
    return false;
  if (!QFileInfo(file).isFile()) {
    showMessage(QStringLiteral("Missing VNZ file"));
    return false;
  }
  if (!LoadRollTable())
    return false;
  QByteArray bytes;
  if (!statReadFile(file, bytes))
    return false;
  bool headerOk = false;
  QString ref = VNZProposedRef(bytes, headerOk);
  // A doubtful header is not final: Ok carries on with the proposed reference, any other answer
  // stops.
  if (!headerOk && messageDlg(QStringLiteral("This may not be a valid Valpak-3 version 2.0 file"), MsgType::Warning,
                              Ok | Abort) != Ok)
    return false;
  if (!inputQuery(QStringLiteral("VNZ Reference"),
                  QStringLiteral("What reference do you want? (it is recomended you use the one shown)"), ref))
    return false;
  if (statSalesWithRef(ref) > 0 && !confirm(kStatPresentQuestion))
    return false;
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("VNZ sales read-in"));
  const QString name = QFileInfo(file).fileName();
  const bool control = kivoIni().readBool(QStringLiteral("transfers"), QStringLiteral("UseControlForVNZ"), true);
  // Suburbs are looked up through the callback during the parse, which is why LoadRollTable has to
  // come first. `control` is true when the setting is absent.
  const StatSaleFile parsed = ParseVNZ(
      bytes, name, ref, [this](int roll) { return m_context.RollSuburb(roll); }, control);
  // Built before the parse result is tested because the closing text takes its counts from the
  // writer, also for a refused file.
  TSalesStatWriter writer(dm, log);
  if (!parsed.ok())
    log.Refused({name, parsed.errorLine}, parsed.error);
  else
    writer.Write(parsed);
  statFinish(log, QStringLiteral("VNZReadIn.log"),
             QStringLiteral("%1 VNZ Sales Read In\nof which %2 did not have suburbs in vnzroll.txt")
                 .arg(writer.Read())
                 .arg(writer.WithoutSuburb()));
  return writer.Read() > 0;
}

// Follows the VNZ reader without its header and reference steps: the parser is given no reference,
// so there is none to confirm or look up.
bool TReadinKivo::bbRealtyDataSystemsClick(const QString &file) {
  if (!confirm(QStringLiteral("The Realty Data readin process does not check for duplicates, or if this file has been "
                              "read in previously, Proceed?")))
    return false;
  if (!LoadRollTable())
    return false;
  QByteArray bytes;
  if (!statReadFile(file, bytes))
    return false;
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Realty Data sales read-in"));
  const QString name = QFileInfo(file).fileName();
  const StatSaleFile parsed = ParseRealtyData(bytes, name, [this](int roll) { return m_context.RollSuburb(roll); });
  TSalesStatWriter writer(dm, log);
  if (!parsed.ok())
    log.Refused({name, parsed.errorLine}, parsed.error);
  else
    writer.Write(parsed);
  statFinish(log, QStringLiteral("RealtyDataReadIn.log"), QStringLiteral("Realty Data sales read in."));
  return writer.Read() > 0;
}

// Differs from the Palm Desktop reader in its parser, its match rule and its fixed heading; the
// shared steps are in statReadContacts.
bool TReadinKivo::bRPNZClick(const QString &file) {
  return statReadContacts(file, QStringLiteral("RPNZ names read-in"), ParseRPNZ,
                          TStatContactWriter::Match::SurnameAndAddress, QStringLiteral("RPNZReadIn.log"),
                          [](const TReadInLog &) { return QStringLiteral("Done"); });
}

bool TReadinKivo::bPalmDesktopClick(const QString &file) {
  return statReadContacts(file, QStringLiteral("Palm Desktop contacts read-in"), ParsePalmDesktop,
                          TStatContactWriter::Match::SurnameGreetingInitials, QStringLiteral("PalmDesktopReadIn.log"),
                          [](const TReadInLog &log) {
                            return QStringLiteral("%1 added, %2 updated")
                                .arg(log.Count(ReadInDecision::Added))
                                .arg(log.Count(ReadInDecision::Updated));
                          });
}

}  // namespace kivo

// "Pennard Excel Readin": tab-delimited listings, each written in its own transaction.
#include "exchange/TransferPennard.h"

#include "transfer/ListingTextFiles.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

namespace {

// Bad lines listed in the question before "and n more".
constexpr int kPennardLinesShown = 15;

}  // namespace

TfTransferPennardExcel::TfTransferPennardExcel(QWidget *parent) : TfTransferBaseClass(parent) {
  setObjectName(QStringLiteral("TfTransferPennardExcel"));
  setWindowTitle(QStringLiteral("Pennard Excel Readin"));
  setMinimumWidth(420);  // the caption whole
}

TfTransferPennardExcel::~TfTransferPennardExcel() = default;

bool TfTransferPennardExcel::LoadFile(const QString &fileName) {
  // Dropped before anything can fail, so after a false result RecordCount() is 0 and no listings
  // of an earlier file can be written.
  m_file = {};
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()), MsgType::Error,
               Ok);
    return false;
  }
  ListingImportFile parsed = ParsePennardListings(file.readAll(), QFileInfo(fileName).fileName());
  if (!parsed.ok()) {
    messageDlg(parsed.error, MsgType::Error, Ok);
    return false;
  }
  if (!parsed.badLines.isEmpty()) {
    // At most 15 lines are listed, to keep the message on the screen: 18 bad lines give 15 and
    // "... and 3 more", exactly 15 give no extra line.
    QStringList shown = parsed.badLines.mid(0, kPennardLinesShown);
    if (parsed.badLines.size() > kPennardLinesShown)
      shown << QStringLiteral("... and %1 more").arg(parsed.badLines.size() - kPennardLinesShown);
    const QString question =
        parsed.records.isEmpty()
            ? QStringLiteral("No line of %1 can be read:\n%2").arg(parsed.file, shown.join(QLatin1Char('\n')))
            : QStringLiteral("%1 of %2 cannot be read:\n%3\n\nRead in the %4 listings that can be read?")
                  .arg(parsed.badLines.size() == 1 ? QStringLiteral("1 line")
                                                   : QStringLiteral("%1 lines").arg(parsed.badLines.size()))
                  .arg(parsed.file, shown.join(QLatin1Char('\n')))
                  .arg(parsed.records.size());
    // With no readable line there is nothing to accept, so the same text appears as an error and
    // not as a question.
    if (parsed.records.isEmpty()) {
      messageDlg(question, MsgType::Error, Ok);
      return false;
    }
    if (messageDlg(question, MsgType::Confirmation, YesNo) != Yes)
      return false;
  }
  // Taken over only after the user's consent. The records have moved by then, so the total is
  // counted from m_file.
  m_file = std::move(parsed);
  SetTotal(int(m_file.records.size()));
  return true;
}

// The log is made before the writer, which is given it and must not outlive it. "Add Listings
// Only" is read once here, so ticking it during the run changes nothing until the next one.
void TfTransferPennardExcel::aBeginExecute() {
  TfTransferBaseClass::aBeginExecute();
  TReadInLog log(QStringLiteral("Pennard Excel Readin"));
  ListingImportOptions options;
  options.match = ListingRefMatch::Exact;
  options.newOnly = NewOnly();
  options.newListingDate = QDate::currentDate();
  TListingImportWriter writer(Create_dmRead(), log, options);
  // The result is not needed: a cancelled run also gets its log saved and its summary shown.
  WriteListings(m_file, writer, log);
  m_logText = log.Text();
  // An empty path means there is no saved log to point to, and the message leaves it out.
  const QString saved = log.Save(QStringLiteral("PennardReadin.log"));
  QString message = writer.Summary();
  if (!saved.isEmpty())
    message += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  // One refused listing, or a log that is not complete, is enough to turn the closing message into
  // a warning.
  messageDlg(message, log.Count(ReadInDecision::Error) == 0 && log.Complete() ? MsgType::Information : MsgType::Warning,
             Ok);
}

bool TransferPennardExcel(const QString &fileName) {
  Create_dmRead();
  TfTransferPennardExcel form;
  // When loading fails its reason has already been shown, so the form never appears. True means
  // only that the form was shown and closed, not that "Begin Transfer" was pressed.
  if (!form.LoadFile(fileName))
    return false;
  form.exec();
  return true;
}

}  // namespace kivo

#include "moc_TransferPennard.cpp"

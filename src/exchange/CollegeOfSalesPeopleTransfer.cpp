// "REINZ College of SalesPeople ReadIn": each sale written in its own transaction.
#include "exchange/CollegeOfSalesPeopleTransfer.h"

#include "transfer/ReadInContext.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace kivo {

namespace {

// Reads a CSV of sales into the database through a transfer form. ReadREINZCoSP asks for the file,
// LoadFile parses it whole into m_file, and the form's run calls aBeginExecute, which hands m_file
// to a TSalesStatWriter. So LoadFile has to succeed before the form is run. The writer and the log
// hold the counts, and a small progress sink copies them to the form while the writer works and
// carries the form's cancel state back.
void cospCaption(QWidget *form, const char *name, const QString &text) {
  if (auto *label = form->findChild<QLabel *>(QLatin1String(name)))
    label->setText(text);
}

}  // namespace

TfREINZCoSP::TfREINZCoSP(QWidget *parent) : TfTransferBaseClass(parent) {
  setObjectName(QStringLiteral("TfREINZCoSP"));
  setWindowTitle(QStringLiteral("REINZ College of SalesPeople ReadIn"));
  cospCaption(this, "lRecordsTransferedCaption", QStringLiteral("Sales Processed"));
  cospCaption(this, "lTimePerRecordCaption", QStringLiteral("Time per Sale"));
  cospCaption(this, "lSkippedCaption", QStringLiteral("Sales Skipped (Already Present)"));
  cbNewOnly->hide();
  setMinimumWidth(420);
}

TfREINZCoSP::~TfREINZCoSP() = default;

// A file that cannot be opened and one that does not parse are both reported here, so the caller
// just stops on false. On success the record count becomes the form's total.
bool TfREINZCoSP::LoadFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()), MsgType::Error,
               Ok);
    return false;
  }
  m_file = ParseREINZCoSP(file.readAll(), QFileInfo(fileName).fileName());
  if (!m_file.ok()) {
    messageDlg(QStringLiteral("%1, line %2: %3").arg(m_file.name).arg(m_file.errorLine).arg(m_file.error),
               MsgType::Error, Ok);
    return false;
  }
  SetTotal(int(m_file.records.size()));
  return true;
}

void TfREINZCoSP::aBeginExecute() {
  TfTransferBaseClass::aBeginExecute();
  TReadInLog log(QStringLiteral("REINZ College of SalesPeople ReadIn"));
  TSalesStatWriter writer(Create_dmRead(), log);
  // The form's counts and bar follow the writer, record by record; its Cancel stops it.
  class FormProgress final : public ProgressSink {
  public:
    FormProgress(TfREINZCoSP &form, const TSalesStatWriter &writer, const TReadInLog &log)
        : m_form(form), m_writer(writer), m_log(log) {}
    void report(qint64 done, qint64, const QString &) override {
      m_form.SetSkippedCount(m_writer.SkippedPresent());
      m_form.SetErrorCount(m_log.Count(ReadInDecision::Error));
      m_form.SetProgress(int(done));
      // The argument is taken as an index from 0: a report of 4 means five records reached. When
      // no record is reported, the count stays 0.
      reports = done + 1;
    }
    void setText(const QString &) override {}
    bool cancelled() const override { return m_form.Cancelled(); }
    qint64 reports = 0;  // the records reached

  private:
    TfREINZCoSP &m_form;
    const TSalesStatWriter &m_writer;
    const TReadInLog &m_log;
  };
  FormProgress progress(*this, writer, log);
  writer.Write(m_file, progress);
  // The sink copies the counts when a report arrives, so what the writer and the log added after
  // the last report is fetched here.
  SetSkippedCount(writer.SkippedPresent());
  SetErrorCount(log.Count(ReadInDecision::Error));
  SetProgress(int(progress.reports));
  m_logText = log.Text();
  const QString saved = log.Save(QStringLiteral("CollegeOfSalesPeopleReadIn.log"));
  QString message = log.Summary();
  if (!saved.isEmpty())
    message += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  // The message is plain information when the log holds no error and is complete; one error, or an
  // incomplete log, makes it a warning.
  messageDlg(message, log.Count(ReadInDecision::Error) == 0 && log.Complete() ? MsgType::Information : MsgType::Warning,
             Ok);
}

bool ReadREINZCoSP() {
  messageDlg(
      QStringLiteral("This is to read in stats available to REINZ members.  It will not create duplicates if you "
                     "read in \"overlapping\" files"),
      MsgType::Information, Ok);
  QString file;
  if (!openFileName(QStringLiteral("REINZ College of SalesPeople (CSV)"),
                    QtFileFilter(QStringLiteral("Csv Files|*.csv")), file) ||
      file.isEmpty())
    return false;
  Create_dmRead();
  TfREINZCoSP form;
  if (!form.LoadFile(file))
    return false;
  // From here the result is true whatever happens in the form: it tells that the form was shown,
  // not that sales were read in.
  form.exec();
  return true;
}

}  // namespace kivo

#include "moc_CollegeOfSalesPeopleTransfer.cpp"

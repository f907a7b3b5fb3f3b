// The recipient lists dialog.
#include "documents/EmailDestination.h"

#include "ui_EmailDestination.h"

namespace kivo {

namespace {

// Edits the To, BCC and CC lists of a message record in one dialog that is kept between calls.
// ShowEmailDestination creates it when needed, loads the record into the memos and writes them
// back only on OK. The kept pointer is returned by reference so that creating and freeing the
// dialog can both change it.
TfEmailDestination *&keptDestination() {
  static TfEmailDestination *form = nullptr;
  return form;
}

// One entry a line: a line break inside an entry (a name typed over two lines) is a blank.
QString oneLine(QStringList entries) {
  for (QString &entry : entries) {
    // The pair is replaced first, so "Ann\r\nLee" becomes "Ann Lee" with one blank, not two.
    entry.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    entry.replace(QLatin1Char('\r'), QLatin1Char(' '));
    entry.replace(QLatin1Char('\n'), QLatin1Char(' '));
  }
  return entries.join(u'\n');
}

QStringList linesOf(const QString &text) {
  QStringList out;
  for (const QString &line : text.split(u'\n'))
    if (!line.trimmed().isEmpty())
      out << line.trimmed();
  return out;
}

}  // namespace

TfEmailDestination::TfEmailDestination(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfEmailDestination>()) {
  ui->setupUi(this);
}

TfEmailDestination::~TfEmailDestination() = default;

void TfEmailDestination::Load(const TEmailMetaData &record) {
  ui->mTo->setPlainText(oneLine(record.ToList));
  ui->mBCC->setPlainText(oneLine(record.BccList));
  ui->mCC->setPlainText(oneLine(record.CcList));
}

void TfEmailDestination::Store(TEmailMetaData &record) const {
  record.ToList = linesOf(ui->mTo->toPlainText());
  record.BccList = linesOf(ui->mBCC->toPlainText());
  record.CcList = linesOf(ui->mCC->toPlainText());
}

bool ShowEmailDestination(TEmailMetaData &record) {
  if (!keptDestination())
    keptDestination() = new TfEmailDestination;
  TfEmailDestination &form = *keptDestination();
  // Loaded at every call, since the kept dialog still holds the text of the previous message or of
  // a cancelled edit.
  form.Load(record);
  if (form.exec() != QDialog::Accepted)
    return false;
  form.Store(record);
  return true;
}

void FreeEmailDestination() {
  delete keptDestination();
  keptDestination() = nullptr;
}

}  // namespace kivo

#include "moc_EmailDestination.cpp"

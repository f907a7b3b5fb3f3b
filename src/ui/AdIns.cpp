// The advertising insertion dialog.
#include "ui/AdIns.h"

#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "ui/UsefulUi.h"

#include "ui_AdIns.h"

#include <QKeyEvent>

namespace kivo {

// Asks for the date, publication and cost of an insertion and turns the answers into a TAdInsData.
// ShowAddAdIns takes the form held in this pointer, refills its paper codes, runs it modally and
// reads the values back after OK.
QPointer<TAddAdIns> AddAdIns;

TAddAdIns::TAddAdIns(QWidget *parent) : QDialog(parent), ui(new Ui::TAddAdIns) {
  ui->setupUi(this);
  ui->dtpDate->setDate(QDate::currentDate());
  ui->FCost->installEventFilter(this);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAddAdIns::~TAddAdIns() = default;

bool TAddAdIns::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->FCost && event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent *>(event)->text();
    // Only single printable characters are tested, so Backspace and the arrow keys still reach the
    // field.
    if (typed.size() == 1 && typed[0].isPrint() && !AdInsCostKeyAccepted(ui->FCost->text(), typed[0]))
      return true;  // refused
  }
  return QDialog::eventFilter(watched, event);
}

void TAddAdIns::fillPaperCodes() {
  // Kept across the refill, because clear() drops the current text.
  const QString typed = ui->cbPaperCode->currentText();
  ui->cbPaperCode->clear();
  ui->cbPaperCode->addItems(AdPaperCodes(dmKivoGlobal()->tAdPaper));
  ui->cbPaperCode->setCurrentText(typed);
}

void TAddAdIns::readInto(TAdInsData &insertion) {
  FillAdInsData(insertion, ui->dtpDate->date(), ui->cbPaperCode->currentText(), ui->FCost->text(),
                dmKivoGlobal()->tAdPaper);
}

bool ShowAddAdIns(TAdInsData &data) {
  TAddAdIns *form = CheckAndCreateForm(AddAdIns);
  bool ok = false;
  reportingDataErrors([&] {
    form->fillPaperCodes();
    if (form->exec() != QDialog::Accepted)
      return;
    form->readInto(data);
    // Reached only after readInto returns, so an exception on the way cannot give true.
    ok = true;
  });
  return ok;
}

}  // namespace kivo

#include "moc_AdIns.cpp"

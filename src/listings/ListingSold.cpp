// "Sales Details" and the recording of a listing's sale.
#include "listings/ListingSold.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/Useful.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/ListEnqDS.h"
#include "listings/SaleWizard.h"
#include "ui/ContLkup.h"
#include "ui/DateSelector2.h"
#include "ui/UsefulUi.h"

#include "ui_ListingSold.h"

#include <QKeyEvent>

namespace kivo {

// Asks for the date, price and salesperson of a sale and records it for the listing the data
// module stands on. RecordListingSale takes one of two routes: the wizard, which asks and writes
// by itself, or the dialog, whose answers go to CreateSalesHistoryRecord. In the dialog,
// createClicked keeps the answers only once CheckSaleAnswers has passed them. The dialog is held
// in this pointer between uses, and showing it clears the edits and the earlier answers.
QPointer<TListingSold> ListingSold;

namespace {

// Runs a handler of a click: nothing may leave a slot, so a failure is told to the user.
template <class F>
void listingSoldGuarded(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
}

}  // namespace

TListingSold::TListingSold(QWidget *parent)
    : TStdForm(parent), ui(new Ui::TListingSold), spers_(new db::Table(QStringLiteral("CONTACT"), this)) {
  ui->setupUi(this);
  FormCreate();
  for (QLineEdit *edit : {ui->SaleDate, ui->SalePrice, ui->Sper}) {
    connect(edit, &QLineEdit::textChanged, this, &TListingSold::updateCreate);
    connect(edit, &QLineEdit::editingFinished, this, &TListingSold::updateCreate);
    // Lets eventFilter take Enter before the edit handles it.
    edit->installEventFilter(this);
  }
  // "Sold By" holds a salesperson's code.
  KeepUpperCase(ui->Sper);
  connect(ui->bCreate, &QPushButton::clicked, this, [this] { listingSoldGuarded([this] { createClicked(); }); });
  connect(ui->bDontCreate, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->sbSaleDate, &QToolButton::clicked, this, [this] { listingSoldGuarded([this] { dateClicked(); }); });
  connect(ui->sbLookupSper, &QToolButton::clicked, this,
          [this] { listingSoldGuarded([this] { lookupSperClicked(); }); });
  updateCreate();
}

TListingSold::~TListingSold() { disconnectChildrenFrom(this); }

void TListingSold::showEvent(QShowEvent *event) {
  // Every sale starts from empty answers.
  ui->SaleDate->clear();
  ui->SalePrice->clear();
  ui->Sper->clear();
  answers_ = TSaleAnswers();
  updateCreate();
  TStdForm::showEvent(event);
  ui->SaleDate->setFocus();
}

bool TListingSold::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      // Swallowing the key keeps it from the dialog, where Enter could press a button before the
      // answers are complete.
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

// Tests only that there is text, so a single space is enough here; whether the answers make sense
// is decided in createClicked.
void TListingSold::updateCreate() {
  ui->bCreate->setEnabled(!ui->SaleDate->text().isEmpty() && !ui->SalePrice->text().isEmpty() &&
                          !ui->Sper->text().isEmpty());
}

void TListingSold::createClicked() {
  // Filled as a local, so a refused attempt leaves answers_ as it was.
  TSaleAnswers answers;
  const SaleCheck check = CheckSaleAnswers(ui->SaleDate->text(), ui->SalePrice->text(), ui->Sper->text(), answers);
  if (check != SaleCheck::Ok) {
    // A bad date sends the user back to the date edit; any other refusal goes to the price edit.
    messageDlg(SaleCheckMessage(check), check == SaleCheck::BadDate ? MsgType::Error : MsgType::Information, Ok);
    (check == SaleCheck::BadDate ? ui->SaleDate : ui->SalePrice)->setFocus();
    return;
  }
  answers_ = answers;
  accept();
}

void TListingSold::dateClicked() { PickSaleDate(ui->SaleDate); }

void TListingSold::lookupSperClicked() { LookUpSoldBy(*spers_, ui->Sper); }

void PickSaleDate(QLineEdit *edit) {
  QDate date = StrToDate(edit->text());
  const bool given = date.isValid();
  // The date goes in as the starting day and comes back as the chosen one. The edit keeps its text
  // when the popup returns false.
  if (SelectDatePopupControl(date, given, edit, true))
    edit->setText(DateToStr(date));
}

void LookUpSoldBy(db::Table &spers, QLineEdit *edit) {
  if (!spers.isActive())
    spers.open();
  if (!ContactLookUp)
    ContactLookUp = new TContactLookUp();
  // Zero means no contact was chosen and leaves the edit alone; otherwise the code is read from
  // the row the table then stands on.
  if (ContactLookUp->LookupContactByStatus(&spers, QStringLiteral("Code"), QStringLiteral("SP")) != 0)
    edit->setText(spers.field(QStringLiteral("LinkCode")).asString().toUpper());
}

void KeepUpperCase(QLineEdit *edit) {
  // textEdited is not emitted by setText, so the handler does not call itself. setText moves the
  // cursor to the end, hence the restore: typing "b" between "A" and "C" leaves the cursor at 2,
  // after the "B", and not at 3.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
    if (text != text.toUpper()) {
      const int cursor = edit->cursorPosition();
      edit->setText(text.toUpper());
      edit->setCursorPosition(cursor);
    }
  });
}

bool ShowListingSold(TSaleAnswers &answers, QWidget *parent) {
  // The parent matters only when the form is created; a kept form stays with its first one. If
  // that parent deletes the form, the QPointer becomes null and the next call creates another.
  if (!ListingSold)
    ListingSold = new TListingSold(parent);
  if (ListingSold->exec() != QDialog::Accepted)
    return false;
  answers = ListingSold->Answers();
  return true;
}

// Deleting null does nothing, so this may be called without a form, and the QPointer clears itself
// afterwards.
void FreeListingSold() { delete ListingSold.data(); }

bool RecordListingSale(T__dmListingEnquiry &dm, QWidget *parent) {
  return RecordListingSale(dm, parent, IsIDERunning() ? SaleAsking::Wizard : SaleAsking::Dialog);
}

bool RecordListingSale(T__dmListingEnquiry &dm, QWidget *parent, SaleAsking how) {
  try {
    if (how == SaleAsking::Wizard) {
      TfSaleWizard wizard(dm.Listings, dm.Prop, parent);
      wizard.exec();
      // The result is whether a row was written, not how the wizard was closed.
      return wizard.SaleWritten();
    }
    TSaleAnswers answers;
    if (!ShowListingSold(answers, parent))
      return false;
    // When this throws, the form is not freed and the handler below reports the failure. The kept
    // form is emptied the next time it is shown.
    CreateSalesHistoryRecord(dm.Listings, dm.Prop, answers.SalePrice, answers.SoldBy, answers.SaleDate);
    // Done with until the next sale.
    FreeListingSold();
    return true;
  } catch (const std::exception &e) {
    messageDlg(QStringLiteral("The sale was not recorded: %1").arg(QString::fromUtf8(e.what())), MsgType::Error, Ok);
    return false;
  }
}

}  // namespace kivo

#include "moc_ListingSold.cpp"

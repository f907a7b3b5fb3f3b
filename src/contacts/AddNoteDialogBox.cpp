// The note dialog of the Contact Database's bulk operations.
#include "contacts/AddNoteDialogBox.h"

#include "ui/UsefulUi.h"

#include "ui_AddNoteDialogBox.h"

namespace kivo {

// Asks for the text, date, completion and listing link of a note and hands them back through the
// caller's variables. ShowAddNoteDialog works on one shared form: it fills in the reference, text
// and completion, runs the form modally and reads the widgets back after OK. The OK button follows
// the note's text throughout.
QPointer<TAddNoteDialog> AddNoteDialog;

TAddNoteDialog::TAddNoteDialog(QWidget *parent) : QDialog(parent), ui(new Ui::TAddNoteDialog) {
  ui->setupUi(this);
  ui->MonthCalendar1->setSelectedDate(QDate::currentDate());
  connect(ui->eNote, &QLineEdit::textChanged, this, &TAddNoteDialog::updateOk);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAddNoteDialog::~TAddNoteDialog() = default;

void TAddNoteDialog::setRef(const QString &ref) { ui->lRef->setText(ref); }
void TAddNoteDialog::setNote(const QString &note) { ui->eNote->setText(note); }
void TAddNoteDialog::setCompleted(bool completed) { ui->cbCompleted->setChecked(completed); }
QString TAddNoteDialog::Note() const { return ui->eNote->text(); }
bool TAddNoteDialog::LinkToListing() const { return ui->cbLinkToListing->isChecked(); }
bool TAddNoteDialog::Completed() const { return ui->cbCompleted->isChecked(); }
QDate TAddNoteDialog::Date() const { return ui->MonthCalendar1->selectedDate(); }

// OK only with a note: a note activity without text is never written.
void TAddNoteDialog::updateOk() { ui->bbOK->setEnabled(!ui->eNote->text().isEmpty()); }

void TAddNoteDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Needed at each showing because textChanged fires only when the text really changes. A form
  // opened with an empty note that was empty before would otherwise keep the button in whatever
  // state it had.
  updateOk();
  ui->eNote->setFocus();
}

bool ShowAddNoteDialog(const QString &ref, QString &note, bool &linkToListing, QDate &date, bool &completed) {
  TAddNoteDialog *form = CheckAndCreateForm(AddNoteDialog);
  form->setRef(ref);
  form->setNote(note);
  form->setCompleted(completed);
  if (form->exec() != QDialog::Accepted)
    return false;
  note = form->Note();
  linkToListing = form->LinkToListing();
  date = form->Date();
  completed = form->Completed();
  return true;
}

}  // namespace kivo

#include "moc_AddNoteDialogBox.cpp"

// The note form of the listing batch actions.
#include "ui/ListingsAddNote.h"

#include "common/Dialogs.h"
#include "ui/UsefulUi.h"

#include "ui_ListingsAddNote.h"

namespace kivo {

// Collects a note's text and two ticks, leaving what is done with them to the caller.
// ShowListingsAddNote names the contact and runs the kept form, which still holds the answers
// after it closes.
QPointer<TfListingsAddNote> fListingsAddNote;

TfListingsAddNote::TfListingsAddNote(QWidget *parent) : QDialog(parent), ui(new Ui::TfListingsAddNote) {
  ui->setupUi(this);
  connect(ui->bbOK, &QPushButton::clicked, this, &TfListingsAddNote::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfListingsAddNote::~TfListingsAddNote() = default;

void TfListingsAddNote::setContactName(const QString &fullName) { ui->lContactName->setText(fullName); }
QString TfListingsAddNote::Note() const { return ui->eNote->text(); }
bool TfListingsAddNote::UseContact() const { return ui->cbUseContact->isChecked(); }
bool TfListingsAddNote::Completed() const { return ui->cbCompleted->isChecked(); }

// Overrides the virtual accept, so other routes to acceptance meet the text check as well as the
// button.
void TfListingsAddNote::accept() {
  if (ui->eNote->text().isEmpty()) {
    showMessage(QStringLiteral("No Text has been entered for the note!"));
    ui->eNote->setFocus();
    return;
  }
  QDialog::accept();
}

bool ShowListingsAddNote(const QString &contactFullName) {
  TfListingsAddNote *form = CheckAndCreateForm(fListingsAddNote);
  // Set at every showing, since the kept form would otherwise still name the previous contact.
  form->setContactName(contactFullName);
  return form->exec() == QDialog::Accepted;
}

}  // namespace kivo

#include "moc_ListingsAddNote.cpp"

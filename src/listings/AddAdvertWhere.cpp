// "Add Advert Where?".
#include "listings/AddAdvertWhere.h"

#include "ui_AddAdvertWhere.h"

#include "data/listings/ListingActions.h"

namespace kivo {

// Asks where a piece of advert text should go and returns one of the aw values. Each button stores
// its value in m_answer and accepts the dialog, Cancel included.
TfAdAdvertWhere::TfAdAdvertWhere(QWidget *parent) : QDialog(parent), ui(new Ui::TfAdAdvertWhere) {
  ui->setupUi(this);
  const std::pair<QPushButton *, int> answers[] = {{ui->bbAtBeginning, awAtBeginning},
                                                   {ui->bbAtCursor, awAtCursor},
                                                   {ui->bbAtEnd, awAtEnd},
                                                   {ui->bbReplace, awReplace},
                                                   {ui->bbCancel, awCancel}};
  for (const auto &[button, value] : answers)
    connect(button, &QPushButton::clicked, this, [this, v = value] {
      m_answer = v;
      accept();
    });
}

TfAdAdvertWhere::~TfAdAdvertWhere() = default;

int TfAdAdvertWhere::Ask() {
  // Clears the answer of an earlier call. Escape or closing the window rejects the dialog, and
  // that too comes back as awCancel.
  m_answer = awCancel;
  return exec() == QDialog::Accepted ? m_answer : awCancel;
}

int ShowAdvertWhere() {
  TfAdAdvertWhere form;
  return form.Ask();
}

}  // namespace kivo

#include "moc_AddAdvertWhere.cpp"

// The e-mail and fax conditions.
#include "contacts/FaxEmailSelection.h"

#include "ui_FaxEmailSelection.h"

#include "data/contacts/SelectionRules.h"
#include "ui/UsefulUi.h"

namespace kivo {

// Asks in a modal dialog for a fax condition, an e-mail condition and the opt-out switch, and
// returns them through reference parameters. ShowFaxEmailSelection() takes the form from this
// pointer, and Execute() shows it and turns the checked radio buttons into modes.
QPointer<TfFaxEmailSelection> fFaxEmailSelection;

TfFaxEmailSelection::TfFaxEmailSelection(QWidget *parent) : QDialog(parent), ui(new Ui::TfFaxEmailSelection) {
  ui->setupUi(this);
  // Clear also closes the form as accepted, so the caller receives the emptied conditions at once.
  // The opt-out box keeps its state.
  connect(ui->btnClear, &QPushButton::clicked, this, [this] {
    ui->rbEmailNone->setChecked(true);
    ui->rbFaxNone->setChecked(true);
    accept();
  });
}

TfFaxEmailSelection::~TfFaxEmailSelection() = default;

bool TfFaxEmailSelection::Execute(quint8 &faxMode, quint8 &emailMode, bool &excludeOptedOut) {
  // On Cancel the caller's three values stay as they were.
  if (exec() != QDialog::Accepted)
    return false;
  // Answers the position of the checked button in the list: "must" checked gives 1, "must not"
  // gives 2, and none checked counts as 0. The order of the lists below therefore matters.
  const auto entry = [](std::initializer_list<const QRadioButton *> buttons) {
    int i = 0;
    for (const QRadioButton *b : buttons) {
      if (b->isChecked())
        return i;
      ++i;
    }
    return 0;
  };
  faxMode = static_cast<quint8>(faxEmailModeOf(entry({ui->rbFaxNone, ui->rbFaxMust, ui->rbFaxMustNot})));
  emailMode = static_cast<quint8>(faxEmailModeOf(entry({ui->rbEmailNone, ui->rbEmailMust, ui->rbEmailMustNot})));
  excludeOptedOut = ui->cbExcludeOptedOut->isChecked();
  return true;
}

bool ShowFaxEmailSelection(quint8 &faxMode, quint8 &emailMode, bool &excludeOptedOut) {
  return CheckAndCreateForm(fFaxEmailSelection)->Execute(faxMode, emailMode, excludeOptedOut);
}

}  // namespace kivo

#include "moc_FaxEmailSelection.cpp"

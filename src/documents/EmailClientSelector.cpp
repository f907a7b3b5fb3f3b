// The e-mail client choice.
#include "documents/EmailClientSelector.h"

#include "ui_EmailClientSelector.h"

namespace kivo {

TfEmailClientSelector::TfEmailClientSelector(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfEmailClientSelector>()) {
  ui->setupUi(this);
  // The dialog's result is the choice; closing it any other way (Escape, the close box) gives 0.
  const auto choose = [this](QPushButton *button, EmailClientChoice choice) {
    connect(button, &QPushButton::clicked, this, [this, choice] { done(int(choice)); });
  };
  choose(ui->bbWindows, EmailClientChoice::Windows);
  choose(ui->bbVendra, EmailClientChoice::BuiltIn);
  choose(ui->bbWizzard, EmailClientChoice::Wizard);
  choose(ui->bbCancel, EmailClientChoice::Cancelled);
  ui->bbWizzard->setDefault(true);
}

TfEmailClientSelector::~TfEmailClientSelector() = default;

}  // namespace kivo

#include "moc_EmailClientSelector.cpp"

// "Select Resolution": see selectResolution.h; the sizes are common/ImageCombinerRules' table.
#include "listings/selectResolution.h"

#include "ui_selectResolution.h"

#include "data/listings/ImageCombinerRules.h"

namespace kivo {

TfSelectResolution::TfSelectResolution(QWidget *parent) : QDialog(parent), ui(new Ui::TfSelectResolution) {
  ui->setupUi(this);
  // The captions come from the table the answer is read from, so the two cannot disagree.
  for (int row = 0; row < static_cast<int>(kPictureResolutions.size()); ++row) {
    // The button's object name ends in the row number, so row 3 belongs to "rgResolution3". A row
    // without such a button is skipped here and in choice().
    if (auto *button = findChild<QRadioButton *>(QStringLiteral("rgResolution%1").arg(row)))
      button->setText(ResolutionCaption(row));
  }
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TfSelectResolution::~TfSelectResolution() = default;

int TfSelectResolution::choice() const {
  for (int row = 0; row < static_cast<int>(kPictureResolutions.size()); ++row) {
    const auto *button = findChild<QRadioButton *>(QStringLiteral("rgResolution%1").arg(row));
    if (button && button->isChecked())
      return row;
  }
  // Reached when no button is checked. It must be a valid row, because SelectResolution indexes
  // the table with it.
  return kDefaultResolutionChoice;
}

bool TfSelectResolution::SelectResolution(int &width, int &height) {
  TfSelectResolution form;
  // On cancel, width and height keep the caller's values.
  if (form.exec() != QDialog::Accepted)
    return false;
  const PictureResolution &size = kPictureResolutions[static_cast<size_t>(form.choice())];
  width = size.width;
  height = size.height;
  return true;
}

}  // namespace kivo

#include "moc_selectResolution.cpp"

// "Save File Type".
#include "listings/IManSave.h"

#include "ui/UsefulUi.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivo {

QPointer<TIManSave> IManSave;

TIManSave::TIManSave(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("IManSave"));
  setWindowTitle(QStringLiteral("Save File Type"));
  RGFileType = new QGroupBox(QStringLiteral("File Type"), this);
  RGFileType->setObjectName(QStringLiteral("RGFileType"));
  rbJpeg = new QRadioButton(QStringLiteral("JPEG - Compressed Image"), RGFileType);
  rbJpeg->setObjectName(QStringLiteral("rbJpeg"));
  rbBmp = new QRadioButton(QStringLiteral("BMP - Uncompressed Image"), RGFileType);
  rbBmp->setObjectName(QStringLiteral("rbBmp"));
  rbJpeg->setChecked(true);
  auto *group = new QVBoxLayout(RGFileType);
  group->addWidget(rbJpeg);
  group->addWidget(rbBmp);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(RGFileType);
  layout->addWidget(buttons);
}

TIManSave::Choice TIManSave::Execute() {
  if (exec() != QDialog::Accepted)
    return Cancelled;
  return rbBmp->isChecked() ? Bitmap : Jpeg;
}

TIManSave::Choice ShowIManSave() { return CheckAndCreateForm(IManSave)->Execute(); }

}  // namespace kivo

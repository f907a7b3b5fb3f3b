// The template header dialog.
#include "contacts/NewTaskTemplate.h"

#include "common/Dialogs.h"
#include "db/Dataset.h"

#include "ui_NewTaskTemplate.h"

#include <QPushButton>

#include <utility>

namespace kivo {

QPointer<TfTaskTemplateHeaderNew> fTaskTemplateHeaderNew;

TfTaskTemplateHeaderNew::TfTaskTemplateHeaderNew(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfTaskTemplateHeaderNew) {
  ui->setupUi(this);
  connect(ui->bbOK, &QPushButton::clicked, this, [this] {
    if (ui->eShortCode->text().trimmed().isEmpty()) {
      messageDlg(QStringLiteral("You need to give a ShortCode"), MsgType::Error, Ok);
      return;
    }
    accept();
  });
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfTaskTemplateHeaderNew::~TfTaskTemplateHeaderNew() = default;

bool TfTaskTemplateHeaderNew::Execute(db::Dataset &header) {
  // The edits take no more than the columns hold: a longer code was cut short unseen on posting.
  for (const auto &[edit, name] : {std::pair{ui->eShortCode, "ShortCode"}, std::pair{ui->eDescription, "Description"}})
    if (const int size = header.field(QString::fromLatin1(name)).size(); size > 0)
      edit->setMaxLength(size);
  ui->eShortCode->setText(header.field(QStringLiteral("ShortCode")).asString());
  ui->eDescription->setText(header.field(QStringLiteral("Description")).asString());
  // Editing shows the header's own target, so an edit never moves a template to another screen
  // unasked; a new header keeps the last choice.
  const QString target = header.field(QStringLiteral("Target")).asString().trimmed().toUpper();
  if (target == QLatin1String("L"))
    ui->rbListing->setChecked(true);
  else if (target == QLatin1String("C"))
    ui->rbContact->setChecked(true);
  else if (target == QLatin1String("S"))
    ui->rbSale->setChecked(true);
  ui->eShortCode->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  header.field(QStringLiteral("ShortCode")).setAsString(ui->eShortCode->text().trimmed());
  header.field(QStringLiteral("Description")).setAsString(ui->eDescription->text());
  header.field(QStringLiteral("Target"))
      .setAsString(ui->rbContact->isChecked() ? QStringLiteral("C")
                   : ui->rbSale->isChecked()  ? QStringLiteral("S")
                                              : QStringLiteral("L"));
  return true;
}

}  // namespace kivo

#include "moc_NewTaskTemplate.cpp"

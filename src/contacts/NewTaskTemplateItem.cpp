// The template item dialog.
#include "contacts/NewTaskTemplateItem.h"

#include "services/DocumentServices.h"

#include "data/contacts/LetterFile.h"

#include "common/Dialogs.h"
#include "common/LetterTypes.h"
#include "db/Dataset.h"

#include "ui_NewTaskTemplateItem.h"

#include <QLocale>
#include <QPushButton>

#include <utility>

namespace kivo {

// Runs the modal editor for one template item. Execute loads the row's fields into the widgets,
// waits for the dialog to close and, on OK, copies the widgets back into the same row. The OK
// handler set up in the constructor refuses to close while the days text cannot be read, which is
// why Execute can read that text again without testing the result. The type chosen decides whether
// the letter button is enabled, and the target check boxes decide which kind of letter it offers.
QPointer<TfTaskTemplateItemNew> fTaskTemplateItemNew;

namespace NewTaskTemplateItem {

// Days as typed: the C locale's "2.5" or the user's own.
bool readDays(const QString &text, double &days) {
  bool ok = false;
  days = text.trimmed().toDouble(&ok);
  // The C locale goes first, so "2.5" is two and a half under any user settings. "2,5" fails there
  // and is read here, giving 2.5 where the user's decimal sign is a comma. When both attempts
  // fail, days is left at 0.
  if (!ok)
    days = QLocale().toDouble(text.trimmed(), &ok);
  return ok;
}

}  // namespace NewTaskTemplateItem

TfTaskTemplateItemNew::TfTaskTemplateItemNew(QWidget *parent) : QDialog(parent), ui(new Ui::TfTaskTemplateItemNew) {
  ui->setupUi(this);
  ui->cbType->addItems({QStringLiteral("L"), QStringLiteral("N"), QStringLiteral("A"), QStringLiteral("T"),
                        QStringLiteral("O"), QStringLiteral("V"), QStringLiteral("M")});
  connect(ui->cbType, &QComboBox::currentTextChanged, this, [this] { SetLetterButton(); });
  connect(ui->bbLetter, &QPushButton::clicked, this, [this] { ChooseLetter(); });
  connect(ui->bbOK, &QPushButton::clicked, this, [this] {
    // Blank days pass without being read; Execute then stores 0 for them.
    double days = 0;
    if (!ui->eDaysAfterStart->text().trimmed().isEmpty() &&
        !NewTaskTemplateItem::readDays(ui->eDaysAfterStart->text(), days)) {
      messageDlg(QStringLiteral("\"%1\" is not a number of days").arg(ui->eDaysAfterStart->text()), MsgType::Error, Ok);
      return;
    }
    accept();
  });
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfTaskTemplateItemNew::~TfTaskTemplateItemNew() = default;

void TfTaskTemplateItemNew::SetLetterButton() {
  // Trimming and upper-casing match what Execute stores, so "l" counts as a letter item here too.
  ui->bbLetter->setEnabled(ui->cbType->currentText().trimmed().toUpper() == QLatin1String("L"));
}

void TfTaskTemplateItemNew::ChooseLetter() {
  // The first match wins: with both listing and contact ticked the kind is Vendors, and with
  // neither it is Sales, whether or not the sale box is ticked.
  const LetterKind kind = ui->cbForListing->isChecked()   ? LetterKind::Vendors
                          : ui->cbForContact->isChecked() ? LetterKind::Contacts
                                                          : LetterKind::Sales;
  QString file;
  // A cancelled or empty choice leaves both edits as they were.
  if (!documentServices().GetLetterFileName({LetterType(kind)}, file) || file.isEmpty())
    return;
  ui->eActivityDesc->setText(StoredLetterName(file, ui->cbRelativePath->isChecked()));
  if (ui->eDescription->text().isEmpty())
    ui->eDescription->setText(QStringLiteral("Send Letter"));
}

bool TfTaskTemplateItemNew::Execute(db::Dataset &item) {
  const auto flag = [&item](const char *name) { return item.field(QString::fromLatin1(name)).asBoolean(); };
  // The edits take no more than the columns hold: "KH" as Target Agent was kept as "K" unseen.
  for (const auto &[edit, name] :
       {std::pair{ui->eDescription, "Description"}, std::pair{ui->eTargetAgent, "TargetAgent"},
        std::pair{ui->eActivityDesc, "ActivityDescription"}})
    if (const int size = item.field(QString::fromLatin1(name)).size(); size > 0)
      edit->setMaxLength(size);
  ui->eDescription->setText(item.field(QStringLiteral("Description")).asString());
  ui->cbType->setCurrentText(item.field(QStringLiteral("ActivityType")).asString());
  const QVariant days = item.field(QStringLiteral("DaysAfterStart")).value();
  // QString::number writes a point in any locale, the form readDays tries first, so an untouched
  // 2.5 reads back as 2.5. A null shows as blank, a stored 0 as "0".
  ui->eDaysAfterStart->setText(days.isNull() ? QString() : QString::number(days.toDouble()));
  ui->eTargetAgent->setText(item.field(QStringLiteral("TargetAgent")).asString());
  ui->eActivityDesc->setText(item.field(QStringLiteral("ActivityDescription")).asString());
  ui->cbForContact->setChecked(flag("ForContact"));
  ui->cbForListing->setChecked(flag("ForListing"));
  ui->cbForSale->setChecked(flag("ForSale"));
  ui->cbOnCalendar->setChecked(flag("OnCalendar"));
  ui->cbByDefault->setChecked(flag("ByDefault"));
  // Needed although the combo's signal calls it too: setCurrentText emits nothing when the row's
  // type is already the current one.
  SetLetterButton();
  ui->eDescription->setFocus();
  // Up to here the row has only been read, so Cancel leaves its values unchanged.
  if (exec() != QDialog::Accepted)
    return false;
  double d = 0;
  NewTaskTemplateItem::readDays(ui->eDaysAfterStart->text(), d);
  item.field(QStringLiteral("Description")).setAsString(ui->eDescription->text());
  item.field(QStringLiteral("ActivityType")).setAsString(ui->cbType->currentText().trimmed().toUpper());
  item.field(QStringLiteral("DaysAfterStart")).setAsFloat(d);
  item.field(QStringLiteral("TargetAgent")).setAsString(ui->eTargetAgent->text().trimmed());
  item.field(QStringLiteral("ActivityDescription")).setAsString(ui->eActivityDesc->text());
  item.field(QStringLiteral("ForContact")).setAsBoolean(ui->cbForContact->isChecked());
  item.field(QStringLiteral("ForListing")).setAsBoolean(ui->cbForListing->isChecked());
  item.field(QStringLiteral("ForSale")).setAsBoolean(ui->cbForSale->isChecked());
  item.field(QStringLiteral("OnCalendar")).setAsBoolean(ui->cbOnCalendar->isChecked());
  item.field(QStringLiteral("ByDefault")).setAsBoolean(ui->cbByDefault->isChecked());
  return true;
}

}  // namespace kivo

#include "moc_NewTaskTemplateItem.cpp"

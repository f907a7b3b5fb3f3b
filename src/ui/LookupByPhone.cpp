// The phone-number search.
#include "ui/LookupByPhone.h"

#include "common/Dialogs.h"
#include "common/schema/ContactSearch.h"
#include "data/core/LookupQueries.h"
#include "db/Connection.h"
#include "ui/LookupGrid.h"
#include "ui/UsefulUi.h"

#include "ui_LookupByPhone.h"

#include <QRegularExpressionValidator>

namespace kivo {

// Searches contacts by the digits typed and gives the chosen one's Code. Each change of the text
// runs Search, which replaces the SQL of the single query the grid reads and opens it again. The
// form is kept between uses, so ShowLookupByPhone searches up front only when the list is not
// open.
QPointer<TfLookupByPhone> fLookupByPhone;

TfLookupByPhone::TfLookupByPhone(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfLookupByPhone), list_(new db::Query(QStringLiteral("KIVO"))) {
  ui->setupUi(this);
  // The pattern has to match the whole text, so a space or a plus sign is refused, while the star
  // lets the edit be emptied.
  ui->edPhone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->edPhone));
  // The full name, as "Tit_Init Surname".
  list_->addCalculatedField(QStringLiteral("FullName"), db::FieldType::Alpha, 80);
  // Trimming removes the joining space when either part is empty, so a lone surname does not start
  // with a blank.
  list_->onCalcFields = [](db::Dataset &ds) {
    ds.field(QStringLiteral("FullName"))
        .setAsString(QString(ds.field(QStringLiteral("Tit_Init")).asString() + QLatin1Char(' ') +
                             ds.field(QStringLiteral("Surname")).asString())
                         .trimmed());
  };
  grid_ = new LookupGrid(this, ui->DBGrid1, list_.get(), {QStringLiteral("FullName"), QStringLiteral("PhoneSearch")});
  connect(ui->edPhone, &QLineEdit::textChanged, this, [this] {
    try {
      Search();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
}

TfLookupByPhone::~TfLookupByPhone() {
  delete grid_;  // the grid reads the list: it goes first
}

void TfLookupByPhone::Search() {
  // Tests whether an answer is held, not whether it is true: a false is kept too, and the check is
  // not repeated on each keystroke. Engines other than SQLite stop at the first condition.
  if (!fullTextIndex_) {
    // Made at start when it can be: it stands for the run or not at all.
    fullTextIndex_ =
        db::engineOf(list_->databaseName()) == db::Engine::SQLite && schema::contactSearchStands(list_->databaseName());
  }
  const LookupSql sql = PhoneLookupSql(ui->edPhone->text(), *fullTextIndex_);
  list_->close();
  list_->setSql(sql.sql);
  for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
    list_->setParam(it.key(), it.value());
  list_->open();
}

// 0 stands for no contact, whether the list is closed or the search found nothing.
int TfLookupByPhone::CurrentCode() const {
  if (!list_->isActive() || list_->isEmpty())
    return 0;
  return list_->field(QStringLiteral("Code")).asInteger();
}

void TfLookupByPhone::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ui->edPhone->setFocus();
  // The last number is still there; selecting it lets the first digit typed replace it.
  ui->edPhone->selectAll();
}

int ShowLookupByPhone() {
  TfLookupByPhone *form = CheckAndCreateForm(fLookupByPhone);
  if (!form->List()->isActive())
    form->Search();
  if (form->exec() != QDialog::Accepted)
    return 0;
  return form->CurrentCode();
}

}  // namespace kivo

#include "moc_LookupByPhone.cpp"

// The solicitor picker.
#include "ui/SolicitorLookup.h"

#include "common/Dialogs.h"
#include "data/core/LookupQueries.h"
#include "ui/LookupGrid.h"
#include "ui/UsefulUi.h"

#include "ui_SolicitorLookup.h"

namespace kivo {

// Runs a modal picker over an in-memory list of solicitors and answers the LinkCode of its current
// row. ShowSolicitorLookup reuses one kept form, opens the list if it is closed and reads the row
// after OK. The order and the search share orderField_: it is both the index field and the field
// search() looks in, so changes to it go through SetOrderField.
QPointer<TfSolicitorLookup> fSolicitorLookup;

namespace {
const QStringList kColumns{QStringLiteral("FullName"), QStringLiteral("Surname"), QStringLiteral("LinkCode"),
                           QStringLiteral("Company")};
}

TfSolicitorLookup::TfSolicitorLookup(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfSolicitorLookup), list_(new db::Query(QStringLiteral("KIVO"))) {
  ui->setupUi(this);
  grid_ = new LookupGrid(
      this, ui->DBGrid1, list_.get(), kColumns,
      {QStringLiteral("Full Name"), QStringLiteral("Surname"), QStringLiteral("LinkCode"), QStringLiteral("Company")});
  grid_->titleClicked = [this](const QString &field) {
    // Cleared first, so the search() at the end of SetOrderField finds no text and leaves the
    // current row alone.
    ui->edSearch->clear();
    SetOrderField(field);
  };
  // Filled before currentTextChanged is connected: adding items to an empty combo selects the
  // first, FullName, which would otherwise replace the Surname default in orderField_.
  ui->cbOrder->addItems(kColumns);
  ui->cbOrder->setCurrentText(orderField_);
  connect(ui->cbOrder, &QComboBox::currentTextChanged, this, [this](const QString &f) { SetOrderField(f); });
  connect(ui->edSearch, &QLineEdit::textChanged, this, [this] { search(); });
  connect(ui->bbRebuild, &QPushButton::clicked, this, [this] {
    // An exception must not escape a slot into Qt's event loop.
    try {
      Rebuild();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
}

TfSolicitorLookup::~TfSolicitorLookup() {
  delete grid_;  // the grid reads the list: it goes first
}

void TfSolicitorLookup::PrepareList() {
  if (list_->isActive())
    return;
  const LookupSql sql = SolicitorLookupSql();
  list_->setSql(sql.sql);
  for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
    list_->setParam(it.key(), it.value());
  list_->open();
  // SetOrderField skips the index while the list is closed, so an order chosen meanwhile takes
  // effect here.
  list_->setIndexFieldNames(orderField_, false, true);
}

void TfSolicitorLookup::Rebuild() {
  list_->close();
  PrepareList();
}

void TfSolicitorLookup::SetOrderField(const QString &field) {
  if (!kColumns.contains(field, Qt::CaseInsensitive))
    return;
  orderField_ = field;
  {
    // Without the blocker, a title click would change the combo, whose signal would call
    // SetOrderField again.
    const QSignalBlocker block(ui->cbOrder);
    ui->cbOrder->setCurrentText(field);
  }
  if (list_->isActive())
    list_->setIndexFieldNames(field, false, true);
  search();
}

void TfSolicitorLookup::search() {
  const QString text = ui->edSearch->text();
  if (!text.isEmpty() && list_->isActive())
    list_->locate(orderField_, text, {true, true});
}

QString TfSolicitorLookup::CurrentLinkCode() const {
  // Covers OK pressed with no rows, or after a failed Rebuild left the list closed.
  if (!list_->isActive() || list_->isEmpty())
    return QString();
  return list_->field(QStringLiteral("LinkCode")).asString();
}

QString ShowSolicitorLookup() {
  TfSolicitorLookup *form = CheckAndCreateForm(fSolicitorLookup);
  form->PrepareList();
  if (form->exec() != QDialog::Accepted)
    return QString();
  return form->CurrentLinkCode();
}

}  // namespace kivo

#include "moc_SolicitorLookup.cpp"

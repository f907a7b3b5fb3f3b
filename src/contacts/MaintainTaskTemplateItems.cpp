// The template items screen.
#include "contacts/MaintainTaskTemplateItems.h"

#include "contacts/NewTaskTemplateItem.h"

#include "ui/DatasetModel.h"
#include "ui/UsefulUi.h"

#include "data/contacts/TaskTemplatesData.h"
#include "data/core/DataSource.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Query.h"

#include "ui_MaintainTaskTemplateItems.h"

#include <QPushButton>

namespace kivo {

// Shows the items held in the shared task template data in a read-only grid, and changes them
// through a modal dialog or a confirmed delete. Each button, and a double click on the grid, runs
// its step inside guarded, which undoes a half-finished edit and reports the database error. The
// screen keeps no rows of its own: it works on the current header and item tables of
// CreateTaskTemplateData, so the caller must have the wanted template current before opening it.
QPointer<TfMaintainTaskTemplateItems> fMaintainTaskTemplateItems;

TfMaintainTaskTemplateItems::TfMaintainTaskTemplateItems(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfMaintainTaskTemplateItems) {
  ui->setupUi(this);
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  m_source = std::make_unique<DataSource>(&m.tTTItems);
  m_model = new DatasetModel(m_source.get(), ui->dbgItems);
  m_model->setColumns({QStringLiteral("LineOrder"), QStringLiteral("Description"), QStringLiteral("TargetAgent"),
                       QStringLiteral("OnCalendar"), QStringLiteral("ForContact"), QStringLiteral("ForSale"),
                       QStringLiteral("ForListing"), QStringLiteral("ByDefault"), QStringLiteral("ActivityDescription"),
                       QStringLiteral("DaysAfterStart"), QStringLiteral("ActivityType")});
  m_model->setReadOnly(true);
  new GridLink(ui->dbgItems, m_model);
  connect(ui->bbNew, &QPushButton::clicked, this, [this] { guarded([this] { NewItem(); }); });
  connect(ui->bbEdit, &QPushButton::clicked, this, [this] { guarded([this] { EditItem(); }); });
  connect(ui->dbgItems, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { EditItem(); }); });
  connect(ui->bbDelete, &QPushButton::clicked, this, [this] { guarded([this] { DeleteItem(); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because the unique_ptr members need the complete Ui and DataSource types to delete
// them, and the header only declares those.
TfMaintainTaskTemplateItems::~TfMaintainTaskTemplateItems() = default;

// Catches only DbError; any other exception passes through with the table left as it was. The
// pending row is cancelled before the message box appears, so the table is already out of insert
// or edit state while the user reads it. A failed post therefore discards what was entered.
void TfMaintainTaskTemplateItems::guarded(const std::function<void()> &action) {
  db::Table &items = CreateTaskTemplateData().tTTItems;
  try {
    action();
  } catch (const db::DbError &e) {
    if (items.state() == db::DatasetState::Insert || items.state() == db::DatasetState::Edit)
      items.cancel();
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

void TfMaintainTaskTemplateItems::NewItem() {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  if (m.tTTHeader.isEmpty())
    return;
  // Numbered after the highest item of the template, whatever row is current.
  db::Query last;
  last.setSql(QStringLiteral("SELECT max(lineorder) AS Last FROM tasktemplateitems WHERE shortcode = :code"));
  // The declared name must match the alias in the SELECT, since the result is read back through
  // it.
  last.declareField(QStringLiteral("Last"), db::FieldType::Long);
  last.setParam(QStringLiteral("code"), m.tTTHeader.field(QStringLiteral("ShortCode")).asString());
  last.open();
  const int lineOrder = NextTemplateLineOrder(last.field(QStringLiteral("Last")).asInteger());
  // Appended only once the number is known: if the query fails, no pending row exists that would
  // have to be cancelled.
  m.tTTItems.append();
  m.tTTItems.field(QStringLiteral("LineOrder")).setAsInteger(lineOrder);
  if (CheckAndCreateForm(fTaskTemplateItemNew)->Execute(m.tTTItems))
    m.tTTItems.post();
  else
    m.tTTItems.cancel();
}

void TfMaintainTaskTemplateItems::EditItem() {
  db::Table &items = CreateTaskTemplateData().tTTItems;
  if (items.isEmpty())
    return;
  // The table enters edit state before the dialog gets it; from here each normal path must end in
  // post or cancel, and guarded covers the throwing ones.
  items.edit();
  if (CheckAndCreateForm(fTaskTemplateItemNew)->Execute(items))
    items.post();
  else
    items.cancel();
}

void TfMaintainTaskTemplateItems::DeleteItem() {
  db::Table &items = CreateTaskTemplateData().tTTItems;
  if (items.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Delete this item?"), MsgType::Confirmation, YesNo) == Yes)
    items.deleteRecord();
}

}  // namespace kivo

#include "moc_MaintainTaskTemplateItems.cpp"

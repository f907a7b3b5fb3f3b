// "Protected Systems Maintanence", the features form editor and the audited fields.
#include "exchange/ProtectedSystemsMaint.h"

#include "ui_FFEditor.h"
#include "ui_ProtectedSystemsMaint.h"
#include "ui_SelectAlterationFields.h"

#include "common/Dialogs.h"
#include "common/LoginSecrets.h"
#include "common/Permissions.h"
#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "exchange/DataExplorer.h"
#include "exchange/DataMangler.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"
#include "ui/MaintCodeData.h"
#include "ui/UsefulUi.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace kivo {

// Runs three maintenance windows: a password-protected menu that opens other tools, an editor for
// form headings and their linked fields, and an editor for the audited fields. The two editors
// share helpers that tie grids and navigator buttons to a table, and both post an unfinished row
// on closing and stay open if that fails. The menu and the audited fields use tables of
// dmKivoGlobal, so Create_dmKivoGlobal has to run before those are touched.
QPointer<TfProtectedSystemsMaint> ProtectedSystemsMaint;
QPointer<TfFFEditor> FFEditor;

namespace ProtectedMaint {

// Qt does not support exceptions leaving a slot, so they end here as a message. The rest of the
// work is abandoned at the point of the throw.
void guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

// Both states mean a row with unsaved input, which has to be posted or cancelled before the table
// moves on.
bool editing(const db::Dataset &t) {
  return t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert;
}

// The navigator buttons named prefix + First ... Cancel over one table.
void connectNavigator(QWidget *form, const QString &prefix, db::Table &t) {
  const auto on = [&](const char *name, std::function<void()> work) {
    // Buttons are found by object name: prefix DBNavigator1 with First gives DBNavigator1First.
    // Renaming one in the form breaks its link without a compile error.
    auto *b = form->findChild<QAbstractButton *>(prefix + QLatin1String(name));
    // The stored work refers to the table and does not copy it, so the table must last as long as
    // the form can be clicked.
    QObject::connect(b, &QAbstractButton::clicked, form, [work = std::move(work)] { guarded(work); });
  };
  // Saves a row under edit before the cursor leaves it. If post throws, the move after the comma
  // does not run and the typed row stays current.
  const auto postFirst = [&t] {
    if (editing(t))
      t.post();
  };
  on("First", [&t, postFirst] { postFirst(), t.first(); });
  on("Prior", [&t, postFirst] { postFirst(), t.prior(); });
  on("Next", [&t, postFirst] { postFirst(), t.next(); });
  on("Last", [&t, postFirst] { postFirst(), t.last(); });
  on("Insert", [&t] { t.insert(); });
  on("Delete", [&t] {
    // An empty table is ruled out first, so the question appears just when there is a row to
    // delete.
    if (!t.isEmpty() && confirm(QStringLiteral("Delete record?")))
      t.deleteRecord();
  });
  on("Post", postFirst);
  on("Cancel", [&t] { t.cancel(); });
}

DatasetModel *grid(QTableView *view, DataSource *source, const QStringList &fields) {
  auto *model = new DatasetModel(source, view);
  model->setColumns(fields);
  view->setModel(model);
  view->horizontalHeader()->setStretchLastSection(true);
  new GridLink(view, model);
  return model;
}

// The pick list of the audited tables in the grid's first column.
class TableNameDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
    auto *combo = new QComboBox(parent);
    // Editable, so the three names are suggestions and another table name can be typed.
    combo->setEditable(true);
    combo->addItems({QStringLiteral("Listings"), QStringLiteral("Property"), QStringLiteral("Contact")});
    return combo;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    // On an editable combo box setCurrentText accepts text outside the list, so a stored name
    // other than the three is not lost when the cell is opened. The cast relies on createEditor
    // returning a QComboBox.
    static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
  }
};

}  // namespace ProtectedMaint

TfProtectedSystemsMaint::TfProtectedSystemsMaint(QWidget *parent)
    : TStdForm(parent), ui(std::make_unique<Ui::TfProtectedSystemsMaint>()) {
  using ProtectedMaint::guarded;
  ui->setupUi(this);
  FormCreate();
  // Must precede the DataSource below, which takes the address of a table in that module.
  Create_dmKivoGlobal();
  m_system = new DataSource(&dmKivoGlobal()->tSystemFile, this);
  bindField(ui->dbeLastTransfer, m_system, QStringLiteral("LastTransfer"));
  // The date is for display; it is changed through ResetLastTransfer. The binding exists just
  // after bindField, hence the order.
  bindingOf(ui->dbeLastTransfer)->setReadOnly(true);
  const auto on = [this](QAbstractButton *b, std::function<void()> work) {
    connect(b, &QAbstractButton::clicked, this, [work = std::move(work)] { guarded(work); });
  };
  on(ui->sbResetTransfer, [this] { ResetLastTransfer(); });
  on(ui->bModifyReportTables,
     [] { documentServices().ShowReportsTableEditor(true, QStringLiteral("L"), QStringLiteral("rpts")); });
  on(ui->bFeaturesFormEditor, [] { ShowFormFeaturesEditor(); });
  on(ui->bEnableDebugMode, [] {
    if (UserPermission())
      UserPermission()->ShowSQL = true;
  });
  on(ui->bAlterationFields, [] { ShowSelectAlterationFields(); });
  on(ui->bInternetPublishing, [] { listingScreens().ShowInternetPublishingOptions(); });
  on(ui->bDataExplorer, [] { ShowDataExplorer(); });
  on(ui->bTenureTypes, [] { CheckAndCreateForm(MaintOther)->MaintainListingTenures(); });
  // Uses clicked and not toggled, because clicked does not fire for setChecked. Setting the box in
  // showEvent therefore does not write back to the permissions.
  connect(ui->cbUpdateChangeDates, &QCheckBox::clicked, this, [](bool checked) {
    if (UserPermission())
      UserPermission()->StampChangeDate = checked;
  });
  on(ui->bMangleData, [] {
    if (confirm(QStringLiteral("Are you sure you want to mangle all data")))
      ShowDataMangler();
  });
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfProtectedSystemsMaint::~TfProtectedSystemsMaint() { FormDestroy(); }

void TfProtectedSystemsMaint::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  // The form is kept between showings, so its data is brought up to date here. A table under edit
  // is not refreshed, which keeps the unsaved input.
  ProtectedMaint::guarded([] {
    db::Table &sys = dmKivoGlobal()->tSystemFile;
    if (!sys.isActive())
      sys.open();
    else if (!ProtectedMaint::editing(sys))
      sys.refresh();
  });
  // Stands outside the guarded part, so the box is set even if the table could not be opened.
  // Without a permission object it shows as ticked.
  ui->cbUpdateChangeDates->setChecked(!UserPermission() || UserPermission()->StampChangeDate);
}

void TfProtectedSystemsMaint::ResetLastTransfer() {
  db::Table &sys = dmKivoGlobal()->tSystemFile;
  // The record has to be in edit mode before the field is set; if that is not granted, nothing
  // changes.
  if (!dmKivoGlobal()->EditSystemFile())
    return;
  sys.field(QStringLiteral("LastTransfer")).setValue(QVariant());
  // The copy in memory is cleared after the table has accepted the change, so a failed post leaves
  // both with the old date.
  if (!sys.post())
    return;
  if (UserPermission())
    UserPermission()->LastTransfer = QDateTime();
}

void ShowProtectedSystemsMaint() {
  QString answer;
  // Cancel ends the test before the answer is checked, and a wrong password closes the matter
  // without a message.
  if (!passwordQuery(QStringLiteral("Kivora Vendara Password"), QStringLiteral("Password"), answer) ||
      !IsProtectedMaintPassword(answer))
    return;
  CheckAndCreateForm(ProtectedSystemsMaint)->exec();
}

// ---- Features form editor

TfFFEditor::TfFFEditor(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfFFEditor>()) {
  ui->setupUi(this);
  // Shows the fields whose Link equals the Code of the current heading row: moving to a heading
  // with code 5 lists the fields with link 5. Linked before opening, so the second grid is
  // restricted from the start.
  m_fields.setMasterLink(&m_head, {QStringLiteral("Link")}, {QStringLiteral("Code")});
  m_head.open();
  m_fields.open();
  ProtectedMaint::grid(ui->DBGrid1, new DataSource(&m_head, this),
                       {QStringLiteral("Code"), QStringLiteral("Category"), QStringLiteral("PageID"),
                        QStringLiteral("Heading"), QStringLiteral("ShowHeading"), QStringLiteral("HeadingFont"),
                        QStringLiteral("FieldHeadingFont"), QStringLiteral("FieldFont")});
  ProtectedMaint::grid(
      ui->DBGrid2, new DataSource(&m_fields, this),
      {QStringLiteral("Link"), QStringLiteral("Name"), QStringLiteral("TypeID"), QStringLiteral("Lookup"),
       QStringLiteral("Top"), QStringLiteral("Across"), QStringLiteral("Width"), QStringLiteral("Height")});
  ProtectedMaint::connectNavigator(this, QStringLiteral("DBNavigator1"), m_head);
  ProtectedMaint::connectNavigator(this, QStringLiteral("DBNavigator2"), m_fields);
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfFFEditor::~TfFFEditor() = default;

// Accepting, rejecting and closing the window all come through done(), so this one override covers
// each way out. The fields row is posted first; if that fails, the heading row stays unposted as
// well.
void TfFFEditor::done(int result) {
  // Closing keeps what was typed; a row that cannot be saved keeps the window open.
  try {
    for (db::Table *t : {&m_fields, &m_head})
      if (ProtectedMaint::editing(*t) && !t->post())
        return;
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
    return;
  }
  QDialog::done(result);
}

void ShowFormFeaturesEditor() { CheckAndCreateForm(FFEditor)->exec(); }

// ---- Audited fields

TfSelectAlterationFields::TfSelectAlterationFields(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfSelectAlterationFields>()) {
  ui->setupUi(this);
  Create_dmKivoGlobal();
  db::Table &t = dmKivoGlobal()->tAlterationFields;
  // The table belongs to the shared module and may already be open from elsewhere; it is not
  // closed here either.
  if (!t.isActive())
    t.open();
  ProtectedMaint::grid(ui->DBGrid1, new DataSource(&t, this),
                       {QStringLiteral("TableName"), QStringLiteral("FieldName")});
  // The view does not take ownership of a delegate, so the grid is passed as its parent to have it
  // deleted along with the grid.
  ui->DBGrid1->setItemDelegateForColumn(0, new ProtectedMaint::TableNameDelegate(ui->DBGrid1));
  ProtectedMaint::connectNavigator(this, QStringLiteral("DBNavigator1"), t);
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfSelectAlterationFields::~TfSelectAlterationFields() = default;

void TfSelectAlterationFields::done(int result) {
  db::Table &t = dmKivoGlobal()->tAlterationFields;
  try {
    // A false from post keeps the window open without a message; an exception shows its text
    // first.
    if (ProtectedMaint::editing(t) && !t.post())
      return;
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
    return;
  }
  QDialog::done(result);
}

void ShowSelectAlterationFields() {
  // Unlike the other two windows, this one is built anew for each call and gone afterwards, so no
  // pointer to it is kept.
  TfSelectAlterationFields form(QApplication::activeWindow());
  form.exec();
}

}  // namespace kivo

#include "moc_ProtectedSystemsMaint.cpp"

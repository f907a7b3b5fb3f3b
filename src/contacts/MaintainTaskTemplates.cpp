// The template maintenance screen.
#include "contacts/MaintainTaskTemplates.h"

#include "contacts/MaintainTaskTemplateItems.h"
#include "contacts/NewTaskTemplate.h"

#include "ui/DatasetModel.h"
#include "ui/UsefulUi.h"

#include "data/contacts/TaskTemplatesData.h"
#include "data/core/DataSource.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include "ui_MaintainTaskTemplates.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHeaderView>

namespace kivo {

// Lists the task template headers and runs the work on them: add, edit, delete, copy, export,
// import and opening the items screen. Buttons go through guarded, which turns a database error
// into a message, while the steps that leave a header in edit state clean up after themselves
// before the error reaches it. Header and item tables are shared through CreateTaskTemplateData,
// so work done by SQL or by the data module is followed by a refresh of the tables shown. Closing
// first posts whatever is still pending.
QPointer<TfMaintainTaskTemplates> fMaintainTaskTemplates;

namespace MaintainTaskTemplates {

const QString kFileFilter = QStringLiteral("Task Templates (*.tasks);;All Files (*)");

// Does nothing in other states, so it can be called without knowing whether an edit is open.
void postPending(db::Dataset &ds) {
  if (ds.state() == db::DatasetState::Insert || ds.state() == db::DatasetState::Edit)
    ds.post();
}

// Checks the state first because an exception may arrive after the row has already left insert or
// edit.
void cancelPending(db::Dataset &ds) {
  if (ds.state() == db::DatasetState::Insert || ds.state() == db::DatasetState::Edit)
    ds.cancel();
}

}  // namespace MaintainTaskTemplates

TfMaintainTaskTemplates::TfMaintainTaskTemplates(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfMaintainTaskTemplates) {
  ui->setupUi(this);
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  m_source = std::make_unique<DataSource>(&m.tTTHeader);
  m_model = new DatasetModel(m_source.get(), ui->dbgHeaders);
  m_model->setColumns({QStringLiteral("ShortCode"), QStringLiteral("Description"), QStringLiteral("Target")});
  m_model->setReadOnly(true);
  new GridLink(ui->dbgHeaders, m_model);
  ui->dbgHeaders->horizontalHeader()->setStretchLastSection(true);
  // Both the button wiring and the error handling sit in this one helper; the member pointer is
  // captured by value, as the click comes long after the constructor has returned.
  const auto on = [this](QAbstractButton *b, void (TfMaintainTaskTemplates::*action)()) {
    connect(b, &QAbstractButton::clicked, this, [this, action] { guarded([this, action] { (this->*action)(); }); });
  };
  on(ui->sbAdd, &TfMaintainTaskTemplates::AddHeader);
  on(ui->sbEditHeader, &TfMaintainTaskTemplates::EditHeader);
  on(ui->sbDelete, &TfMaintainTaskTemplates::DeleteHeader);
  on(ui->bbEditItems, &TfMaintainTaskTemplates::EditItems);
  on(ui->bbCopy, &TfMaintainTaskTemplates::CopyTemplate);
  on(ui->bbExport, &TfMaintainTaskTemplates::ExportTemplate);
  on(ui->bbImport, &TfMaintainTaskTemplates::ImportTemplate);
  connect(ui->bbClose, &QAbstractButton::clicked, this, &QDialog::accept);
}

TfMaintainTaskTemplates::~TfMaintainTaskTemplates() = default;

// Only reports; unlike the items screen it cancels nothing, so an action that opens an edit must
// cancel it before letting the exception out.
void TfMaintainTaskTemplates::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

// An empty result can mean no template at all or a template with a blank code. Callers that must
// tell these apart also test tTTHeader.isEmpty().
QString TfMaintainTaskTemplates::CurrentCode() {
  db::Table &h = CreateTaskTemplateData().tTTHeader;
  return h.isEmpty() ? QString() : h.field(QStringLiteral("ShortCode")).asString();
}

// QDialog routes accept, reject and Escape through done, so this one override covers the Close
// button and the other ways out. Returning without calling the base keeps the dialog open.
void TfMaintainTaskTemplates::done(int result) {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  try {
    MaintainTaskTemplates::postPending(m.tTTItems);
    MaintainTaskTemplates::postPending(m.tTTHeader);
  } catch (const db::DbError &e) {
    // Stays open with the edit intact, so nothing typed is lost unseen.
    messageDlg(e.message(), MsgType::Error, Ok);
    return;
  }
  QDialog::done(result);
}

void TfMaintainTaskTemplates::AddHeader() {
  db::Table &h = CreateTaskTemplateData().tTTHeader;
  h.append();
  try {
    if (CheckAndCreateForm(fTaskTemplateHeaderNew)->Execute(h))
      h.post();
    else
      h.cancel();
  } catch (...) {
    // Catches everything, not just DbError, so that no exception leaves the appended row pending;
    // the rethrow lets guarded show the message.
    MaintainTaskTemplates::cancelPending(h);
    throw;
  }
}

void TfMaintainTaskTemplates::EditHeader() {
  db::Table &h = CreateTaskTemplateData().tTTHeader;
  if (h.isEmpty())
    return;
  // Read before the dialog runs, because Execute writes the new code into this same field and the
  // old one is needed to find the items.
  const QString before = CurrentCode();
  h.edit();
  try {
    if (!CheckAndCreateForm(fTaskTemplateHeaderNew)->Execute(h)) {
      h.cancel();
      return;
    }
    // A new short code would leave the items behind: the header and its items move together.
    const QString after = h.field(QStringLiteral("ShortCode")).asString();
    // Commit is reached only when both the item update and the header post have succeeded.
    // Renaming ABCD to WXYZ first moves the item rows from ABCD to WXYZ, then posts the header;
    // changing just the description skips the update and posts the header alone.
    db::Transaction tx;
    if (after != before)
      db::Query::execSql(QStringLiteral("KIVO"),
                         QStringLiteral("UPDATE tasktemplateitems SET shortcode = :to WHERE shortcode = :from"),
                         {{QStringLiteral("to"), after}, {QStringLiteral("from"), before}});
    h.post();
    tx.commit();
  } catch (...) {
    MaintainTaskTemplates::cancelPending(h);
    throw;
  }
  // The update above went straight to the database, past the open item table, so its rows are read
  // again.
  CreateTaskTemplateData().tTTItems.refresh();
}

void TfMaintainTaskTemplates::DeleteHeader() {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  const QString code = CurrentCode();
  if (m.tTTHeader.isEmpty())
    return;
  // Counted in the database by short code, so the number in the question does not depend on what
  // the item table has loaded.
  db::Query count;
  count.setSql(QStringLiteral("SELECT count(*) AS n FROM tasktemplateitems WHERE shortcode = :code"));
  count.declareField(QStringLiteral("n"), db::FieldType::Long);
  count.setParam(QStringLiteral("code"), code);
  count.open();
  if (messageDlg(QStringLiteral("Delete Template Group, this will also delete %1 items")
                     .arg(count.field(QStringLiteral("n")).asInteger()),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  m.DeleteTemplate(code);
  m.tTTHeader.refresh();
}

void TfMaintainTaskTemplates::EditItems() {
  // A blank code alone does not stop this: a header whose code is empty can still have its items
  // opened.
  if (CurrentCode().isEmpty() && CreateTaskTemplateData().tTTHeader.isEmpty())
    return;
  CheckAndCreateForm(fMaintainTaskTemplateItems)->exec();
}

void TfMaintainTaskTemplates::CopyTemplate() {
  const QString from = CurrentCode();
  if (from.isEmpty() && CreateTaskTemplateData().tTTHeader.isEmpty())
    return;
  QString code;
  if (!inputQuery(QStringLiteral("Copy Templates"),
                  QStringLiteral("Enter a Short Code for this new group\nMust be 4 characters and unique"), code))
    return;
  // The length is taken as typed, spaces included: "ABC" ends the copy here, while "AB 1" goes on.
  if (code.size() != 4)
    return;
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  if (m.CopyTemplate(from, code)) {
    // The refresh comes before the locate so that the new header is among the rows searched; when
    // the copy reports false, the grid and its position stay as they are.
    m.tTTHeader.refresh();
    m.LocateTemplate(code);
  }
}

void TfMaintainTaskTemplates::ExportTemplate() {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  if (m.tTTHeader.isEmpty())
    return;
  QString file = m.tTTHeader.field(QStringLiteral("Description")).asString().trimmed();
  // The description serves as the suggested file name; a description that is blank after trimming
  // gives way to the short code.
  if (file.isEmpty())
    file = CurrentCode();
  if (!saveFileName(QStringLiteral("Export Task Template"), MaintainTaskTemplates::kFileFilter, file) || file.isEmpty())
    return;
  // Runs after the file dialog with the .tasks extension, and a false result ends the export
  // before anything is written.
  if (!completeSaveName(file, QStringLiteral(".tasks")))
    return;
  m.ExportTemplate(CurrentCode(), file);
}

void TfMaintainTaskTemplates::ImportTemplate() {
  QString file;
  if (!openFileName(QStringLiteral("Import Task Template"), MaintainTaskTemplates::kFileFilter, file) || file.isEmpty())
    return;
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  m.ImportTemplateFile(file);
  // An import can bring in a header as well as items, so both tables are read again.
  m.tTTHeader.refresh();
  m.tTTItems.refresh();
}

// The outer catch covers errors raised while the form is being created, when its own guarded is
// not yet in play.
void ShowMaintainTaskTemplates() {
  try {
    CheckAndCreateForm(fMaintainTaskTemplates)->exec();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_MaintainTaskTemplates.cpp"

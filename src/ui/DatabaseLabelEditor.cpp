// The contact label editor over the CONTTYPE list.
#include "ui/DatabaseLabelEditor.h"

#include "ui_DatabaseLabelEditor.h"

#include "common/Dialogs.h"
#include "data/core/CodeUse.h"
#include "data/core/DataSource.h"
#include "data/core/SCodeF.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "ui/DataBindings.h"
#include "ui/MaintCodeData.h"
#include "ui/NewDatabaseLabel.h"
#include "ui/UsefulUi.h"

#include <QAction>
#include <QCoreApplication>

#include <algorithm>

namespace kivo {

// Shows the contact label rows of CODEDATA as a two-level tree and edits one row at a time beside
// it. Two filtered tables feed the tree, heads from one and their labels from the other through a
// master link. A third, unfiltered table holds the row under edit; selecting a node moves it by
// the Code kept on that node, and its signals run rowChanged, which sets the buttons and fields.
// The tree is a copy of the rows, so an edit posted from the details changes no node text until
// FillTree runs again.
QPointer<TfDatabaseLabelEditor> fDatabaseLabelEditor;

namespace {

const QString kContactTypes = QStringLiteral("CONTTYPE");

// The group whose head reads "All": every contact carries it, so it takes no new labels.
constexpr int kAllGroup = 1;

// A short code typed over in the details must not be one that a row of any list has already:
// two labels of one code would each show the other's contacts. Only a code typed anew is
// judged: lists do share codes (the listing and contact statuses both have "A"), and such a
// row is still mended and described.
void RefuseAShortCodeTaken(db::Dataset &row) {
  // Both sides of the comparison below are trimmed, so "AB" retyped as "AB " counts as unchanged.
  const QString now = row.field(QStringLiteral("Short")).asString().trimmed();
  // Heads have a blank short code and share it, so a blank is never judged as taken.
  if (now.isEmpty())
    return;
  const int code = row.field(QStringLiteral("Code")).asInteger();
  QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  // The row already holds what was typed, so the old code has to come from the database. An
  // inserted row has no old code and goes straight to the count.
  if (row.state() == db::DatasetState::Edit &&
      db::sql::scalar(kivo, QStringLiteral("SELECT short FROM codedata WHERE code = ?"), {code}).toString().trimmed() ==
          now)
    return;
  // No typeID in the query: a code used in any list counts. Leaving out the row's own Code keeps
  // it from clashing with itself.
  const qint64 taken =
      db::sql::scalar(kivo, QStringLiteral("SELECT count(*) FROM codedata WHERE short = ? AND code <> ?"), {now, code})
          .toLongLong();
  if (taken > 0)
    throw db::DbError(db::DbErrorKind::General,
                      QCoreApplication::translate("TfDatabaseLabelEditor", "That short code already exists"),
                      QStringLiteral("CODEDATA"), QStringLiteral("Short"));
}

// Shared by the details table and FixProblems. The checks come first, so a short code refused as
// taken throws before CodeDataBeforePost is reached.
void labelRowBeforePost(db::Dataset &row) {
  RefuseBlankDescription(
      row, QCoreApplication::translate("TfDatabaseLabelEditor", "You need to to give this code a description"));
  RefuseChangingAShortCodeInUse(row);
  RefuseAShortCodeTaken(row);
  TCodeFunc::CodeDataBeforePost(row);
}

// The item has no parent yet: the caller must add it to a head or to the tree, which then owns it.
// Later lookups go by the stored Code, not by the text.
QTreeWidgetItem *nodeFor(db::Dataset &row, const QString &text) {
  auto *item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, TfDatabaseLabelEditor::CodeRole, row.field(QStringLiteral("Code")).asInteger());
  item->setData(0, TfDatabaseLabelEditor::GroupRole, row.field(QStringLiteral("GroupID")).asInteger());
  item->setData(0, TfDatabaseLabelEditor::DescriptionRole, row.field(QStringLiteral("Description")).asString());
  item->setData(0, TfDatabaseLabelEditor::ShortRole, row.field(QStringLiteral("Short")).asString());
  return item;
}

}  // namespace

// Four blanks are added before the cut, so "AB" gets two blanks behind it, "ABCDE" becomes "ABCD"
// and an empty text becomes four blanks.
QString Make4Characters(const QString &text) { return QString(text + QStringLiteral("    ")).left(4); }

QString FormatLabelNodeText(const QString &shortCode, const QString &description) {
  if (shortCode.trimmed().isEmpty())
    return description;
  return Make4Characters(shortCode) + QStringLiteral(" - ") + description;
}

// Opens no table; that waits for showEvent. The tables and the data source are children of the
// form and are freed with it.
TfDatabaseLabelEditor::TfDatabaseLabelEditor(QWidget *parent) : QDialog(parent), ui(new Ui::TfDatabaseLabelEditor) {
  ui->setupUi(this);

  tCodeHead = new db::Table(QStringLiteral("CODEDATA"), this);
  tCodeHead->setObjectName(QStringLiteral("tCodeHead"));
  // A head is a CONTTYPE row with an empty Short. The filter of tCodes is the opposite test, so
  // the two tables split the list between heads and labels.
  tCodeHead->setFilter(QStringLiteral("typeID = 'CONTTYPE' and Short = ''"));
  tCodeHead->setFiltered(true);

  tCodes = new db::Table(QStringLiteral("CODEDATA"), this);
  tCodes->setObjectName(QStringLiteral("tCodes"));
  tCodes->setFilter(QStringLiteral("typeID = 'CONTTYPE' and short <> ''"));
  tCodes->setFiltered(true);
  tCodes->setIndexName(QStringLiteral("GroupDescIdx"));  // TypeID;GroupID, then description
  // Moving tCodeHead narrows tCodes to the rows with the same TypeID and GroupID; FillTree relies
  // on this to find the labels of each head.
  tCodes->setMasterLink(tCodeHead, {QStringLiteral("TypeID"), QStringLiteral("GroupID")},
                        {QStringLiteral("TypeID"), QStringLiteral("GroupID")});

  // Left without a filter or link, so that a row can be located by its Code whatever the tree's
  // tables are showing.
  tAllCodes = new db::Table(QStringLiteral("CODEDATA"), this);
  tAllCodes->setObjectName(QStringLiteral("tAllCodes"));
  tAllCodes->beforePost = &labelRowBeforePost;
  dsAllCodes = new DataSource(tAllCodes, this);
  bindField(ui->dbeGroupID, dsAllCodes, QStringLiteral("GroupID"));
  bindField(ui->dbeDescription, dsAllCodes, QStringLiteral("Description"));
  bindField(ui->dbeShort, dsAllCodes, QStringLiteral("Short"));
  bindField(ui->dbePicture, dsAllCodes, QStringLiteral("Picture"));
  connect(dsAllCodes, &DataSource::recordChanged, this, &TfDatabaseLabelEditor::rowChanged);
  connect(dsAllCodes, &DataSource::stateChanged, this, &TfDatabaseLabelEditor::rowChanged);
  connect(dsAllCodes, &DataSource::dataSetChanged, this, &TfDatabaseLabelEditor::rowChanged);

  aNewLabel = new QAction(tr("New"), this);
  aNewLabel->setObjectName(QStringLiteral("aNewLabel"));
  connect(aNewLabel, &QAction::triggered, this, [this] { reportingDataErrors([this] { NewLabel(); }); });
  // The button copies the action's state, so code that allows or forbids new labels needs to set
  // only aNewLabel.
  connect(aNewLabel, &QAction::changed, this, [this] { ui->bbNewNode->setEnabled(aNewLabel->isEnabled()); });
  connect(ui->bbNewNode, &QPushButton::clicked, aNewLabel, &QAction::trigger);
  connect(ui->bbDeleteNode, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { DeleteLabel(); }); });
  connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { OldEditor(); }); });
  connect(ui->bbFixProblems, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { FixProblems(); }); });
  connect(ui->sbRefreshList, &QToolButton::clicked, this, [this] { reportingDataErrors([this] { FillTree(); }); });
  connect(ui->tvCodes, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *item) { reportingDataErrors([this, item] { nodeSelected(item); }); });

  connect(ui->nbEdit, &QToolButton::clicked, this, [this] { reportingDataErrors([this] { tAllCodes->edit(); }); });
  connect(ui->nbPost, &QToolButton::clicked, this, [this] { reportingDataErrors([this] { tAllCodes->post(); }); });
  connect(ui->nbCancel, &QToolButton::clicked, this, [this] { reportingDataErrors([this] { tAllCodes->cancel(); }); });
  connect(ui->nbRefresh, &QToolButton::clicked, this,
          [this] { reportingDataErrors([this] { tAllCodes->refresh(); }); });
  // No signal has arrived yet, so the buttons and fields get their closed-table state here.
  rowChanged();
}

// ui is freed right after this body, before QObject deletes the child tables. A late signal would
// otherwise run rowChanged on freed widgets.
TfDatabaseLabelEditor::~TfDatabaseLabelEditor() {
  // The tables go with the form's children and signal on their way out; nothing here listens then.
  disconnect(dsAllCodes, nullptr, this, nullptr);
}

void TfDatabaseLabelEditor::openTables() {
  if (!tAllCodes->isActive())
    tAllCodes->open();
}

// The form is kept between calls, so the tree is read again at each showing to pick up rows
// changed meanwhile.
void TfDatabaseLabelEditor::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  reportingDataErrors([this] {
    openTables();
    FillTree();
  });
}

void TfDatabaseLabelEditor::FillTree() {
  ui->bbDeleteNode->setEnabled(true);
  aNewLabel->setEnabled(true);
  // Frees every node: a node pointer taken before FillTree must not be used after it.
  ui->tvCodes->clear();
  openTables();
  // The head table is read before tCodes, which takes its link values from the current head.
  if (tCodeHead->isActive())
    tCodeHead->refresh();
  else
    tCodeHead->open();
  if (tCodes->isActive())
    tCodes->refresh();
  else
    tCodes->open();
  QList<QTreeWidgetItem *> heads;
  for (tCodeHead->first(); !tCodeHead->eof(); tCodeHead->next()) {
    QTreeWidgetItem *head = nodeFor(*tCodeHead, tCodeHead->field(QStringLiteral("Description")).asString());
    // Restarts for each head, over that head's labels only, because of the master link.
    for (tCodes->first(); !tCodes->eof(); tCodes->next())
      head->addChild(nodeFor(*tCodes, FormatLabelNodeText(tCodes->field(QStringLiteral("Short")).asString(),
                                                          tCodes->field(QStringLiteral("Description")).asString())));
    heads << head;
  }
  // By group number, lower first; nodes of one group keep their order.
  std::stable_sort(heads.begin(), heads.end(), [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
    return a->data(0, GroupRole).toInt() < b->data(0, GroupRole).toInt();
  });
  // The tree takes ownership of the heads and, with them, of their labels.
  ui->tvCodes->addTopLevelItems(heads);
  // Has to follow the filling: rowChanged leaves aNewLabel alone while the tree is empty, and may
  // now disable it again for the "All" group.
  rowChanged();
}

// The item is null when the tree loses its current node, as on clearing; the details then stay on
// their row.
void TfDatabaseLabelEditor::nodeSelected(QTreeWidgetItem *item) {
  if (!item)
    return;
  openTables();
  tAllCodes->locate(QStringLiteral("Code"), item->data(0, CodeRole));
}

void TfDatabaseLabelEditor::rowChanged() {
  // Guards the field reads below, which need an open table with a row in it.
  const bool active = tAllCodes->isActive() && !tAllCodes->isEmpty();
  const bool hasShort = active && !tAllCodes->field(QStringLiteral("Short")).asString().trimmed().isEmpty();
  // A label shows its short code; a head has none and shows its picture in that place.
  ui->lShort->setVisible(hasShort);
  ui->dbeShort->setVisible(hasShort);
  ui->lPicture->setVisible(!hasShort);
  ui->dbePicture->setVisible(!hasShort);
  const db::DatasetState s = tAllCodes->state();
  const bool editing = s == db::DatasetState::Edit || s == db::DatasetState::Insert;
  // Edit needs a row at rest, while Post and Cancel need an edit or insert under way, so Edit is
  // never enabled together with them.
  ui->nbEdit->setEnabled(active && s == db::DatasetState::Browse);
  ui->nbPost->setEnabled(editing);
  ui->nbCancel->setEnabled(editing);
  ui->nbRefresh->setEnabled(tAllCodes->isActive());
  if (active && ui->tvCodes->topLevelItemCount() > 0)
    aNewLabel->setEnabled(tAllCodes->field(QStringLiteral("GroupID")).asInteger() != kAllGroup);
}

void TfDatabaseLabelEditor::NewLabel() {
  openTables();
  // The group comes from the details row, which follows the selected node; it is read before the
  // dialogs open.
  const int group = tAllCodes->isEmpty() ? 0 : tAllCodes->field(QStringLiteral("GroupID")).asInteger();
  QTreeWidgetItem *selected = ui->tvCodes->currentItem();
  if (!selected) {
    confirm(tr("Create New Label Button?"));  // heads are made in the old editor, whatever the answer
    return;
  }
  // The tree has two levels, so one step up from a label reaches its head; a selected head serves
  // as it is.
  QTreeWidgetItem *head = selected->parent() ? selected->parent() : selected;
  if (!confirm(tr("Create New Database Label under button ") + head->text(0)))
    return;
  QString name, shortCode;
  if (!ShowNewDataBaseLabel(name, shortCode))
    return;
  // A table of its own does the search, so the details row does not move. It has no filter, so
  // codes of all lists are found.
  db::Table existing(QStringLiteral("CODEDATA"));
  existing.open();
  if (existing.locate(QStringLiteral("Short"), shortCode)) {
    messageDlg(tr("That short code already exists"), MsgType::Error, Ok);
    return;
  }
  tAllCodes->append();
  tAllCodes->field(QStringLiteral("GroupID")).setAsInteger(group);
  tAllCodes->field(QStringLiteral("TypeID")).setAsString(kContactTypes);
  tAllCodes->field(QStringLiteral("Short")).setAsString(shortCode);
  tAllCodes->field(QStringLiteral("Description")).setAsString(name);
  // Without the cancel a refused post would leave tAllCodes in Insert with the half-made row. The
  // error then goes on to the caller.
  try {
    tAllCodes->post();
  } catch (...) {
    tAllCodes->cancel();
    throw;
  }
  // Built after the post because nodeFor reads the row's Code, which is not set above.
  QTreeWidgetItem *node = nodeFor(*tAllCodes, FormatLabelNodeText(shortCode, name));
  head->addChild(node);
  // Selecting the node runs nodeSelected, which locates the new row in the details.
  ui->tvCodes->setCurrentItem(node);
}

void TfDatabaseLabelEditor::DeleteLabel() {
  QTreeWidgetItem *node = ui->tvCodes->currentItem();
  if (!node)
    return;
  if (node->childCount() > 0) {
    messageDlg(tr("You cannot delete this Label as it has children"), MsgType::Error, Ok);
    return;
  }
  if (!confirm(tr("Are you sure you want to delete this label?")))
    return;
  // Tests the group, not the node's level, so labels inside the "All" group are asked about twice
  // as well.
  if (node->data(0, GroupRole).toInt() == kAllGroup &&
      messageDlg(tr("Deleting the \"All\" label could potentially cause many problems") + QLatin1Char('\n') +
                     tr("Are you Absolutely sure you want to delete"),
                 MsgType::Warning, YesNo) != Yes)
    return;
  openTables();
  // An unsaved edit is dropped, not posted, before the table moves to the row to delete.
  if (tAllCodes->state() != db::DatasetState::Browse)
    tAllCodes->cancel();
  // The node's Code decides which row goes, not the row shown in the details. If the row is
  // already gone, only the node is removed.
  if (tAllCodes->locate(QStringLiteral("Code"), node->data(0, CodeRole)))
    tAllCodes->deleteRecord();
  delete node;  // contacts that carry the label keep it
}

void TfDatabaseLabelEditor::FixProblems() {
  if (confirm(tr("This will attempt to fix any problems with databasing labels, continue?"))) {
    db::Table rows(QStringLiteral("CODEDATA"));
    // This table is separate from tAllCodes and needs the hook set again. Only Description changes
    // here, so a short code shared between lists passes as unchanged.
    rows.beforePost = &labelRowBeforePost;
    rows.open();
    for (rows.first(); !rows.eof(); rows.next()) {
      if (rows.field(QStringLiteral("Short")).asString().trimmed().isEmpty())
        continue;
      const QString description = rows.field(QStringLiteral("Description")).asString();
      // Blanks at either end count: " Buyer" and "Buyer " both become "Buyer", each after its own
      // question.
      const QString trimmed = description.trimmed();
      // A description of blanks alone cannot be mended by trimming: it would become blank.
      if (description == trimmed || trimmed.isEmpty())
        continue;
      if (!confirm(tr("%1 may be an invalid name (begins with a space), fix (recomended)?").arg(description)))
        continue;
      rows.edit();
      rows.field(QStringLiteral("Description")).setAsString(trimmed);
      rows.post();
    }
    // A refresh is held back while the details are being edited or inserted, so that work is not
    // disturbed.
    if (tAllCodes->isActive() && tAllCodes->state() == db::DatasetState::Browse)
      tAllCodes->refresh();
  }
  showMessage(tr("Completed"));
  FillTree();
}

void TfDatabaseLabelEditor::OldEditor() {
  CheckAndCreateForm(MaintOther)->MaintainContactTypes();
  // The other form works on the same list, so the tree is read again afterwards.
  FillTree();
}

// Accepting, rejecting and closing the window all pass through here, so no way out skips the
// question about unsaved data.
void TfDatabaseLabelEditor::done(int result) {
  const db::DatasetState s = tAllCodes->state();
  if (s == db::DatasetState::Edit || s == db::DatasetState::Insert) {
    // Starts true and is cleared only after a cancel or a successful post. A post that returns
    // false or throws therefore keeps the dialog open.
    bool stay = true;
    reportingDataErrors([&] {
      if (!confirm(tr("There exists data which has not been saved, save it?")))
        tAllCodes->cancel();
      else if (!tAllCodes->post())
        return;
      stay = false;
    });
    if (stay)
      return;  // the post failed: the user stays on the edit
  }
  QDialog::done(result);
}

void ShowDatabaseLabelEditor() {
  // Covers errors outside the slots, such as those from creating the form; the slots report their
  // own.
  try {
    CheckAndCreateForm(fDatabaseLabelEditor)->exec();
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

}  // namespace kivo

#include "moc_DatabaseLabelEditor.cpp"

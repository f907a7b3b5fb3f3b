// The advert template group picker.
#include "listings/AdTemplateClassSelector.h"

#include "ui_AdTemplateClassSelector.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/listings/AdvertTemplateData.h"
#include "listings/AdTemplateSelector.h"

#include "db/Query.h"

#include <QFileInfo>

namespace kivo {

// Lists the advert template groups in a modal dialog and returns the Code of the chosen one, with
// 0 standing for no choice. Each list item carries its Code under Qt::UserRole, and CurrentGroup
// reads it back for the editing steps. Those steps change the data through CreateAdvertTemplates,
// and the ones that alter the list then call Reload, which reads it anew from the table. The two
// free functions at the end share one dialog and differ in whether the editing buttons show.
TfSelectAdvertTemplateClass::TfSelectAdvertTemplateClass(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfSelectAdvertTemplateClass) {
  ui->setupUi(this);
  auto on = [this](QPushButton *b, void (TfSelectAdvertTemplateClass::*step)()) {
    // The step is captured by value because the parameters of `on` are gone by the time a button
    // is clicked.
    connect(b, &QPushButton::clicked, this, [this, step] { reportingDataErrors([&] { (this->*step)(); }); });
  };
  on(ui->bbNew, &TfSelectAdvertTemplateClass::newGroup);
  on(ui->bbRename, &TfSelectAdvertTemplateClass::renameGroup);
  on(ui->bbDelete, &TfSelectAdvertTemplateClass::deleteGroup);
  on(ui->bbExport, &TfSelectAdvertTemplateClass::exportGroup);
  on(ui->bbImport, &TfSelectAdvertTemplateClass::importFile);
  connect(ui->DBGrid1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui->cbEditGroup->setChecked(true);
  ui->cbEditGroup->setVisible(false);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TfSelectAdvertTemplateClass::~TfSelectAdvertTemplateClass() = default;

void TfSelectAdvertTemplateClass::Reload(int select) {
  // Must be read before clear(), which drops the current item and would make CurrentGroup return
  // 0.
  const int keep = select ? select : CurrentGroup();
  ui->DBGrid1->clear();
  db::Query q;
  q.setSql(QStringLiteral("SELECT Code, Description FROM ADVERTTEMPLATEHEADER ORDER BY Description, Code"));
  q.open();
  for (q.first(); !q.eof(); q.next()) {
    auto *item = new QListWidgetItem(q.field("Description").asString(), ui->DBGrid1);
    item->setData(Qt::UserRole, q.field("Code").asInteger());
    if (item->data(Qt::UserRole).toInt() == keep)
      ui->DBGrid1->setCurrentItem(item);
  }
  // Reached with no current item when the kept group is gone. After group 7 is deleted, `keep` is
  // still 7 from the old list, no row matches, and the first row is taken. An empty list keeps no
  // current item.
  if (!ui->DBGrid1->currentItem() && ui->DBGrid1->count() > 0)
    ui->DBGrid1->setCurrentRow(0);
}

int TfSelectAdvertTemplateClass::CurrentGroup() const {
  const QListWidgetItem *item = ui->DBGrid1->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

int TfSelectAdvertTemplateClass::Choose(const QString &caption, bool editing) {
  setWindowTitle(caption);
  for (QWidget *w : {ui->bbNew, ui->bbRename, ui->bbDelete, ui->bbExport, ui->bbImport})
    w->setVisible(editing);
  // Read on each showing, since the dialog outlives a single call; the group current last time is
  // selected again if it still exists.
  reportingDataErrors([&] { Reload(); });
  if (exec() != QDialog::Accepted)
    return 0;
  return CurrentGroup();
}

void TfSelectAdvertTemplateClass::newGroup() {
  QString heading;
  if (!inputQuery(tr("New Advert Group"), tr("Enter a heading for this group"), heading))
    return;
  // The new group's Code goes in as `select`, so the list comes back with that group current.
  Reload(CreateAdvertTemplates().NewGroup(heading));
}

void TfSelectAdvertTemplateClass::renameGroup() {
  const QListWidgetItem *item = ui->DBGrid1->currentItem();
  if (!item)
    return;
  QString name = item->text();
  if (!inputQuery(tr("Edit Name"), tr("Enter a name for this Group"), name))
    return;
  CreateAdvertTemplates().RenameGroup(CurrentGroup(), name);
  Reload();
}

void TfSelectAdvertTemplateClass::deleteGroup() {
  // The group is tested first, so no question is asked when nothing is selected.
  if (!CurrentGroup() || !confirm(tr("Are you sure you want to delete this group and all its items?")))
    return;
  CreateAdvertTemplates().DeleteGroup(CurrentGroup());
  Reload();
}

void TfSelectAdvertTemplateClass::exportGroup() {
  const QListWidgetItem *item = ui->DBGrid1->currentItem();
  if (!item)
    return;
  QString file = item->text() + QStringLiteral(".Adverts");
  if (!saveFileName(tr("Export Advert Group"), tr("Advert Templates (*.Adverts)"), file))
    return;
  QString error;
  const int written = CreateAdvertTemplates().ExportGroup(CurrentGroup(), file, &error);
  // A negative count means failure, with the reason in `error`; zero lines is reported as a normal
  // export. The file name is filled in last, so a "%1" within it is not taken for a place marker.
  if (written < 0)
    showMessage(tr("%1 could not be written: %2").arg(file, error));
  else
    showMessage(tr("%1 Advert Lines written to %2").arg(written).arg(file));
}

void TfSelectAdvertTemplateClass::importFile() {
  QString file;
  if (!openFileName(tr("Import Advert Group"), tr("Advert Templates (*.Adverts)"), file))
    return;
  QString error;
  const int group = CreateAdvertTemplates().ImportFile(file, &error);
  if (group == 0) {
    showMessage(tr("%1 could not be read: %2").arg(file, error));
    return;
  }
  // Makes the imported group current; a failed import returned above and left the list as it was.
  Reload(group);
}

namespace adtemplateclassselector {
TfSelectAdvertTemplateClass &picker() {
  // Kept for the run, as its position and last choice are.
  static TfSelectAdvertTemplateClass *form = new TfSelectAdvertTemplateClass;
  return *form;
}
}  // namespace adtemplateclassselector

QString ShowAdTemplateClassSelector() {
  // Cancelling the line picker goes round again to the groups, with the last one still selected.
  // Cancelling the group picker, or accepting it with no group, ends the loop with an empty text.
  for (;;) {
    const int group = adtemplateclassselector::picker().Choose(QObject::tr("Select Advert Group"), true);
    if (group == 0)
      return QString();
    QString text;
    if (ShowAdTemplateSelector(group, text))
      return text;
  }
}

int ShowMoveAdTemplateTo() {
  // The shared dialog is free to be used here even from a line picker opened by
  // ShowAdTemplateClassSelector, because its Choose has returned by then. The row left current
  // here is also the one the group picker starts from next.
  return adtemplateclassselector::picker().Choose(QObject::tr("Select the Advert Group to move to"), false);
}

}  // namespace kivo

#include "moc_AdTemplateClassSelector.cpp"

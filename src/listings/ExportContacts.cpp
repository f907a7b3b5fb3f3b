/*
 * Lets the user choose which fields of several datasets to export, and how. The constructor fills
 * a tree with datasets and their fields; double-clicks, "add all", templates and saved field lists
 * put "Dataset.Field" names into one selected list, whose order is the export order handed back.
 * ShowExportDataSets runs the form and returns the choice; the export itself is left to the
 * caller.
 */
#include "listings/ExportContacts.h"

#include "ui_ExportContacts.h"

#include "common/Dialogs.h"
#include "db/Dataset.h"

#include <QFile>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTextStream>

namespace kivo {

TfUpdateContactsExport::TfUpdateContactsExport(const QList<QPair<QString, db::Dataset *>> &datasets,
                                               const QStringList &templates, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfUpdateContactsExport>()) {
  ui->setupUi(this);
  for (const auto &[name, ds] : datasets) {
    // Two levels: datasets on top, fields beneath. The handlers rely on this, taking an item with
    // a parent as a field and one with children as a dataset.
    auto *top = new QTreeWidgetItem(ui->tvFields, {name});
    for (const db::FieldDef &def : ds->fieldDefs())
      new QTreeWidgetItem(top, {def.name});
  }
  for (const QString &t : templates) {
    // A template is one comma-separated line, its name first: "Mail,Clients.Name,Clients.EMail" is
    // named Mail and selects two fields. Lines with an empty name are skipped.
    const QStringList parts = t.split(QLatin1Char(','));
    if (parts.isEmpty() || parts.front().isEmpty())
      continue;
    // Stored together with the combo box entry so that both share an index, which ApplyTemplate
    // uses to select the entry.
    m_templates << parts;
    ui->cbTemplates->addItem(parts.front());
  }
  // The combo box made its first entry current while being filled; this shows that no template has
  // been applied yet.
  ui->cbTemplates->setCurrentIndex(-1);
  ui->pTemplates->setVisible(!m_templates.isEmpty());

  connect(ui->tvFields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (item && item->parent())
      addField(item->parent()->text(0) + QLatin1Char('.') + item->text(0));
  });
  connect(ui->tvFields, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
  connect(ui->bAddAll, &QPushButton::clicked, this, [this] { addAllOfSelected(); });
  // activated reports the user's choice and not setCurrentIndex, so ApplyTemplate can set the
  // index without being called again.
  connect(ui->cbTemplates, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { ApplyTemplate(ui->cbTemplates->itemText(index)); });
  // Picking a target applies the template of the same name, if there is one; otherwise the
  // selected fields stay as they are.
  connect(ui->cbExportTo, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { ApplyTemplate(ui->cbExportTo->itemText(index)); });
  connect(ui->bSaveFields, &QPushButton::clicked, this, [this] {
    QString file;
    if (saveFileName(QStringLiteral("Save Selected Fields"), QStringLiteral("Field List (*.txt)"), file) &&
        !file.isEmpty() && completeSaveName(file, QStringLiteral(".txt"))) {
      if (!SaveFieldList(file))
        messageDlg(QStringLiteral("Could not write %1").arg(file), MsgType::Error, Ok);
    }
  });
  connect(ui->bLoadFields, &QPushButton::clicked, this, [this] {
    QString file;
    if (openFileName(QStringLiteral("Load Saved Fields"), QStringLiteral("Field List (*.txt)"), file) &&
        !file.isEmpty() && !LoadFieldList(file))
      messageDlg(QStringLiteral("Could not read %1").arg(file), MsgType::Error, Ok);
  });
  // Listening to the model catches entries added or deleted wherever that happens, so the Save
  // button follows the list.
  connect(ui->lbSelected->model(), &QAbstractItemModel::rowsInserted, this, [this] { updateButtons(); });
  connect(ui->lbSelected->model(), &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui->lbSelected->installEventFilter(this);
  updateButtons();
}

TfUpdateContactsExport::~TfUpdateContactsExport() = default;

QStringList TfUpdateContactsExport::SelectedFields() const {
  QStringList names;
  for (int i = 0; i < ui->lbSelected->count(); ++i)
    names << ui->lbSelected->item(i)->text();
  return names;
}

// Replaces the selection. Names are trimmed and blank ones dropped, which LoadFieldList depends
// on: "A\nB\n" splits into A, B and an empty last part.
void TfUpdateContactsExport::SetSelectedFields(const QStringList &names) {
  ui->lbSelected->clear();
  for (const QString &n : names)
    if (!n.trimmed().isEmpty())
      addField(n.trimmed());
}

bool TfUpdateContactsExport::ApplyTemplate(const QString &name) {
  for (int i = 0; i < m_templates.size(); ++i) {
    // Compared without regard to case; the first matching template wins.
    if (m_templates.at(i).front().compare(name, Qt::CaseInsensitive) != 0)
      continue;
    ui->cbTemplates->setCurrentIndex(i);
    // mid(1) leaves out the template's name, which is not a field.
    SetSelectedFields(m_templates.at(i).mid(1));
    // This template also turns quoting on. Applying a different one later does not turn it off
    // again.
    if (name.compare(QLatin1String("smartmedia"), Qt::CaseInsensitive) == 0)
      ui->cbQuoteEvery->setChecked(true);
    return true;
  }
  return false;
}

ExportChoice TfUpdateContactsExport::Choice() const {
  ExportChoice c;
  // The combo box index, -1 when nothing is selected; ShowExportDataSets uses -2 for cancel so the
  // two stay distinct.
  c.target = ui->cbExportTo->currentIndex();
  c.fieldNames = SelectedFields();
  c.includeHeaders = ui->cbIncludeHeaders->isChecked();
  c.quoteEvery = ui->cbQuoteEvery->isChecked();
  c.stripCommas = ui->cbStripCommas->isChecked();
  return c;
}

bool TfUpdateContactsExport::SaveFieldList(const QString &file) const {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  QByteArray bytes;
  for (const QString &n : SelectedFields())
    bytes += n.toUtf8() + '\n';
  // The target file is replaced at commit(), so a failed write leaves an earlier list intact.
  return out.write(bytes) == bytes.size() && out.commit();
}

bool TfUpdateContactsExport::LoadFieldList(const QString &file) {
  QFile in(file);
  // A file that cannot be opened leaves the current selection unchanged.
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  SetSelectedFields(QString::fromUtf8(in.readAll()).split(QLatin1Char('\n')));
  return true;
}

bool TfUpdateContactsExport::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->lbSelected && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Delete) {
      // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is
      // needed.
      qDeleteAll(ui->lbSelected->selectedItems());
      return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
      ui->lbSelected->selectAll();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfUpdateContactsExport::addField(const QString &name) { ui->lbSelected->addItem(name); }

// Adds the fields of the current dataset in tree order. With a field current there are no children
// and nothing happens. Names already selected are added a second time.
void TfUpdateContactsExport::addAllOfSelected() {
  QTreeWidgetItem *top = ui->tvFields->currentItem();
  if (!top || top->childCount() == 0)
    return;
  for (int i = 0; i < top->childCount(); ++i)
    addField(top->text(0) + QLatin1Char('.') + top->child(i)->text(0));
}

void TfUpdateContactsExport::updateButtons() {
  QTreeWidgetItem *current = ui->tvFields->currentItem();
  ui->bAddAll->setEnabled(current && current->childCount() > 0);
  ui->bSaveFields->setEnabled(ui->lbSelected->count() > 0);
}

int ShowExportDataSets(const QList<QPair<QString, db::Dataset *>> &datasets, const QStringList &templates,
                       ExportChoice &choice) {
  TfUpdateContactsExport form(datasets, templates);
  // Fields passed in by the caller are preselected; an empty list leaves the form's selection
  // empty.
  if (!choice.fieldNames.isEmpty())
    form.SetSelectedFields(choice.fieldNames);
  if (form.exec() != QDialog::Accepted) {
    // On cancel only the target is changed, so the caller's field names and options survive for
    // the next call.
    choice.target = -2;
    return -2;
  }
  choice = form.Choice();
  return choice.target;
}

}  // namespace kivo

#include "moc_ExportContacts.cpp"

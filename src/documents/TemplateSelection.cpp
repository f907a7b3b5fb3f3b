/*
 * Lets the user pick a contract file in a modal chooser and hands back its full path with two
 * flags, template or saved contract and Edit pressed. SelectTemplate packs the folders into a
 * prompt for the dialogs service; the handler set by registerTemplateSelectionForm builds the
 * dialog from those fields, runs it and packs the result into an Answer under the field names
 * SelectTemplate reads. Inside the dialog the list's selection is the shared state: the buttons
 * and file tools look it up by name, and the tools that change the folder read the list again. The
 * path and its template flag are set before accept(), so they are ready when exec() returns.
 */
#include "documents/TemplateSelection.h"

#include "ui_TemplateSelection.h"

#include "documents/ContractFileTools.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/Useful.h"
#include "ui/WidgetDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kivo {

namespace TemplateSelection_ {

// The key that ties ask() in SelectTemplate to the handler registered below; both must use the
// same text.
const QString kKind = QStringLiteral("TfTemplateSelection");
const QString kFilter = QStringLiteral("Contract Templates|*.wpf");

// Only for paths shown in messages; file calls get the path as it is stored.
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

}  // namespace TemplateSelection_

// Both folders go through CheckAppendBackSlash because full paths are later made by plain joining,
// as in m_templatesDir + name.
TfTemplateSelection::TfTemplateSelection(const QString &templatesDir, const QString &savedDir, bool editOffered,
                                         QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfTemplateSelection>()),
      m_templatesDir(CheckAppendBackSlash(templatesDir)),
      m_savedDir(CheckAppendBackSlash(savedDir)) {
  ui->setupUi(this);
  ui->pAdvanced->setVisible(false);
  ui->bEdit->setVisible(editOffered);
  quint16 major = 0, minor = 0, release = 0, build = 0;
  GetBuildInfo(major, minor, release, build);
  // The four parts are split over two labels: 5, 2, 1, 30 shows "5.2" as the version and "1.30" as
  // the build.
  ui->lVersionValue->setText(QStringLiteral("%1.%2").arg(major).arg(minor));
  ui->lBuildValue->setText(QStringLiteral("%1.%2").arg(release).arg(build));
  ui->lvContracts->header()->setStretchLastSection(false);
  ui->lvContracts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ui->lvContracts->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  connect(ui->lvContracts, &QTreeWidget::itemSelectionChanged, this, &TfTemplateSelection::updateButtons);
  connect(ui->lvContracts, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    // acceptSelected works from the selection, not from the item clicked, so a double-click that
    // leaves its item unselected must not accept another one.
    if (item && item->isSelected())
      acceptSelected();
  });
  connect(ui->bOK, &QPushButton::clicked, this, &TfTemplateSelection::acceptSelected);
  connect(ui->bAdvanced, &QPushButton::toggled, ui->pAdvanced, &QWidget::setVisible);
  connect(ui->bEdit, &QPushButton::clicked, this, [this] {
    // Set before the selection is tested and not reset here: with nothing selected the dialog
    // stays open and the flag also holds for the file picked afterwards.
    m_edit = true;
    if (!selectedName().isEmpty())
      acceptSelected();
  });
  connect(ui->bLoadSaved, &QPushButton::clicked, this, &TfTemplateSelection::loadSaved);
  connect(ui->sbCopyToFloppy, &QToolButton::clicked, this, &TfTemplateSelection::copyToFloppy);
  connect(ui->sbDelete, &QToolButton::clicked, this, &TfTemplateSelection::deleteSelected);
  connect(ui->sbRename, &QToolButton::clicked, this, &TfTemplateSelection::renameSelected);
  connect(ui->sbCopyFrom, &QToolButton::clicked, this, &TfTemplateSelection::copyFromElsewhere);
  connect(ui->sbRefresh, &QToolButton::clicked, this, &TfTemplateSelection::RefreshList);
  connect(ui->sbExplorer, &QToolButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_templatesDir)); });
  // Last, because it fills the widgets set up above and gives the buttons their first state.
  RefreshList();
}

TfTemplateSelection::~TfTemplateSelection() = default;

void TfTemplateSelection::RefreshList() {
  // clear() deletes the items, so the selection is carried over by name. A file that was renamed
  // or deleted matches nothing and the list comes back without a selection.
  const QString keep = selectedName();
  ui->lvContracts->clear();
  const QFileInfoList files =
      QDir(m_templatesDir).entryInfoList({QStringLiteral("*.wpf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &file : files) {
    auto *item = new QTreeWidgetItem(ui->lvContracts, {file.fileName(), DateToStr(file.lastModified().date())});
    if (file.fileName() == keep)
      item->setSelected(true);
  }
  // Called directly because an unchanged selection, such as none before and none after, need not
  // raise the signal.
  updateButtons();
}

QString TfTemplateSelection::selectedName() const {
  const QList<QTreeWidgetItem *> selected = ui->lvContracts->selectedItems();
  // Column 0 holds the bare file name, which is also the last part of the path. Empty means no
  // selection, and callers test for that.
  return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// Edit, Load Saved and the copy-from tool are left alone here: they work without a selected
// template.
void TfTemplateSelection::updateButtons() {
  const bool one = !selectedName().isEmpty();
  ui->bOK->setEnabled(one);
  ui->sbCopyToFloppy->setEnabled(one);
  ui->sbDelete->setEnabled(one);
  ui->sbRename->setEnabled(one);
}

void TfTemplateSelection::acceptSelected() {
  const QString name = selectedName();
  // Double-click and Edit come here too, so the disabled OK button is not enough to keep an empty
  // name out.
  if (name.isEmpty())
    return;
  m_file = m_templatesDir + name;
  m_template = true;
  accept();
}

void TfTemplateSelection::loadSaved() {
  // The same variable takes the saved-contracts folder in and brings the chosen file out.
  QString file = m_savedDir;
  if (openFileName(tr("Load Saved Contract"), TemplateSelection_::kFilter, file) && !file.isEmpty()) {
    m_file = file;
    m_template = false;
    accept();
    return;
  }
  // The file dialog was cancelled: the chooser closes with the selected template, if any.
  const QString name = selectedName();
  // With "Lease.wpf" selected in "T/" this gives "T/Lease.wpf". With nothing selected the path is
  // empty, and SelectTemplate then returns empty although the dialog was accepted.
  m_file = name.isEmpty() ? QString() : m_templatesDir + name;
  m_template = true;
  accept();
}

void TfTemplateSelection::copyToFloppy() {
  const QString name = selectedName();
  if (!name.isEmpty())
    CopyFileToRemovableMedia(m_templatesDir + name, windowTitle());
}

void TfTemplateSelection::deleteSelected() {
  const QString name = selectedName();
  if (name.isEmpty())
    return;
  const QString path = m_templatesDir + name;
  if (messageDlg(tr("Delete ") + TemplateSelection_::native(path), MsgType::Confirmation, YesNo, windowTitle()) != Yes)
    return;
  if (!QFile::remove(path))
    messageDlg(tr("Could not Delete ") + TemplateSelection_::native(path), MsgType::Error, Ok, windowTitle());
  // Also runs after a failed delete, so the list shows what the folder really holds.
  RefreshList();
}

void TfTemplateSelection::renameSelected() {
  const QString name = selectedName();
  if (!name.isEmpty() && RenameFileInFolder(m_templatesDir, name, QStringLiteral(".WPF"), windowTitle()))
    RefreshList();
}

void TfTemplateSelection::copyFromElsewhere() {
  if (CopyFileIntoFolder(m_templatesDir, TemplateSelection_::kFilter, tr("Copy a Contract from a Disk or Elsewhere")))
    RefreshList();
}

QString SelectTemplate(const QString &templatesDir, const QString &savedDir, bool &edit, bool &isTemplate) {
  Prompt p;
  p.kind = TemplateSelection_::kKind;
  p.caption = QCoreApplication::translate("TfTemplateSelection", "Select Template");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("TemplatesDir"), templatesDir},
              {QStringLiteral("SavedDir"), savedDir},
              {QStringLiteral("EditOffered"), edit}};
  const Answer a = dialogs().ask(p);
  // Both early returns come before the flags are written, which keeps the caller's values on
  // cancel or an empty choice.
  if (a.button != Ok)
    return {};
  const QString file = a.fields.value(QStringLiteral("FileName")).toString();
  if (file.isEmpty())
    return {};
  // An answer that gives only "FileName" counts as a template with Edit not pressed.
  isTemplate = a.fields.value(QStringLiteral("IsTemplate"), true).toBool();
  edit = a.fields.value(QStringLiteral("Edit"), false).toBool();
  return file;
}

void registerTemplateSelectionForm() {
  registerPromptForm(TemplateSelection_::kKind, [](const Prompt &p, QWidget *parent) {
    TfTemplateSelection form(p.fields.value(QStringLiteral("TemplatesDir")).toString(),
                             p.fields.value(QStringLiteral("SavedDir")).toString(),
                             p.fields.value(QStringLiteral("EditOffered")).toBool(), parent);
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    // Copied out while the form still exists; a cancelled form answers with no fields.
    if (a.button == Ok)
      a.fields = {{QStringLiteral("FileName"), form.ChosenFile()},
                  {QStringLiteral("IsTemplate"), form.ChosenTemplate()},
                  {QStringLiteral("Edit"), form.EditPressed()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_TemplateSelection.cpp"

#include "documents/TemplateSelection.h"

#include "ui_TemplateSelection.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "ui/CopyFilesForm.h"
#include "ui/WidgetDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>

namespace kivo {

namespace TemplateSelection_ {

const QString kKind = QStringLiteral("TfTemplateSelection");
const QString kFilter = QStringLiteral("Contract Templates|*.wpf");

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

}  // namespace TemplateSelection_

bool IsPlainFileName(const QString &name) {
  if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
      return false;
  return true;
}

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
  ui->lVersionValue->setText(QStringLiteral("%1.%2").arg(major).arg(minor));
  ui->lBuildValue->setText(QStringLiteral("%1.%2").arg(release).arg(build));
  ui->lvContracts->header()->setStretchLastSection(false);
  ui->lvContracts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ui->lvContracts->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  connect(ui->lvContracts, &QTreeWidget::itemSelectionChanged, this, &TfTemplateSelection::updateButtons);
  connect(ui->lvContracts, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (item && item->isSelected())
      acceptSelected();
  });
  connect(ui->bOK, &QPushButton::clicked, this, &TfTemplateSelection::acceptSelected);
  connect(ui->bAdvanced, &QPushButton::toggled, ui->pAdvanced, &QWidget::setVisible);
  connect(ui->bEdit, &QPushButton::clicked, this, [this] {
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
  RefreshList();
}

TfTemplateSelection::~TfTemplateSelection() = default;

void TfTemplateSelection::RefreshList() {
  const QString keep = selectedName();
  ui->lvContracts->clear();
  const QFileInfoList files =
      QDir(m_templatesDir).entryInfoList({QStringLiteral("*.wpf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &file : files) {
    auto *item = new QTreeWidgetItem(
        ui->lvContracts, {file.fileName(), QLocale().toString(file.lastModified().date(), QLocale::ShortFormat)});
    if (file.fileName() == keep)
      item->setSelected(true);
  }
  updateButtons();
}

QString TfTemplateSelection::selectedName() const {
  const QList<QTreeWidgetItem *> selected = ui->lvContracts->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void TfTemplateSelection::updateButtons() {
  const bool one = !selectedName().isEmpty();
  ui->bOK->setEnabled(one);
  ui->sbCopyToFloppy->setEnabled(one);
  ui->sbDelete->setEnabled(one);
  ui->sbRename->setEnabled(one);
}

void TfTemplateSelection::acceptSelected() {
  const QString name = selectedName();
  if (name.isEmpty())
    return;
  m_file = m_templatesDir + name;
  m_template = true;
  accept();
}

void TfTemplateSelection::loadSaved() {
  QString file = m_savedDir;
  if (openFileName(tr("Load Saved Contract"), TemplateSelection_::kFilter, file) && !file.isEmpty()) {
    m_file = file;
    m_template = false;
    accept();
    return;
  }
  // The file dialog was cancelled: the chooser closes with the selected template, if any.
  const QString name = selectedName();
  m_file = name.isEmpty() ? QString() : m_templatesDir + name;
  m_template = true;
  accept();
}

void TfTemplateSelection::copyToFloppy() {
  const QString name = selectedName();
  if (name.isEmpty())
    return;
  const QString media = RemovableMediaFolder();
  if (messageDlg(tr("Insert a Floppy disk into %1").arg(TemplateSelection_::native(media)), MsgType::Confirmation,
                 OkCancel, windowTitle()) != Ok)
    return;
  try {
    CopyThisSingleFile(m_templatesDir + name, media + name);
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok, windowTitle());
  }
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
  RefreshList();
}

void TfTemplateSelection::renameSelected() {
  const QString name = selectedName();
  if (name.isEmpty())
    return;
  QString answer = QFileInfo(name).completeBaseName();
  if (!inputQuery(tr("Rename Contract"), tr("What do you want to change the name to?"), answer))
    return;
  answer = answer.trimmed();
  if (!IsPlainFileName(answer)) {
    messageDlg(tr("\"%1\" is not a file name; the contract was not renamed.").arg(answer), MsgType::Error, Ok,
               windowTitle());
    return;
  }
  const QString source = m_templatesDir + name;
  const QString target = m_templatesDir + answer + QStringLiteral(".WPF");
  const QString existing = FindEntryNoCase(m_templatesDir, answer + QStringLiteral(".WPF"), false);
  // Only the file itself may already answer to the new name (a change of case).
  if (!existing.isEmpty() && existing != source) {
    messageDlg(tr("This file name already exists") + QLatin1Char('\n') + TemplateSelection_::native(existing),
               MsgType::Error, Ok, windowTitle());
    return;
  }
  if (!QFile::rename(source, target))
    messageDlg(
        tr("Could not rename %1 to %2").arg(TemplateSelection_::native(source), TemplateSelection_::native(target)),
        MsgType::Error, Ok, windowTitle());
  RefreshList();
}

void TfTemplateSelection::copyFromElsewhere() {
  const QString media = RemovableMediaFolder();
  QString file = QFileInfo(media).isDir()
                     ? media
                     : CheckAppendBackSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (!openFileName(tr("Copy a Contract from a Disk or Elsewhere"), TemplateSelection_::kFilter, file) ||
      file.isEmpty())
    return;
  const QString name = QFileInfo(file).fileName();
  if (!IsPlainFileName(name))
    return;
  const QString existing = FindEntryNoCase(m_templatesDir, name, false);
  if (!existing.isEmpty() && QFileInfo(existing) == QFileInfo(file))
    return;  // the file is already the template
  if (!existing.isEmpty() &&
      messageDlg(tr("File Exists - Overwrite?"), MsgType::Confirmation, YesNo, windowTitle()) != Yes)
    return;
  // Copied beside its place first, so a failed copy leaves the template that was there.
  const QString target = m_templatesDir + name;
  const QString part = target + QStringLiteral(".part");
  QFile::remove(part);
  const bool copied = QFile::copy(file, part);
  const bool placed = copied && (existing.isEmpty() || QFile::remove(existing)) && QFile::rename(part, target);
  if (!placed) {
    QFile::remove(part);
    messageDlg(
        tr("Could not copy %1 to %2").arg(TemplateSelection_::native(file), TemplateSelection_::native(m_templatesDir)),
        MsgType::Error, Ok, windowTitle());
  }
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
  if (a.button != Ok)
    return {};
  const QString file = a.fields.value(QStringLiteral("FileName")).toString();
  if (file.isEmpty())
    return {};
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
    if (a.button == Ok)
      a.fields = {{QStringLiteral("FileName"), form.ChosenFile()},
                  {QStringLiteral("IsTemplate"), form.ChosenTemplate()},
                  {QStringLiteral("Edit"), form.EditPressed()}};
    return a;
  });
}

}  // namespace kivo

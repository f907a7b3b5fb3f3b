/*
 * Lists the text files of one folder, shows the chosen one decoded from Windows-1252, and gives
 * the text shown back to the caller. ShowClauses() sends a prompt to the dialogs service; the form
 * registered under the same kind string runs the dialog and fills in the answer, so registration
 * has to come before that prompt. In the dialog, each tool that works on a file reads the list's
 * selection when clicked, and copying in, renaming and deleting re-read the folder afterwards.
 */
#include "documents/ClauseSelector.h"

#include "ui_ClauseSelector.h"

#include "documents/ContractFileTools.h"

#include "common/Dialogs.h"
#include "common/Useful.h"
#include "common/Windows1252.h"
#include "ui/WidgetDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace kivo {

namespace ClauseSelector_ {

const QString kKind = QStringLiteral("TfClauseSelector");

}  // namespace ClauseSelector_

// The folder is stored with its trailing separator, so the other methods join a file name to it by
// plain concatenation.
TfClauseSelector::TfClauseSelector(const QString &clauseDir, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfClauseSelector>()), m_clauseDir(CheckAppendBackSlash(clauseDir)) {
  ui->setupUi(this);
  ui->splitter->setStretchFactor(1, 2);
  connect(ui->flbClauses, &QListWidget::itemSelectionChanged, this, &TfClauseSelector::showSelected);
  connect(ui->sbCopyToFloppy, &QToolButton::clicked, this, [this] {
    if (!selectedName().isEmpty())
      CopyFileToRemovableMedia(m_clauseDir + selectedName(), windowTitle());
  });
  connect(ui->sbDelete, &QToolButton::clicked, this, &TfClauseSelector::deleteSelected);
  connect(ui->sbRename, &QToolButton::clicked, this, [this] {
    if (!selectedName().isEmpty() &&
        RenameFileInFolder(m_clauseDir, selectedName(), QStringLiteral(".txt"), windowTitle()))
      RefreshList();
  });
  connect(ui->sbEdit, &QToolButton::clicked, this, [this] {
    if (!selectedName().isEmpty())
      QDesktopServices::openUrl(QUrl::fromLocalFile(m_clauseDir + selectedName()));
  });
  connect(ui->sbCopyFrom, &QToolButton::clicked, this, [this] {
    if (CopyFileIntoFolder(m_clauseDir, QStringLiteral("Contract Clause|*.txt"),
                           tr("Copy a Clause from a Disk or Elsewhere")))
      RefreshList();
  });
  connect(ui->sbRefresh, &QToolButton::clicked, this, &TfClauseSelector::RefreshList);
  connect(ui->sbExplorer, &QToolButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_clauseDir)); });
  // Comes after the connections, so the window opens with the list filled and, with nothing chosen
  // yet, the four file tools disabled.
  RefreshList();
}

TfClauseSelector::~TfClauseSelector() = default;

QString TfClauseSelector::ClauseText() const { return ui->mClause->toPlainText(); }

void TfClauseSelector::RefreshList() {
  // Read before clear() drops the items, so the same clause can be chosen again; one that was
  // renamed or deleted is not found and the text pane ends up empty.
  const QString keep = selectedName();
  ui->flbClauses->clear();
  const QStringList names =
      QDir(m_clauseDir).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  ui->flbClauses->addItems(names);
  const auto found = ui->flbClauses->findItems(keep, Qt::MatchExactly);
  if (!keep.isEmpty() && !found.isEmpty())
    found.first()->setSelected(true);
  // Called directly, since a refresh with nothing chosen before or after need not raise the
  // selection signal.
  showSelected();
}

QString TfClauseSelector::selectedName() const {
  const QList<QListWidgetItem *> selected = ui->flbClauses->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

void TfClauseSelector::showSelected() {
  const QString name = selectedName();
  const bool one = !name.isEmpty();
  for (QWidget *w : {static_cast<QWidget *>(ui->sbCopyToFloppy), static_cast<QWidget *>(ui->sbDelete),
                     static_cast<QWidget *>(ui->sbRename), static_cast<QWidget *>(ui->sbEdit)})
    w->setEnabled(one);
  if (!one) {
    ui->mClause->clear();  // OK gives no clause once none is chosen (after a delete, say)
    return;
  }
  QFile file(m_clauseDir + name);
  if (!file.open(QIODevice::ReadOnly)) {
    // Emptied here too, so OK cannot return the text of the clause shown before.
    ui->mClause->clear();
    messageDlg(tr("Could not read %1:\n%2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()),
               MsgType::Error, Ok, windowTitle());
    return;
  }
  QString text = decodeWindows1252(file.readAll());
  // The pane gets single line feeds: "a\r\nb" becomes "a\nb".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  ui->mClause->setPlainText(text);
}

void TfClauseSelector::deleteSelected() {
  const QString name = selectedName();
  if (name.isEmpty())
    return;
  if (messageDlg(tr("Are you sure you want to delete the selected Clause"), MsgType::Confirmation, YesNo,
                 windowTitle()) != Yes)
    return;
  const QString path = m_clauseDir + name;
  if (QFile::remove(path))
    messageDlg(QDir::toNativeSeparators(path) + tr(" deleted"), MsgType::Information, Ok, windowTitle());
  else
    messageDlg(tr("Could not Delete ") + QDir::toNativeSeparators(path), MsgType::Error, Ok, windowTitle());
  // Runs after a failed removal as well, so the list shows what the folder really holds.
  RefreshList();
}

QString ShowClauses(const QString &clauseDir) {
  Prompt p;
  p.kind = ClauseSelector_::kKind;
  p.caption = QCoreApplication::translate("TfClauseSelector", "Clause");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("ClauseDir"), clauseDir}};
  const Answer a = dialogs().ask(p);
  // The button is tested because the form below fills in "Text" on Cancel too.
  return a.button == Ok ? a.fields.value(QStringLiteral("Text")).toString() : QString();
}

void registerClauseSelectorForm() {
  registerPromptForm(ClauseSelector_::kKind, [](const Prompt &p, QWidget *parent) {
    TfClauseSelector form(p.fields.value(QStringLiteral("ClauseDir")).toString(), parent);
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("Text"), form.ClauseText()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_ClauseSelector.cpp"

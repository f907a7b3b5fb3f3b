// The letter template picker.
#include "documents/WPSelLet.h"

#include "ui_WPSelLet.h"

#include "documents/Editor.h"
#include "documents/VendaraWordProcessor.h"
#include "documents/WordPr.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "richtext/RichDocument.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTabBar>
#include <QUrl>

namespace kivo {

namespace WPSelLet_ {

const QString kLetterFilter = QStringLiteral("Standard Letters|*.rtf;*.txt|All Files|*.*");

// Decides what the list shows. Both extensions are four characters long, and ListLetters relies on
// that when it cuts them off; an extension of another length needs a change there too.
bool isTemplate(const QString &fileName) {
  return fileName.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive) ||
         fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

bool isPlainText(const QString &fileName) { return fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive); }

// A button that stands for an action: its caption, hint and enabled state, and a click runs it.
void bindButton(QAbstractButton *button, QAction *action) {
  // Runs once now and again at each change of the action, so code need only enable or disable the
  // action and the button follows. The button is the connection's context, which ends the
  // connection when the button is destroyed.
  const auto sync = [button, action] {
    button->setText(action->text());
    button->setToolTip(action->toolTip());
    button->setStatusTip(action->statusTip());
    button->setEnabled(action->isEnabled());
  };
  sync();
  QObject::connect(action, &QAction::changed, button, sync);
  QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
// leaves an existing template as it was.
bool writeTemplate(const QString &path, const QByteArray &content) {
  QSaveFile file(path);
  // A new plain-text template is empty and its write returns 0, so only a negative result counts
  // as failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0 || !file.commit()) {
    messageDlg(QStringLiteral("Could not create %1: %2").arg(path, file.errorString()), MsgType::Error, Ok);
    return false;
  }
  return true;
}

// mkpath also creates missing parent folders and succeeds when the folder is already there.
bool makeFolder(const QString &folder) {
  if (QDir().mkpath(folder))
    return true;
  messageDlg(QStringLiteral("The folder %1 could not be created.").arg(folder), MsgType::Error, Ok);
  return false;
}

// Returns true when the name is refused, after telling the user, so callers stop on true.
bool refuseName(const QString &name) {
  if (IsPlainLetterName(name))
    return false;
  messageDlg(QStringLiteral("\"%1\" cannot be used as a letter's name: give a name without folders, \"..\" or "
                            "control characters.")
                 .arg(name),
             MsgType::Error, Ok);
  return true;
}

// Kept between calls, so the letter type and filter chosen last are still there at the next one.
// QPointer turns null if the dialog is destroyed, and GetLetterFileName then makes a new one.
QPointer<TSelectKivoLetter> g_picker;

}  // namespace WPSelLet_

using namespace WPSelLet_;

// The name is appended to a folder path, so anything that could lead elsewhere is refused:
// separators, a colon and "..", even inside a name. "Reminder 2.txt" passes, while "a..b" and
// "sub/letter" do not. Surrounding blanks are not removed, so callers trim first.
bool IsPlainLetterName(const QString &name) {
  if (name.trimmed().isEmpty() || name.contains(QLatin1String("..")) || name == QLatin1String("."))
    return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c.category() == QChar::Other_Control)
      return false;
  return true;
}

TSelectKivoLetter::TSelectKivoLetter(QWidget *parent)
    : TStdForm(parent), ui(std::make_unique<Ui::TSelectKivoLetter>()) {
  ui->setupUi(this);
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("LetterType"));
  m_tabs->setExpanding(false);
  ui->mainLayout->insertWidget(0, m_tabs);
  ui->lvSTD->setColumnWidth(0, 320);
  ui->bbClearLookFor->setDefaultAction(ui->aClearLookFor);
  // The four actions that need a selected letter are bound to their buttons here; UpdateActions
  // switches the actions and the buttons follow.
  bindButton(ui->bbEdit, ui->aEdit);
  bindButton(ui->bbRename, ui->aRename);
  bindButton(ui->bbCopyOut, ui->aCopyOut);
  bindButton(ui->bbDelete, ui->aDelete);
  connect(ui->aClearLookFor, &QAction::triggered, ui->eLookFor, &QLineEdit::clear);
  connect(ui->aEdit, &QAction::triggered, this, &TSelectKivoLetter::EditLetter);
  connect(ui->aRename, &QAction::triggered, this, &TSelectKivoLetter::RenameLetter);
  connect(ui->aCopyOut, &QAction::triggered, this, &TSelectKivoLetter::CopyOut);
  connect(ui->aDelete, &QAction::triggered, this, &TSelectKivoLetter::DeleteLetter);
  connect(ui->bbNew, &QPushButton::clicked, this, &TSelectKivoLetter::NewLetter);
  connect(ui->bbCopyIn, &QPushButton::clicked, this, &TSelectKivoLetter::CopyIn);
  connect(ui->bbRefresh, &QPushButton::clicked, this, &TSelectKivoLetter::ListLetters);
  connect(ui->bbExplorer, &QPushButton::clicked, this, &TSelectKivoLetter::OpenExplorer);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Each keystroke in the filter reads the folder again, as do a change of tab and the refresh
  // button.
  connect(ui->eLookFor, &QLineEdit::textChanged, this, &TSelectKivoLetter::ListLetters);
  connect(m_tabs, &QTabBar::currentChanged, this, &TSelectKivoLetter::ListLetters);
  // SelectedFile needs a row that is both current and selected, and either can change without the
  // other, so both signals are watched.
  connect(ui->lvSTD, &QTreeWidget::currentItemChanged, this, &TSelectKivoLetter::UpdateActions);
  connect(ui->lvSTD, &QTreeWidget::itemSelectionChanged, this, &TSelectKivoLetter::UpdateActions);
  connect(ui->lvSTD, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!SelectedFile().isEmpty())
      accept();
  });
  FormCreate();
  UpdateActions();
}

// Defined here, where ui_WPSelLet.h makes the Ui class complete, as unique_ptr needs the full type
// to delete it.
TSelectKivoLetter::~TSelectKivoLetter() = default;

void TSelectKivoLetter::SetLetterTypes(const QList<TLetterType> &types) {
  // The type chosen last stays chosen when it is offered again.
  const int before = m_tabs->currentIndex();
  // The caption is taken from the old list before m_types is replaced. It serves as the key
  // because the same type may stand at another index in the new list.
  const QString chosen = before >= 0 && before < m_types.size() ? m_types.at(before).Caption : QString();
  m_types = types;
  // Removing and adding tabs would emit currentChanged and list folders from a half-built tab bar.
  // With signals held back, the list is filled once at the end.
  const QSignalBlocker block(m_tabs);
  while (m_tabs->count() > 0)
    m_tabs->removeTab(0);
  int current = types.isEmpty() ? -1 : 0;
  for (const TLetterType &type : types) {
    // The tab is not yet added, so the count is the index it is about to get. If two types share
    // the caption, the last one is chosen.
    if (!chosen.isEmpty() && type.Caption == chosen)
      current = m_tabs->count();
    m_tabs->addTab(type.Caption);
  }
  m_tabs->setCurrentIndex(current);
  // ListLetters returns early when there is no current folder, so the rows of the former types are
  // cleared here.
  ui->lvSTD->clear();
  ListLetters();
}

// Gives the current tab's folder with a closing slash, so callers can append a file name directly:
// "Letters" becomes "Letters/". It is empty when no tab is current, which callers test for before
// using it.
QString TSelectKivoLetter::CurrentFolder() const {
  const int index = m_tabs->currentIndex();
  if (index < 0 || index >= m_types.size())
    return {};
  QString folder = m_types.at(index).Folder;
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  return folder;
}

// Builds the rows anew from the folder on disk. The former selection goes with the old rows, so
// callers that want a letter to stay selected note its path first and call SelectFile afterwards.
void TSelectKivoLetter::ListLetters() {
  const QString folder = CurrentFolder();
  if (folder.isEmpty())
    return;
  ui->tsStandard->setToolTip(QStringLiteral("Built-in Letter Writer\n") + folder + QStringLiteral("*.rtf"));
  const QDir dir(folder);
  ui->lvSTD->clear();
  if (!dir.exists()) {
    // Nothing of another tab's folder stays listed under this one.
    UpdateActions();
    return;
  }
  const QString wanted = ui->eLookFor->text();
  // Hidden files are listed too, and the order is by name.
  for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (!isTemplate(name))
      continue;
    // The filter stands anywhere in the name before its extension, in any case.
    if (!wanted.isEmpty() && !name.left(name.size() - 4).contains(wanted, Qt::CaseInsensitive))
      continue;
    auto *row = new QTreeWidgetItem(ui->lvSTD, {name});
    row->setData(0, Qt::UserRole, QString(folder + name));
  }
  UpdateActions();
}

QString TSelectKivoLetter::SelectedFile() const {
  const QTreeWidgetItem *row = ui->lvSTD->currentItem();
  // A row can stay current after its selection is taken away, and such a row does not count as a
  // choice.
  if (!row || !row->isSelected())
    return {};
  return CurrentFolder() + row->text(0);
}

// Compares the file name alone and exactly, within the rows now listed. A letter that the filter
// hides is not found, and the result is false.
bool TSelectKivoLetter::SelectFile(const QString &fileName) {
  const QString name = QFileInfo(fileName).fileName();
  for (int i = 0; i < ui->lvSTD->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = ui->lvSTD->topLevelItem(i);
    if (row->text(0) == name) {
      ui->lvSTD->setCurrentItem(row);
      row->setSelected(true);
      return true;
    }
  }
  return false;
}

void TSelectKivoLetter::UpdateActions() {
  const bool selected = !SelectedFile().isEmpty();
  for (QAction *a : {ui->aCopyOut, ui->aDelete, ui->aEdit, ui->aRename})
    a->setEnabled(selected);
  ui->aClearLookFor->setEnabled(!ui->eLookFor->text().isEmpty());
}

void TSelectKivoLetter::NewLetter() {
  const QString folder = CurrentFolder();
  if (folder.isEmpty()) {
    messageDlg(QStringLiteral("No Letter Directory"), MsgType::Error, Ok);
    return;
  }
  QString name = QStringLiteral("New Letter");
  if (!inputQuery(QStringLiteral("New Standard Letter"), QStringLiteral("Enter a File Name"), name))
    return;
  name = name.trimmed();
  if (refuseName(name))
    return;
  // A name ending in ".txt" makes a plain-text template; any other a rich-text one.
  const bool plain = isPlainText(name);
  // A typed extension is cut off so that it is not doubled: "Offer" and "Offer.RTF" both give
  // "Offer.rtf", while "Offer.doc" becomes "Offer.doc.rtf".
  if (!plain && name.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive))
    name.chop(4);
  const QString target = folder + name + (plain ? QString() : QStringLiteral(".rtf"));
  if (!makeFolder(folder))
    return;
  if (QFileInfo::exists(target) &&
      messageDlg(QStringLiteral("File ") + target + QStringLiteral(" Already Exists, Overwrite?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  // A plain-text template starts as an empty file, a rich-text one as the blank letter.
  if (!writeTemplate(target, plain ? QByteArray() : BlankLetterRtf()))
    return;
  ListLetters();
  SelectFile(target);
  UpdateActions();
}

void TSelectKivoLetter::EditLetter() {
  // The path is held in a local because ListLetters below discards the row it came from.
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  // The extension alone picks the editor, not the file's content.
  if (isPlainText(file))
    ShowTextEditor(file, true, true);
  else
    ShowWordVendaraProcessor(file, false, false);
  ListLetters();
  SelectFile(file);
  UpdateActions();
}

void TSelectKivoLetter::CopyIn() {
  const QString folder = CurrentFolder();
  if (folder.isEmpty()) {
    messageDlg(QStringLiteral("No Letter Directory"), MsgType::Error, Ok);
    return;
  }
  QString chosen = RemovableMediaFolder();
  if (!openFileName(QStringLiteral("Open"), kLetterFilter, chosen) || chosen.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Copy letter %1 into %2").arg(chosen, folder), MsgType::Confirmation, YesNo) != Yes)
    return;
  if (!makeFolder(folder))
    return;
  const QString target = folder + QFileInfo(chosen).fileName();
  // Canonical paths resolve links and "..", so the same file is recognised under two spellings.
  // Without this test the overwrite branch would remove the very letter it is about to copy.
  if (QFileInfo(target).canonicalFilePath() == QFileInfo(chosen).canonicalFilePath() && QFileInfo::exists(target))
    return;  // the letter is there already
  if (QFileInfo::exists(target)) {
    if (messageDlg(QStringLiteral("File ") + target + QStringLiteral(" Already Exists, Overwrite?"),
                   MsgType::Confirmation, YesNo) != Yes)
      return;
    // QFile::copy does not overwrite, so the old file has to go first.
    QFile::remove(target);
  }
  if (!QFile::copy(chosen, target))
    messageDlg(QStringLiteral("Could not copy ") + chosen, MsgType::Error, Ok);
  ListLetters();
  SelectFile(target);
  UpdateActions();
}

void TSelectKivoLetter::CopyOut() {
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  QString target = RemovableMediaFolder() + QFileInfo(file).fileName();
  if (!saveFileName(QStringLiteral("Save As"), kLetterFilter, target) || target.isEmpty())
    return;
  // Saving a letter onto itself ends here, because the removal below would otherwise delete the
  // source before the copy.
  if (QFileInfo(target).canonicalFilePath() == QFileInfo(file).canonicalFilePath()) {
    showMessage(target + QStringLiteral(" Copied"));
    return;
  }
  if (QFileInfo::exists(target))
    QFile::remove(target);
  if (QFile::copy(file, target))
    showMessage(target + QStringLiteral(" Copied"));
  else
    messageDlg(QStringLiteral("Could not copy ") + file, MsgType::Error, Ok);
}

void TSelectKivoLetter::DeleteLetter() {
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Are you sure you want to delete %1").arg(file), MsgType::Confirmation, YesNo) != Yes)
    return;
  if (QFile::remove(file))
    showMessage(QStringLiteral("%1 deleted").arg(file));
  else
    messageDlg(QStringLiteral("Could not delete %1").arg(file), MsgType::Error, Ok);
  // Runs after a failed delete as well, so the list shows what is really in the folder.
  // ListLetters also updates the actions.
  ListLetters();
}

void TSelectKivoLetter::RenameLetter() {
  const QString file = SelectedFile();
  if (file.isEmpty())
    return;
  const QFileInfo old(file);
  // Takes off only the last extension: "Offer.v2.rtf" is offered as "Offer.v2".
  QString name = old.completeBaseName();
  if (!inputQuery(QStringLiteral("Rename File To"), QStringLiteral("Enter a File Name"), name))
    return;
  name = name.trimmed();
  if (refuseName(name))
    return;
  // The old extension is put back, so a rename cannot turn one kind of template into the other.
  // Typing "Offer.txt" for a rich-text letter gives "Offer.txt.rtf".
  const QString target = CurrentFolder() + name + QLatin1Char('.') + old.suffix();
  // An existing target is never overwritten. Keeping the name unchanged also counts as existing
  // and ends in the message below.
  if (!QFileInfo::exists(target) && QFile::rename(file, target))
    showMessage(QStringLiteral("File renamed\n") + file + QStringLiteral("\n     ->\n") + target);
  else
    messageDlg(QStringLiteral("Rename Unsuccessful, either file exists or filename is invalid"), MsgType::Error, Ok);
  ListLetters();
  SelectFile(target);
  UpdateActions();
}

void TSelectKivoLetter::OpenExplorer() {
  const QString folder = CurrentFolder();
  if (folder.isEmpty())
    return;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    showMessage(QStringLiteral("The folder %1 could not be opened.").arg(folder));
}

bool GetLetterFileName(const QList<TLetterType> &types, QString &fileName) {
  // Cleared at once, so the caller finds an empty name after a cancel or when there are no letter
  // types.
  fileName.clear();
  if (types.isEmpty()) {
    messageDlg(QStringLiteral("No Letter Directory"), MsgType::Error, Ok);
    return false;
  }
  if (!g_picker)
    g_picker = new TSelectKivoLetter();
  // Lists the folder afresh on each call, so letters added or removed since the last one show
  // correctly.
  g_picker->SetLetterTypes(types);
  if (g_picker->exec() != QDialog::Accepted)
    return false;
  fileName = g_picker->SelectedFile();
  // OK can be pressed with no letter selected; that counts as no choice and gives false.
  return !fileName.isEmpty();
}

}  // namespace kivo

#include "moc_WPSelLet.cpp"

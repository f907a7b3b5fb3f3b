// The plain-text template editor.
#include "documents/Editor.h"

#include "ui_Editor.h"

#include "documents/LetterPrinting.h"

#include "common/Dialogs.h"
#include "common/Windows1252.h"
#include "ui/KivostdForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QTextCursor>

namespace kivo {

namespace Editor_ {

// Doubles as the mark of a text without a file: FileSave compares m_fileName with it and goes to
// Save As on a match. A full path ending in this name does not match, as the whole string is
// compared.
const QString kUntitled = QStringLiteral("Untitled.txt");
// Captions and patterns alternate, separated by "|": two pairs here, the second one matching any
// file.
const QString kTextFilter = QStringLiteral("Plain text files (*.txt)|*.txt|All files|*.*");

}  // namespace Editor_

// The items of a group must stay next to each other. BuildMergeFields opens a new sub-menu
// whenever the group differs from the item before, so a stray "Vendor" row among the "System" rows
// would produce a second "Vendor" menu and another "System" one after it.
const QList<MergeFieldItem> &MergeFieldItems() {
  // Built on the first call and kept, so the returned reference stays valid. The fields point to
  // string literals, which need no freeing.
  static const QList<MergeFieldItem> items = {
      {"Listing", "Reference", "CODE"},
      {"Listing", "Display Price", "PRICE"},
      {"Listing", "St No.", "ST_NO."},
      {"Listing", "Street", "STREET"},
      {"Listing", "Suburb", "SUBURB"},
      {"Listing", "Street Address", "ADDRESS", true},
      {"Listing", "Listing Date", "LIST_DATE"},
      {"Listing", "Category", "CATEGORY"},
      {"Listing", "# Bedrooms", "BEDS"},
      {"Listing", "Bed Comment", "BED_COMMENT"},
      {"Listing", "Land Area", "LAND_AREA"},
      {"Listing", "Floor Area", "FLOOR_AREA"},
      {"Listing", "Year Built", "AGE"},
      {"Listing", "GV", "GV"},
      {"Listing", "LV", "LV"},
      {"Listing", "Next Open Home", "NEXTOPENHOME", true},
      {"Listing", "Ad Heading", "AD_HEADING"},
      {"Listing", "Ad Text", "AD_TEXT"},
      {"Listing", "Features", "FEATURES"},
      {"Listing", "Ad Features", "AD_FEATURES", true},
      {"Listing", "Web Link", "WEBLINK"},
      {"Vendor", "Address 1", "VEND_ADD1"},
      {"Vendor", "Address 2", "VEND_ADD2"},
      {"Vendor", "Address 3", "VEND_ADD3"},
      {"Vendor", "Surname", "VEND_SURNAME"},
      {"Vendor", "Title & Initials", "VEND_T&I"},
      {"Vendor", "Greeting", "VEND_GREETING"},
      {"Vendor", "Phone 1", "VEND_PH_PVT"},
      {"Vendor", "Phone 2", "VEND_PH_BUS"},
      {"Vendor", "Name", "VEND_NAME"},
      {"Contact", "Name", "BUY_NAME"},
      {"Contact", "Greeting", "BUY_GREET"},
      {"Contact", "Titile & Initials", "BUY_TITLE"},
      {"Contact", "Address 1", "BUY_ADD1"},
      {"Contact", "Address 2", "BUY_ADD2"},
      {"Contact", "Address 3", "BUY_ADD3"},
      {"Current Sper", "Full Name", "SPCURR_FULLNAME"},
      {"Current Sper", "Phone Details", "SPCURR_FULLPHONE"},
      {"Current Sper", "Email", "SPCURR_EMAIL"},
      {"Listing Sper", "Phone", "LIST_BY_PHONE"},
      {"Listing Sper", "Position", "LIST_BY_POSITION"},
      {"Listing Sper", "Email", "SPER_EMAIL"},
      {"Listing Sper", "Name", "SPER_FULLNAME"},
      {"Listing Sper", "Phone 1", "SPER_PH1"},
      {"Listing Sper", "Phone 2", "SPER_PH2"},
      {"Listing Sper", "Phone 3", "SPER_PH3"},
      {"Listing Sper", "Phone Details", "SPER_FULLPHONE"},
      {"Listing Sper", "First Name", "LIST_BY_FIRSTNAME"},
      {"System", "Date", "DATE"},
      {"System", "COY Address 1", "EXTRA_LEGAL"},
      {"System", "COY Address 2", "COY_ADD1"},
      {"System", "COY Address 3", "COY_ADD3"},
      {"System", "COY Name", "COY_NAME"},
      {"System", "COY Fax", "COY_FAX"},
      {"System", "COY Phone", "COY_PHONE"},
  };
  return items;
}

TfEditForm::TfEditForm(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfEditForm>()), m_fileName(Editor_::kUntitled) {
  ui->setupUi(this);
  BuildMergeFields();
  // The window owns the menu as its parent. UpdateEditItems addresses the actions by position, so
  // cut, copy and paste must keep this order and a fourth action would need a change there too.
  m_popup = new QMenu(this);
  m_popup->setObjectName(QStringLiteral("PopupMenu"));
  QAction *cut = m_popup->addAction(QStringLiteral("Cu&t"), ui->Editor, &QPlainTextEdit::cut);
  cut->setObjectName(QStringLiteral("PopupCutItem"));
  QAction *copy = m_popup->addAction(QStringLiteral("&Copy"), ui->Editor, &QPlainTextEdit::copy);
  copy->setObjectName(QStringLiteral("PopupCopyItem"));
  QAction *paste = m_popup->addAction(QStringLiteral("&Paste"), ui->Editor, &QPlainTextEdit::paste);
  paste->setObjectName(QStringLiteral("PopupPasteItem"));
  // Qt emits this signal only while the editor's context menu policy is CustomContextMenu.
  connect(ui->Editor, &QWidget::customContextMenuRequested, this, &TfEditForm::ShowPopup);
  connect(ui->FileNewItem, &QAction::triggered, this, &TfEditForm::FileNew);
  connect(ui->FileOpenItem, &QAction::triggered, this, &TfEditForm::FileOpen);
  connect(ui->FileSaveItem, &QAction::triggered, this, &TfEditForm::FileSave);
  connect(ui->FileSaveAsItem, &QAction::triggered, this, &TfEditForm::FileSaveAs);
  connect(ui->FilePrintItem, &QAction::triggered, this, &TfEditForm::FilePrint);
  connect(ui->FilePrintSetupItem, &QAction::triggered, this, &TfEditForm::FilePrintSetup);
  // Exit closes the window like its close button does, so closeEvent asks about unsaved text in
  // both cases.
  connect(ui->FileExitItem, &QAction::triggered, this, &QWidget::close);
  connect(ui->EditCutItem, &QAction::triggered, ui->Editor, &QPlainTextEdit::cut);
  connect(ui->EditCopyItem, &QAction::triggered, ui->Editor, &QPlainTextEdit::copy);
  connect(ui->EditPasteItem, &QAction::triggered, ui->Editor, &QPlainTextEdit::paste);
  // textCursor() returns a copy, but removing through it edits the shared document. Unlike cut,
  // this leaves the clipboard alone.
  connect(ui->EditDeleteItem, &QAction::triggered, this, [this] { ui->Editor->textCursor().removeSelectedText(); });
  connect(ui->EditSelectAllItem, &QAction::triggered, ui->Editor, &QPlainTextEdit::selectAll);
  // Three events can change what the edit commands may do: the menu opening, a new selection and a
  // new clipboard content, even one from another program. The direct call below sets the state for
  // the start.
  connect(ui->EditMenu, &QMenu::aboutToShow, this, &TfEditForm::UpdateEditItems);
  connect(ui->Editor, &QPlainTextEdit::selectionChanged, this, &TfEditForm::UpdateEditItems);
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfEditForm::UpdateEditItems);
  UpdateEditItems();
}

// Defined where the Ui class is complete, as the unique_ptr in the header needs it for deletion.
TfEditForm::~TfEditForm() = default;

void TfEditForm::BuildMergeFields() {
  m_mergeFields = new QMenu(QStringLiteral("MergeFields"), this);
  m_mergeFields->setObjectName(QStringLiteral("MergeFields"));
  QMenu *group = nullptr;
  for (const MergeFieldItem &item : MergeFieldItems()) {
    const QString groupName = QString::fromLatin1(item.group);
    // A change of group name starts the next sub-menu; the first item always does, because group
    // is still null.
    if (!group || group->title() != groupName) {
      group = m_mergeFields->addMenu(groupName);
      // Spaces are dropped for the object name: "Listing Sper" becomes "MergeFieldsListingSper".
      group->setObjectName(QStringLiteral("MergeFields") + QString(groupName).remove(QLatin1Char(' ')));
    }
    // "&" is shown as it stands, not taken as the mnemonic.
    QString caption = QString::fromLatin1(item.caption);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction *action = group->addAction(caption);
    const QString code = QString::fromLatin1(item.code);
    action->setData(code);
    // The code is captured by value because the local string is gone by the time the item is
    // clicked.
    connect(action, &QAction::triggered, this, [this, code] { InsertCode(code); });
    if (item.separatorAfter)
      group->addSeparator();
  }
  ui->MainMenu->addMenu(m_mergeFields);
  // Hidden until a caller asks for it, as ShowTextEditor does with its mergeMenu argument.
  ShowMergeFields(false);
}

// The entry in the menu bar is the menu's action. Calling setVisible on the menu itself would open
// it as a popup instead.
void TfEditForm::ShowMergeFields(bool show) { m_mergeFields->menuAction()->setVisible(show); }

// Selected text is kept, not replaced. With characters 5 to 9 selected, "DATE" puts the six
// characters "<DATE>" at 5, the selected text now begins at 11, and the cursor ends at 5 with
// nothing selected.
void TfEditForm::InsertCode(const QString &code) {
  QTextCursor cursor = ui->Editor->textCursor();
  const int start = cursor.selectionStart();
  cursor.clearSelection();
  cursor.setPosition(start);
  cursor.insertText(QLatin1Char('<') + code + QLatin1Char('>'));
  cursor.setPosition(start);
  // textCursor() gave a copy, so the new position shows only once it is set back on the editor.
  ui->Editor->setTextCursor(cursor);
}

// If the file cannot be opened, the text and the file name stay as they were. The window title is
// left to the caller; FileOpen sets it.
bool TfEditForm::LoadFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()), MsgType::Error, Ok);
    return false;
  }
  // The code page of the Windows copies, or UTF-8 from another editor; written in the code page.
  QString text = decode8BitText(file.readAll());
  // The editor works with single line feeds; WriteFile puts the carriage returns back.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ui->Editor->setPlainText(text);
  ui->Editor->moveCursor(QTextCursor::Start);
  // A freshly loaded text counts as unchanged, so MayDiscard does not ask about it.
  ui->Editor->document()->setModified(false);
  m_fileName = fileName;
  return true;
}

// The whole text is tested before the file is touched, so one unsuitable character leaves the file
// on disk as it was. The current file name is not changed here; FileSaveAs does that after
// success.
bool TfEditForm::WriteFile(const QString &fileName) {
  const QString text = ui->Editor->toPlainText();
  for (const QChar c : text) {
    // Line feeds are exempt because they are turned into CR LF below.
    if (c != QLatin1Char('\n') && windows1252Byte(c) < 0) {
      // The code is shown as at least four upper-case hex digits: a Greek capital omega appears as
      // U+03A9.
      messageDlg(
          QStringLiteral("The character \"%1\" (U+%2) cannot be kept in a plain-text file. Replace it and "
                         "save again: nothing was written to %3.")
              .arg(QString(c), QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper(), fileName),
          MsgType::Error, Ok);
      return false;
    }
  }
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QSaveFile file(fileName);
  // QSaveFile writes to a temporary file and replaces the target only in commit. The conditions
  // stop at the first failure, so a failed write never gets as far as replacing the existing file.
  if (!file.open(QIODevice::WriteOnly) || file.write(encodeWindows1252(lines)) < 0 || !file.commit()) {
    messageDlg(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()), MsgType::Error, Ok);
    return false;
  }
  // Cleared only after the commit; after a failure the text still counts as changed and closing
  // asks again.
  ui->Editor->document()->setModified(false);
  return true;
}

// Asked before the text is replaced or the window closes; true means go ahead. "Yes" depends on
// the save: for an untitled text it leads to Save As, and cancelling that dialog gives false, so
// the text is kept.
bool TfEditForm::MayDiscard() {
  if (!ui->Editor->document()->isModified())
    return true;
  switch (messageDlg(QStringLiteral("Save changes to %1?").arg(m_fileName), MsgType::Confirmation, YesNoCancel)) {
  case Yes: return FileSave();
  case No: return true;
  default: return false;
  }
}

void TfEditForm::FileNew() {
  // Changed text is not dropped unasked, and the new text is untitled, so Save cannot write it
  // over the file last opened.
  if (!MayDiscard())
    return;
  ui->Editor->clear();
  ui->Editor->document()->setModified(false);
  m_fileName = Editor_::kUntitled;
}

void TfEditForm::FileOpen() {
  // Asked before the file dialog. Answering "No" discards nothing yet: if the dialog is then
  // cancelled, the changed text is still there and still marked as changed.
  if (!MayDiscard())
    return;
  QString file;
  if (!openFileName(QStringLiteral("Open"), Editor_::kTextFilter, file) || file.isEmpty())
    return;
  // The title follows only a successful load, so it does not name a file whose text is not shown.
  if (LoadFile(file))
    setWindowTitle(QFileInfo(file).fileName());
}

bool TfEditForm::FileSave() {
  if (m_fileName == Editor_::kUntitled)
    return FileSaveAs();
  return WriteFile(m_fileName);
}

bool TfEditForm::FileSaveAs() {
  // The current name goes in as the suggestion and the chosen one comes back in the same variable.
  QString file = m_fileName;
  if (!saveFileName(QStringLiteral("Save As"), Editor_::kTextFilter, file) || file.isEmpty())
    return false;
  if (!WriteFile(file))
    return false;
  // The name is taken over only once the file is written. After a failed attempt Save still goes
  // to the previous file.
  m_fileName = file;
  setWindowTitle(QFileInfo(file).fileName());
  return true;
}

// Nothing is printed here. The accepted printer and output file are kept in the window and preset
// the printer in FilePrint; cancelling leaves the earlier choice.
void TfEditForm::FilePrintSetup() {
  QPrinter printer(QPrinter::HighResolution);
  // With no name kept yet, QPrinter stays on the system's default printer.
  if (!m_printerName.isEmpty())
    printer.setPrinterName(m_printerName);
  // An empty name means printing to the printer and not to a file.
  printer.setOutputFileName(m_printFile);
  if (!AskTextPrinter(printer, m_fileName))
    return;
  m_printerName = printer.printerName();
  m_printFile = printer.outputFileName();
}

// Starts from the choice kept by FilePrintSetup and asks again. What is changed in this dialog
// holds for this one print, as it is not stored back.
void TfEditForm::FilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  if (!m_printerName.isEmpty())
    printer.setPrinterName(m_printerName);
  printer.setOutputFileName(m_printFile);
  if (!AskTextPrinter(printer, m_fileName))
    return;
  PlainTextPrintJob job(printer);
  job.Print(ui->Editor->toPlainText());
  // The job's success is known only from Finish, so the error is reported after the text has been
  // sent.
  if (!job.Finish())
    messageDlg(QStringLiteral("The text could not be printed: the printer reported an error."), MsgType::Error, Ok);
}

void TfEditForm::UpdateEditItems() {
  const bool selected = ui->Editor->textCursor().hasSelection();
  // Only text counts: with just a picture on the clipboard, Paste is disabled.
  const bool clipboardText = !QApplication::clipboard()->text().isEmpty();
  ui->EditCutItem->setEnabled(selected);
  ui->EditCopyItem->setEnabled(selected);
  ui->EditDeleteItem->setEnabled(selected);
  ui->EditPasteItem->setEnabled(clipboardText);
  // The menu items and the popup have separate actions, so both sets are updated. The size test
  // guards the access by position, in the order cut, copy, paste from the constructor.
  const QList<QAction *> popup = m_popup ? m_popup->actions() : QList<QAction *>();
  if (popup.size() == 3) {
    popup[0]->setEnabled(selected);
    popup[1]->setEnabled(selected);
    popup[2]->setEnabled(clipboardText);
  }
}

void TfEditForm::ShowPopup(const QPoint &at) {
  UpdateEditItems();
  // The signal gives the point in the editor's coordinates, while popup expects screen
  // coordinates.
  m_popup->popup(ui->Editor->mapToGlobal(at));
}

// Ignoring the event keeps the window open, so with a modal editor the loop in ShowTextEditor also
// keeps running.
void TfEditForm::closeEvent(QCloseEvent *event) {
  if (MayDiscard())
    event->accept();
  else
    event->ignore();
}

// The window has no parent and deletes itself on closing, so the caller must not delete it or use
// the pointer after that. A non-modal call returns at once with the open window; a modal one
// returns null once the window has been closed and deleted.
TfEditForm *ShowTextEditor(const QString &fileName, bool mergeMenu, bool modal) {
  auto *editor = new TfEditForm();
  editor->setAttribute(Qt::WA_DeleteOnClose);
  // If loading fails, the error has been reported and the editor still opens, empty and untitled.
  if (!fileName.isEmpty())
    editor->LoadFile(fileName);
  editor->ShowMergeFields(mergeMenu);
  // Over the window it was opened from, and wholly on that window's screen.
  const QWidget *from = QApplication::activeWindow();
  if (const QScreen *screen = from ? from->screen() : QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), editor->size());
    // With no active window, the editor is centred on the primary screen instead.
    frame.moveCenter(from ? from->frameGeometry().center() : screen->availableGeometry().center());
    editor->move(FitFrameOnScreens(frame, {screen->availableGeometry()}).topLeft());
  }
  if (!modal) {
    editor->show();
    return editor;
  }
  // QPointer turns null when the window is deleted, so the return value below cannot dangle.
  QPointer<TfEditForm> alive = editor;
  // Modality has to be set before the window is shown; on a visible window it would not take
  // effect.
  editor->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  // Waits for the deletion, not just the closing: the deferred delete is carried out by this loop,
  // which then ends. Connected before show so that the signal cannot be missed.
  QObject::connect(editor, &QObject::destroyed, &loop, &QEventLoop::quit);
  editor->show();
  loop.exec();
  // Not null only if the loop ended with the window still existing, for example because the
  // application is quitting.
  return alive.data();
}

}  // namespace kivo

#include "moc_Editor.cpp"

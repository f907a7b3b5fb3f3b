// The contract printing window's base: menus, tool bars, opening and saving, printing and the
// printing offsets.
#include "documents/ContractBaseForm.h"

#include "documents/WPClauseEditor.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "contractform/ContractFormFile.h"
#include "contractform/ContractRender.h"
#include "documents/ContractInspector.h"
#include "documents/ContractPageView.h"
#include "documents/ExtraFormData.h"
#include "documents/PageDelta.h"
#include "documents/PrintPage.h"
#include "documents/TemplateSelection.h"
#include "ui/SolicitorLookup.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kivo {

namespace ContractBaseForm_ {

const QString kFilter = QStringLiteral("Contract Templates|*.wpf");
// A clipboard format of this program's own: paste() accepts only this one and ignores plain text
// copied elsewhere.
const QString kObjectsMime = QStringLiteral("application/x-kivo-contract-objects");
// 32 * 1024 * 1024 = 33,554,432 bytes; a scan of exactly that size is still accepted. The LL
// suffix makes the product 64-bit, like QFile::size().
constexpr qint64 kMaxScanBytes = 32LL * 1024 * 1024;

QString nativePath(const QString &path) { return QDir::toNativeSeparators(path); }

}  // namespace ContractBaseForm_

// Builds the window in order of dependence: the view first, because the inspector, the rulers and
// the menu actions use it, then the empty tool bar rows, then the menus, and last the signals and
// the starting mode.
TfContract::TfContract(QWidget *parent)
    : QDialog(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName(QStringLiteral("fContract"));
  setWindowTitle(tr("Contract Printing"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  resize(1100, 800);
  m_contractDir = CheckAppendBackSlash(TKivoIni::GetProgramDir());
  // Kept as a replaceable function; LoadSolicitorClick() takes an empty result as nothing chosen.
  PickSolicitor = [] { return ShowSolicitorLookup(); };

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_menuBar = new QMenuBar(this);
  layout->setMenuBar(m_menuBar);
  m_view = new TContractPageView(&m_undo, this);
  // The view is given the address of this window's own form, so what is edited on the page is what
  // SaveClick() and the printing methods use.
  m_view->SetForm(&m_form);
  m_inspector = new TContractInspector(m_view, this);
  auto *split = new QSplitter(this);
  auto *inspectorScroll = new QScrollArea(split);
  inspectorScroll->setObjectName(QStringLiteral("sbInspector"));
  inspectorScroll->setWidget(m_inspector);
  inspectorScroll->setWidgetResizable(true);
  inspectorScroll->setMinimumWidth(260);
  split->addWidget(inspectorScroll);
  // The page view with its rulers along the top and the left.
  auto *viewArea = new QWidget(split);
  auto *grid = new QGridLayout(viewArea);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  m_rulerTop = new TContractRuler(m_view, Qt::Horizontal, viewArea);
  m_rulerLeft = new TContractRuler(m_view, Qt::Vertical, viewArea);
  grid->addWidget(m_rulerTop, 0, 1);
  grid->addWidget(m_rulerLeft, 1, 0);
  grid->addWidget(m_view, 1, 1);
  split->addWidget(viewArea);
  split->setStretchFactor(1, 1);
  // Two rows of tool bars: the file, clipboard and text tools, then the design tools.
  auto *bars = new QHBoxLayout;
  bars->setContentsMargins(2, 2, 2, 0);
  bars->setSpacing(2);
  layout->addLayout(bars);
  auto *designBars = new QHBoxLayout;
  designBars->setContentsMargins(2, 0, 2, 2);
  designBars->setSpacing(2);
  layout->addLayout(designBars);
  auto *formatBars = new QHBoxLayout;
  formatBars->setContentsMargins(2, 0, 2, 2);
  formatBars->setSpacing(2);
  layout->addLayout(formatBars);
  layout->addWidget(split, 1);
  m_statusBar = new QStatusBar(this);
  m_pageLabel = new QLabel(m_statusBar);
  m_statusBar->addWidget(m_pageLabel, 1);
  layout->addWidget(m_statusBar);

  // Creates the tool bars that the loops below look up by object name; run any later, findChild()
  // would return null for them.
  buildMenus();
  for (const char *name : {"tbFile", "tbClipboard", "tbText"})
    bars->addWidget(findChild<QToolBar *>(QString::fromLatin1(name)));
  bars->addStretch(1);
  // The design tools take two rows, so none of them hides behind a tool bar's overflow button.
  for (const char *name : {"tbTools", "tbTransform", "tbLine"})
    designBars->addWidget(findChild<QToolBar *>(QString::fromLatin1(name)));
  designBars->addStretch(1);
  for (const char *name : {"tbBorder", "tbBackground"})
    formatBars->addWidget(findChild<QToolBar *>(QString::fromLatin1(name)));
  formatBars->addStretch(1);

  // Edits made through the view mark the contract as changed here. Methods that write to m_form
  // directly must call SetModified(true) themselves, as EditClausesClick() and ExtraDataClick()
  // do.
  connect(m_view, &TContractPageView::changed, this, [this] { SetModified(true); });
  connect(m_view, &TContractPageView::pageChanged, this, &TfContract::updateStatus);
  connect(m_view, &TContractPageView::selectionChanged, this, &TfContract::updateStatus);
  // Nothing open yet: the design tools wait for a template opened for design.
  SetCompletionMode(true);
}

TfContract::~TfContract() {
  // The view's undo commands point at it: they go before it does.
  m_undo.clear();
}

QString TfContract::GetContractDir() { return m_contractDir; }

QString TfContract::GetSavedContractsDir() { return GetContractDir() + QStringLiteral("SavedContracts/"); }

QString TfContract::TemplatesDir() { return GetContractDir() + QStringLiteral("Templates/"); }

QString TfContract::ClausesDir() { return GetContractDir() + QStringLiteral("Clauses/"); }

QAction *TfContract::Action(const QString &name) const { return findChild<QAction *>(name); }

bool TfContract::CompletionMode() const { return m_view->CompletionMode(); }

void TfContract::SetModified(bool modified) {
  m_modified = modified;
  updateStatus();
}

// An empty editor disables the menu action and explains why in its hints. The action must exist
// already, so buildMenus() calls this only after adding it.
void TfContract::SetClauseEditor(ClauseEditor editor) {
  m_clauseEditor = std::move(editor);
  QAction *a = Action(QStringLiteral("aEditClauses"));
  a->setEnabled(bool(m_clauseEditor));
  const QString hint = m_clauseEditor ? tr("Edit the clauses of the contract")
                                      : tr("Edit Clauses is not available in this version yet.");
  a->setToolTip(hint);
  a->setStatusTip(hint);
}

// Makes an action owned by the window and gives it the object name by which Action() finds it
// later. A null menu leaves it unplaced. The lambda drops the checked flag of triggered(), so the
// slot of a checkable action asks isChecked() itself; Qt has switched the state by then.
QAction *TfContract::addAction(QMenu *menu, const QString &name, const QString &text, std::function<void()> slot,
                               const QKeySequence &shortcut) {
  auto *a = new QAction(text, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty())
    a->setShortcut(shortcut);
  connect(a, &QAction::triggered, this, [slot = std::move(slot)] { slot(); });
  if (menu)
    menu->addAction(a);
  return a;
}

void TfContract::buildMenus() {
  using Tool = TContractPageView::Tool;
  QMenu *file = m_menuBar->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  QAction *aNew = addAction(
      file, QStringLiteral("aNew"), tr("New"), [this] { NewClick(); }, QKeySequence::New);
  QAction *aOpen = addAction(
      file, QStringLiteral("aOpen"), tr("Open"), [this] { OpenClick(); }, QKeySequence::Open);
  QAction *aSave = addAction(
      file, QStringLiteral("aSave"), tr("Save"), [this] { SaveClick(); }, QKeySequence::Save);
  addAction(file, QStringLiteral("aSaveAs"), tr("Save As..."), [this] { SaveAsClick(); });
  file->addSeparator();
  addAction(file, QStringLiteral("aCreateReport"), tr("Create Report"), [this] { CreateReportClick(); });
  addAction(file, QStringLiteral("aCreateAndPrintReport"), tr("Create and print report"),
            [this] { CreateAndPrintReportClick(); });
  QAction *aPrint = addAction(
      file, QStringLiteral("aPrint"), tr("Print"), [this] { PrintClick(); }, QKeySequence::Print);
  addAction(file, QStringLiteral("aPrinterSetup"), tr("Printer Setup"), [this] { PrinterSetupClick(); });
  file->addSeparator();
  addAction(file, QStringLiteral("aClose"), tr("Close"), [this] { close(); });

  QMenu *edit = m_menuBar->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("mnuEdit"));
  // The undo stack makes these two itself: it enables them only while there is a step to take and
  // appends that step's text to the prefix.
  QAction *aUndo = m_undo.createUndoAction(this, tr("Undo"));
  aUndo->setObjectName(QStringLiteral("aUndo"));
  aUndo->setShortcut(QKeySequence::Undo);
  QAction *aRedo = m_undo.createRedoAction(this, tr("Redo"));
  aRedo->setObjectName(QStringLiteral("aRedo"));
  aRedo->setShortcut(QKeySequence::Redo);
  // The menu names the step; the tool bar keeps its width.
  aUndo->setIconText(tr("Undo"));
  aRedo->setIconText(tr("Redo"));
  edit->addAction(aUndo);
  edit->addAction(aRedo);
  edit->addSeparator();
  QAction *aCut = addAction(edit, QStringLiteral("aCut"), tr("Cut"), [this] { copySelected(true); });
  QAction *aCopy = addAction(edit, QStringLiteral("aCopy"), tr("Copy"), [this] { copySelected(false); });
  QAction *aPaste = addAction(edit, QStringLiteral("aPaste"), tr("Paste"), [this] { paste(); });
  addAction(edit, QStringLiteral("aDelete"), tr("Delete"), [this] { m_view->DeleteSelected(); });
  edit->addSeparator();
  QAction *aEditClauses =
      addAction(edit, QStringLiteral("aEditClauses"), tr("Edit Clauses"), [this] { EditClausesClick(); });
  addAction(edit, QStringLiteral("aExtraData"), tr("Extra Data"), [this] { ExtraDataClick(); });
  SetClauseEditor(&ShowEditClauses);

  m_objectsMenu = m_menuBar->addMenu(tr("&Objects"));
  m_objectsMenu->setObjectName(QStringLiteral("mnuObjects"));
  QAction *aDuplicate = addAction(
      m_objectsMenu, QStringLiteral("aDuplicate"), tr("Duplicate"), [this] { m_view->DuplicateSelected(); },
      QKeySequence(tr("Ctrl+D")));
  QAction *aFront =
      addAction(m_objectsMenu, QStringLiteral("aBringToFront"), tr("Bring to Front"), [this] { restack(true); });
  QAction *aBack =
      addAction(m_objectsMenu, QStringLiteral("aSendToBack"), tr("Send to Back"), [this] { restack(false); });
  m_objectsMenu->addSeparator();
  // Shifting by a millimetre; the arrow keys on the page shift by 0.1 mm, with Shift by 1 mm.
  const std::tuple<const char *, QString, QPointF> shifts[] = {
      {"aShiftLeft", tr("Shift Left 1 mm"), QPointF(-1, 0)},
      {"aShiftRight", tr("Shift Right 1 mm"), QPointF(1, 0)},
      {"aShiftUp", tr("Shift Up 1 mm"), QPointF(0, -1)},
      {"aShiftDown", tr("Shift Down 1 mm"), QPointF(0, 1)},
  };
  // The captures copy the shift out of the local array, which is gone by the time the action is
  // triggered.
  for (const auto &[name, text, by] : shifts)
    addAction(m_objectsMenu, QString::fromLatin1(name), text, [this, by = by] { m_view->MoveSelection(by); });
  m_objectsMenu->addSeparator();
  // Several selected follow the first one chosen; one alone follows the object laid out before it.
  using Align = std::function<void(TWPFObject &, const TWPFObject &)>;
  // Each function changes its first object to match the second. The move functions keep the size:
  // an object at left 10, 30 wide, aligned to a left edge of 50 goes to 50 and stays 30 wide. The
  // Same Width and Same Height entries keep the left and top edges and change the size.
  const std::tuple<const char *, QString, Align> aligns[] = {
      {"aAlignLeft", tr("Align Left"), [](TWPFObject &o, const TWPFObject &to) { o.rect.moveLeft(to.rect.left()); }},
      {"aAlignRight", tr("Align Right"),
       [](TWPFObject &o, const TWPFObject &to) { o.rect.moveRight(to.rect.right()); }},
      {"aAlignTop", tr("Align Top"), [](TWPFObject &o, const TWPFObject &to) { o.rect.moveTop(to.rect.top()); }},
      {"aAlignBottom", tr("Align Bottom"),
       [](TWPFObject &o, const TWPFObject &to) { o.rect.moveBottom(to.rect.bottom()); }},
      {"aSameWidth", tr("Same Width"), [](TWPFObject &o, const TWPFObject &to) { o.rect.setWidth(to.rect.width()); }},
      {"aSameHeight", tr("Same Height"),
       [](TWPFObject &o, const TWPFObject &to) { o.rect.setHeight(to.rect.height()); }},
  };
  for (const auto &[name, text, align] : aligns) {
    QAction *a = addAction(m_objectsMenu, QString::fromLatin1(name), text,
                           [this, text = text, align = align] { alignSelection(align, text); });
    // A menu text may carry an ampersand for its shortcut letter, which a hint would show as a
    // character, so it is taken out.
    const QString hint = tr("%1: the selected objects as the first one chosen; one alone as the object before it")
                             .arg(QString(text).remove(QLatin1Char('&')));
    a->setToolTip(hint);
    a->setStatusTip(hint);
  }

  m_modeMenu = m_menuBar->addMenu(tr("&Mode"));
  m_modeMenu->setObjectName(QStringLiteral("mnuMode"));
  // An action group is exclusive by default, so ticking one tool clears the tick on the one
  // before.
  auto *tools = new QActionGroup(this);
  const std::pair<const char *, std::pair<QString, Tool>> toolActions[] = {
      {"aToolSelect", {tr("Select"), Tool::Select}},
      {"aToolText", {tr("Text Field"), Tool::Text}},
      {"aToolFormattedText", {tr("Formatted Text Field"), Tool::FormattedText}},
      {"aToolCheckMark", {tr("Check Mark"), Tool::CheckMark}},
      {"aToolLabel", {tr("Label"), Tool::Label}},
      {"aToolLine", {tr("Line"), Tool::Line}},
      {"aToolFrame", {tr("Frame"), Tool::Frame}},
  };
  auto *toolBar = new QToolBar(tr("Tools"), this);
  toolBar->setObjectName(QStringLiteral("tbTools"));
  for (const auto &[name, entry] : toolActions) {
    const Tool tool = entry.second;
    QAction *a = addAction(m_modeMenu, QString::fromLatin1(name), entry.first, [this, tool] { m_view->SetTool(tool); });
    a->setCheckable(true);
    a->setChecked(tool == Tool::Select);
    tools->addAction(a);
    toolBar->addAction(a);
  }

  QMenu *format = m_menuBar->addMenu(tr("F&ormat"));
  format->setObjectName(QStringLiteral("mnuFormat"));
  addAction(format, QStringLiteral("aFirstPage"), tr("First Page"), [this] { m_view->SetPage(0); });
  addAction(
      format, QStringLiteral("aPriorPage"), tr("Previous Page"), [this] { m_view->SetPage(m_view->Page() - 1); },
      QKeySequence(Qt::Key_PageUp));
  addAction(
      format, QStringLiteral("aNextPage"), tr("Next Page"), [this] { m_view->SetPage(m_view->Page() + 1); },
      QKeySequence(Qt::Key_PageDown));
  addAction(format, QStringLiteral("aLastPage"), tr("Last Page"),
            [this] { m_view->SetPage(int(m_form.pages.size()) - 1); });
  format->addSeparator();
  // These three flip each object's own flag, so a mixed selection stays mixed: one bold and one
  // plain object come out plain and bold. The border sides below instead follow the button's new
  // state.
  QAction *aBold = addAction(format, QStringLiteral("aBold"), tr("Bold"), [this] {
    applyToSelected([](TWPFObject &o) { o.font.bold = !o.font.bold; }, tr("Bold"));
  });
  QAction *aItalic = addAction(format, QStringLiteral("aItalic"), tr("Italic"), [this] {
    applyToSelected([](TWPFObject &o) { o.font.italic = !o.font.italic; }, tr("Italic"));
  });
  QAction *aUnderline = addAction(format, QStringLiteral("aUnderline"), tr("Underline"), [this] {
    applyToSelected([](TWPFObject &o) { o.font.underline = !o.font.underline; }, tr("Underline"));
  });
  // hAlign holds 0 for left, 1 for centre and 2 for right, as these three actions store it.
  QAction *aLeft = addAction(format, QStringLiteral("aAlignTextLeft"), tr("Align Text Left"),
                             [this] { applyToSelected([](TWPFObject &o) { o.hAlign = 0; }, tr("Alignment")); });
  QAction *aCentre = addAction(format, QStringLiteral("aAlignTextCentre"), tr("Centre Text"),
                               [this] { applyToSelected([](TWPFObject &o) { o.hAlign = 1; }, tr("Alignment")); });
  QAction *aRight = addAction(format, QStringLiteral("aAlignTextRight"), tr("Align Text Right"),
                              [this] { applyToSelected([](TWPFObject &o) { o.hAlign = 2; }, tr("Alignment")); });
  format->addSeparator();
  QAction *aThin = addAction(format, QStringLiteral("aLineThin"), tr("Thin Line (0.3 mm)"),
                             [this] { applyToSelected([](TWPFObject &o) { o.lineWidth = 0.3; }, tr("Line Width")); });
  QAction *aThick = addAction(format, QStringLiteral("aLineThick"), tr("Thick Line (0.6 mm)"),
                              [this] { applyToSelected([](TWPFObject &o) { o.lineWidth = 0.6; }, tr("Line Width")); });
  format->addSeparator();
  // Has to come before m_designBars is filled below, which looks up the "tbBorder" bar made in
  // there.
  buildBorderActions(format);
  format->addSeparator();
  QAction *aBackground = addAction(format, QStringLiteral("aLoadBackground"), tr("Load Background Scan..."),
                                   [this] { setPageBackground(); });
  QAction *aClearBackground = addAction(format, QStringLiteral("aClearBackground"), tr("Clear Background Scan"),
                                        [this] { clearPageBackground(); });
  addAction(format, QStringLiteral("aAddPage"), tr("Add Page"), [this] { addPage(); });
  addAction(format, QStringLiteral("aDeletePage"), tr("Delete Page"), [this] { deletePage(); });
  addAction(format, QStringLiteral("aPageCaption"), tr("Page Caption..."), [this] { renamePage(); });
  format->addSeparator();
  addAction(format, QStringLiteral("aPageOffset"), tr("Page Offset"), [this] { PageOffsetClick(); });

  QMenu *view = m_menuBar->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("mnuView"));
  // SetCompletionMode() ends by setting this same tick. That does not loop, because setChecked()
  // does not emit triggered().
  QAction *aCompletion = addAction(view, QStringLiteral("aCompletionMode"), tr("Form Completion Mode"), [this] {
    SetCompletionMode(Action(QStringLiteral("aCompletionMode"))->isChecked());
  });
  aCompletion->setCheckable(true);
  QAction *aRulers = addAction(view, QStringLiteral("aRulers"), tr("Rulers"), [this] {
    const bool on = Action(QStringLiteral("aRulers"))->isChecked();
    m_rulerTop->setVisible(on);
    m_rulerLeft->setVisible(on);
  });
  aRulers->setCheckable(true);
  aRulers->setChecked(true);
  QAction *aGrid = addAction(view, QStringLiteral("aGrid"), tr("Grid"),
                             [this] { m_view->SetGrid(Action(QStringLiteral("aGrid"))->isChecked()); });
  aGrid->setCheckable(true);
  QAction *aFrames = addAction(view, QStringLiteral("aFrames"), tr("Object Frames"),
                               [this] { m_view->SetFrames(Action(QStringLiteral("aFrames"))->isChecked()); });
  aFrames->setCheckable(true);
  aFrames->setChecked(true);
  view->addSeparator();
  // Zooming multiplies and divides by the same 1.25, so one step in and one out gives 1, 1.25 and
  // 1 again, as long as SetZoom() takes the values as given.
  addAction(
      view, QStringLiteral("aZoomIn"), tr("Zoom In"), [this] { m_view->SetZoom(m_view->Zoom() * 1.25); },
      QKeySequence::ZoomIn);
  addAction(
      view, QStringLiteral("aZoomOut"), tr("Zoom Out"), [this] { m_view->SetZoom(m_view->Zoom() / 1.25); },
      QKeySequence::ZoomOut);
  addAction(view, QStringLiteral("aZoom100"), tr("Actual Size"), [this] { m_view->SetZoom(1); });
  addAction(view, QStringLiteral("aZoomWidth"), tr("Page Width"), [this] { m_view->ZoomToWidth(); });

  m_loadMenu = m_menuBar->addMenu(tr("&Load"));
  m_loadMenu->setObjectName(QStringLiteral("mnuLoad"));
  const std::pair<const char *, QString> solicitors[] = {{"miVendorSolicitor", tr("Vendor's Solicitor")},
                                                         {"miPurchaserSolicitor", tr("Purchaser's Solicitor")},
                                                         {"miLessorSolicitor", tr("Lessor's Solicitor")}};
  // Tags run from 1 to 3 and pick the entry one lower. The order must match the block names in
  // LoadSolicitorClick(), or the details would go into another party's block.
  for (int tag = 1; tag <= 3; ++tag)
    addAction(m_loadMenu, QString::fromLatin1(solicitors[tag - 1].first), solicitors[tag - 1].second,
              [this, tag] { LoadSolicitorClick(tag); });

  // The bars hold the same QAction objects as the menus, so enabling, ticking or renaming an
  // action shows in both places.
  auto *fileBar = new QToolBar(tr("File"), this);
  fileBar->setObjectName(QStringLiteral("tbFile"));
  fileBar->addActions({aNew, aOpen, aSave, aPrint, aEditClauses});
  auto *textBar = new QToolBar(tr("Text"), this);
  textBar->setObjectName(QStringLiteral("tbText"));
  textBar->addActions({aBold, aItalic, aUnderline, aLeft, aCentre, aRight});
  auto *clipboardBar = new QToolBar(tr("Clipboard"), this);
  clipboardBar->setObjectName(QStringLiteral("tbClipboard"));
  clipboardBar->addActions({aUndo, aRedo, aCut, aCopy, aPaste});
  auto *transformBar = new QToolBar(tr("Transform"), this);
  transformBar->setObjectName(QStringLiteral("tbTransform"));
  transformBar->addActions({aDuplicate, aFront, aBack});
  auto *lineBar = new QToolBar(tr("Line"), this);
  lineBar->setObjectName(QStringLiteral("tbLine"));
  lineBar->addActions({aThin, aThick});
  auto *backgroundBar = new QToolBar(tr("Background"), this);
  backgroundBar->setObjectName(QStringLiteral("tbBackground"));
  backgroundBar->addActions({aBackground, aClearBackground});
  // These are the bars adjustToMode() hides while a form is being filled in. The File and Text
  // bars are left out and stay visible; Undo and Redo go with the clipboard bar but remain in the
  // Edit menu.
  m_designBars = {toolBar,      backgroundBar, lineBar, findChild<QToolBar *>(QStringLiteral("tbBorder")),
                  transformBar, clipboardBar};
  for (QToolBar *bar : findChildren<QToolBar *>())
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

// Builds the border menu and its tool bar, then connects them both ways: a choice made here
// changes the selected objects, and a new selection or a change on the page updates the buttons
// and the two boxes.
void TfContract::buildBorderActions(QMenu *format) {
  QMenu *menu = format->addMenu(tr("Border"));
  menu->setObjectName(QStringLiteral("mnuBorder"));
  auto *bar = new QToolBar(tr("Border"), this);
  bar->setObjectName(QStringLiteral("tbBorder"));
  bar->addWidget(new QLabel(tr("Border:"), bar));
  // Each side is a separate bit of TWPFObject::borders, so the sides combine freely.
  const std::tuple<const char *, QString, QString, int> sides[] = {
      {"aBorderLeft", tr("Left Border"), tr("Left"), BorderLeft},
      {"aBorderTop", tr("Top Border"), tr("Top"), BorderTop},
      {"aBorderRight", tr("Right Border"), tr("Right"), BorderRight},
      {"aBorderBottom", tr("Bottom Border"), tr("Bottom"), BorderBottom},
  };
  for (const auto &[name, text, shortText, side] : sides) {
    // The slot is empty because the work is done in the connection below, which needs the checked
    // flag that addAction() drops.
    QAction *a = addAction(menu, QString::fromLatin1(name), text, [] {});
    a->setIconText(shortText);
    a->setCheckable(true);
    // Each side goes on or off on every selected object together.
    connect(a, &QAction::triggered, this, [this, side = side](bool on) {
      // Switching on adds the side's bit and switching off masks it out, leaving the other sides
      // alone: left and top with top switched off leaves left.
      applyToSelected([side, on](TWPFObject &o) { o.borders = on ? (o.borders | side) : (o.borders & ~side); },
                      tr("Border"));
    });
    bar->addAction(a);
  }
  menu->addSeparator();
  QAction *all = addAction(menu, QStringLiteral("aBorderAll"), tr("All Borders"),
                           [this] { applyToSelected([](TWPFObject &o) { o.borders = BorderAll; }, tr("Border")); });
  QAction *none = addAction(menu, QStringLiteral("aBorderNone"), tr("No Border"),
                            [this] { applyToSelected([](TWPFObject &o) { o.borders = BorderNone; }, tr("Border")); });
  all->setIconText(tr("All"));
  none->setIconText(tr("None"));
  bar->addAction(all);
  bar->addAction(none);
  bar->addSeparator();
  // Widths in millimetres, as the rulers measure.
  auto *width = new QComboBox(bar);
  width->setObjectName(QStringLiteral("cbBorderWidth"));
  width->setToolTip(tr("Border width"));
  // The item text is written for the user's locale, while the plain number goes in as item data,
  // which the lookups and the handler below read.
  for (double mm : {0.1, 0.2, 0.3, 0.5, 0.75, 1.0, 1.5, 2.0})
    width->addItem(tr("%L1 mm").arg(mm), mm);
  // Starts on the border width of a newly made object; findData() would give -1, an empty box, for
  // a width not in the list.
  width->setCurrentIndex(width->findData(TWPFObject().borderWidth));
  // activated() comes only from the user's own choice, not from setCurrentIndex(), so showing
  // another object's width does not change that object.
  connect(width, &QComboBox::activated, this, [this, width](int index) {
    const double mm = width->itemData(index).toDouble();
    applyToSelected([mm](TWPFObject &o) { o.borderWidth = mm; }, tr("Border Width"));
  });
  bar->addWidget(width);
  auto *colour = new QComboBox(bar);
  colour->setObjectName(QStringLiteral("cbBorderColour"));
  colour->setToolTip(tr("Border colour"));
  const std::pair<QString, QColor> colours[] = {
      {tr("Black"), QColor(0, 0, 0)},       {tr("Dark Grey"), QColor(64, 64, 64)}, {tr("Grey"), QColor(128, 128, 128)},
      {tr("Dark Blue"), QColor(0, 0, 128)}, {tr("Blue"), QColor(0, 0, 255)},       {tr("Red"), QColor(192, 0, 0)},
      {tr("Green"), QColor(0, 128, 0)},
  };
  for (const auto &[name, value] : colours) {
    QPixmap swatch(12, 12);
    swatch.fill(value);
    colour->addItem(QIcon(swatch), name, value);
  }
  connect(colour, &QComboBox::activated, this, [this, colour](int index) {
    const QColor value = colour->itemData(index).value<QColor>();
    applyToSelected([value](TWPFObject &o) { o.borderColor = value; }, tr("Border Colour"));
  });
  bar->addWidget(colour);
  // The bar shows the selected object's border.
  const auto show = [this, width, colour] {
    const TWPFObject *o = m_view->SelectedObject();
    // With nothing selected the bar shows the border settings of a newly made object.
    const TWPFObject blank;
    const TWPFObject &shown = o ? *o : blank;
    // setChecked() emits no triggered(), so setting the ticks here does not run the handlers that
    // would alter the object.
    for (const auto &[name, side] : {std::pair("aBorderLeft", BorderLeft), std::pair("aBorderTop", BorderTop),
                                     std::pair("aBorderRight", BorderRight), std::pair("aBorderBottom", BorderBottom)})
      Action(QString::fromLatin1(name))->setChecked(shown.borders & side);
    // The boxes stay silent until this function ends, so adding an entry or moving the index sends
    // no signal as if the user had chosen.
    const QSignalBlocker blockWidth(width), blockColour(colour);
    int w = width->findData(shown.borderWidth);
    if (w < 0) {
      // A width typed into the file by hand is shown as it is.
      width->addItem(tr("%L1 mm").arg(shown.borderWidth), shown.borderWidth);
      w = width->count() - 1;
    }
    width->setCurrentIndex(w);
    int c = colour->findData(shown.borderColor);
    // A colour outside the list is added under its hexadecimal name. The entry stays, so the next
    // object of that colour finds it.
    if (c < 0) {
      QPixmap swatch(12, 12);
      swatch.fill(shown.borderColor);
      colour->addItem(QIcon(swatch), shown.borderColor.name(), shown.borderColor);
      c = colour->count() - 1;
    }
    colour->setCurrentIndex(c);
  };
  // Both signals are needed: a border command changes the selected object without changing which
  // object is selected.
  connect(m_view, &TContractPageView::selectionChanged, this, show);
  connect(m_view, &TContractPageView::changed, this, show);
}

// Reads the mode back from the view and brings menus, bars, inspector and ticks into line with it,
// so the view has to be switched first, as SetCompletionMode() does.
void TfContract::adjustToMode() {
  const bool completion = m_view->CompletionMode();
  for (QToolBar *bar : m_designBars)
    bar->setVisible(!completion);
  // The inspector's parent is the scroll area's viewport and the next one up is the scroll area
  // itself. Hiding that removes the whole pane and leaves its width to the page.
  m_inspector->parentWidget()->parentWidget()->setVisible(!completion);
  // A menu's entry in the menu bar is its menuAction(), so that is what gets hidden.
  m_objectsMenu->menuAction()->setVisible(!completion);
  m_modeMenu->menuAction()->setVisible(!completion);
  // Every name here must belong to an action made in buildMenus(), since the pointer is used
  // unchecked. The text and line tools are not listed: applyToSelected() decides about those for
  // the object selected.
  for (const char *name : {"aCut", "aCopy", "aPaste", "aDelete", "aLoadBackground", "aClearBackground", "aAddPage",
                           "aDeletePage", "aPageCaption"})
    Action(QString::fromLatin1(name))->setEnabled(!completion);
  // Borders belong to the layout, not to filling it in.
  findChild<QMenu *>(QStringLiteral("mnuBorder"))->setEnabled(!completion);
  Action(QStringLiteral("aCompletionMode"))->setChecked(completion);
  // The page fills the width the inspector leaves, once the layout has settled.
  if (isVisible())
    QTimer::singleShot(0, m_view, [view = m_view] { view->ZoomToWidth(); });
  // Only moves the tick to Select; setChecked() does not emit triggered(), so SetTool() is not
  // called from here.
  if (completion)
    Action(QStringLiteral("aToolSelect"))->setChecked(true);
  updateStatus();
}

void TfContract::SetCompletionMode(bool on) {
  m_view->SetCompletionMode(on);
  adjustToMode();
}

void TfContract::updateStatus() {
  QString text;
  if (m_form.pages.isEmpty()) {
    text = tr("No contract open");
  } else {
    // LoadFile() puts in a new form and comes through here before it calls SetPage(0), so the
    // view's page may lie past the end. An index of 7 against three pages reads page index 2.
    const TWPFPage &page = m_form.pages.at(std::clamp(m_view->Page(), 0, int(m_form.pages.size()) - 1));
    text = tr("Page %1 of %2").arg(m_view->Page() + 1).arg(m_form.pages.size());
    if (!page.caption.isEmpty())
      text += QStringLiteral(": ") + page.caption;
    text += QStringLiteral("   ") + (m_view->CompletionMode() ? tr("Form completion") : tr("Design"));
    if (const TWPFObject *o = m_view->SelectedObject(); o && !o->dataName.isEmpty())
      text += QStringLiteral("   ") + o->dataName;
    if (m_modified)
      text += QStringLiteral("   ") + tr("Changed");
  }
  m_pageLabel->setText(text);
}

// The start-up below runs on the first show only; a later one, such as after the window was
// minimised, returns early.
void TfContract::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (m_shownOnce)
    return;
  m_shownOnce = true;
  m_view->ZoomToWidth();
  // "New" runs once the window is up; with nothing chosen and nothing open the window closes.
  QTimer::singleShot(0, this, [this] {
    // Only a successful LoadFile() sets this flag again. While it stays false, mayClose() lets the
    // window go without asking. The closing call is queued, so it runs after this function has
    // returned.
    m_contractLoaded = false;
    if (!NewClick() && !m_contractLoaded)
      QMetaObject::invokeMethod(this, &TfContract::reject, Qt::QueuedConnection);
  });
}

// Lets the user pick a template or a saved contract and opens it. Returns false when nothing was
// picked, the file could not be loaded, or the user kept the contract already open.
bool TfContract::NewClick() {
  bool edit = m_editAllowed;
  bool isTemplate = true;
  // Made beforehand so the chooser has a folder to list on a first run; mkpath() also succeeds
  // when the folder is already there.
  QDir().mkpath(GetSavedContractsDir());
  const QString file = SelectTemplate(TemplatesDir(), GetSavedContractsDir(), edit, isTemplate);
  if (file.isEmpty())
    return false;
  // Where editing is not allowed, the chooser's answer is overruled.
  if (!m_editAllowed)
    edit = false;
  // Only a template opens for design. A saved contract opens for filling in, whatever was chosen.
  return LoadFile(file, isTemplate, edit && isTemplate);
}

bool TfContract::LoadFile(const QString &fileName, bool isTemplate, bool edit) {
  // The file is read into a separate form, so a failed load, or Cancel at the save question,
  // leaves the open contract, its undo steps and its file name as they were.
  TWPForm loaded;
  const ContractFileResult result = LoadContractForm(fileName, loaded);
  if (!result) {
    messageDlg(result.message, MsgType::Error, Ok, windowTitle());
    return false;
  }
  // The open contract's changes are offered for saving once the new file is known to be good.
  if (!mayClose())
    return false;
  // Steps recorded for the old contract must not be applied to the new one, so they go before the
  // form is replaced.
  m_undo.clear();
  m_form = std::move(loaded);
  m_view->SetForm(&m_form);
  // A template filled for a contract is saved as a new contract; a saved contract and a template
  // opened for design are saved where they came from.
  m_fileName = isTemplate && !edit ? QString() : fileName;
  m_contractLoaded = true;
  m_modified = false;
  SetCompletionMode(!edit);
  m_view->SetPage(0);
  readOffsets();
  // Called with form, file name, mode, page and offsets all in place. The Refresh() after it draws
  // whatever it wrote into the form.
  AfterLoad(isTemplate, edit);
  m_view->Refresh();
  updateStatus();
  return true;
}

// Does nothing here. LoadFile() passes on its own isTemplate and edit once the new form is in
// place.
void TfContract::AfterLoad(bool, bool) {}

// Does nothing here. LoadSolicitorClick() passes the name of the block and the link picked, then
// redraws the page and marks the contract as changed.
void TfContract::LoadSolicitorBlock(const QString &, const QString &) {}

// The offsets are stored under a settings name worked out from the form, so this runs after each
// load and again when the extra data changes. PageOffsetClick() writes under the same
// m_settingsName.
void TfContract::readOffsets() {
  QString warning;
  m_settingsName = ContractSettingsName(m_form, &warning);
  if (!warning.isEmpty())
    messageDlg(warning, MsgType::Warning, Ok, windowTitle());
  m_offsets = ReadContractOffsets(ContractOffsetsFile(TemplatesDir(), m_settingsName));
}

bool TfContract::OpenClick() {
  // Goes in as the folder to start from and comes back as the file chosen.
  QString file = GetSavedContractsDir();
  if (!openFileName(tr("Open"), ContractBaseForm_::kFilter, file) || file.isEmpty())
    return false;
  // The current mode carries over to the file opened, and with no form open it is completion mode.
  // Passing false for isTemplate makes Save write back to this same file.
  const bool completion = m_form.pages.isEmpty() || m_view->CompletionMode();
  return LoadFile(file, false, !completion);
}

// Returns false when nothing is open, when naming the file is cancelled and when writing fails.
// mayClose() passes that on, so a contract that was not saved is not dropped.
bool TfContract::SaveClick() {
  if (m_form.pages.isEmpty())
    return false;
  if (m_fileName.isEmpty())
    return SaveAsClick();
  // Text still being typed on the page is put into the form first, or it would be missing from the
  // file.
  m_view->CommitTextEdit();
  const ContractFileResult result = SaveContractForm(m_form, m_fileName);
  if (!result) {
    messageDlg(result.message, MsgType::Error, Ok, windowTitle());
    return false;
  }
  // The undo stack's clean mark and m_modified are reset separately, because some changes, such as
  // new extra data, set m_modified without being recorded as an undo step.
  m_undo.setClean();
  SetModified(false);
  return true;
}

bool TfContract::SaveAsClick() {
  if (m_form.pages.isEmpty())
    return false;
  QDir().mkpath(GetSavedContractsDir());
  // A contract that has never been saved is offered as "untitled.wpf" in the saved contracts
  // folder, any other under its present name.
  QString file = m_fileName.isEmpty() ? GetSavedContractsDir() + QStringLiteral("untitled.wpf") : m_fileName;
  if (!saveFileName(tr("Save"), ContractBaseForm_::kFilter, file) || file.trimmed().isEmpty())
    return false;
  // A contract is always a ".wpf": "Smith.2024" is saved as "Smith.2024.wpf".
  if (!completeSaveName(file, QStringLiteral(".wpf"), windowTitle(), SaveNameCompletion::UnlessItEndsSo))
    return false;
  // SaveClick() writes to m_fileName, so the new name is set first and taken back if writing
  // fails; later saves then still go to the old file. As the name is no longer empty, SaveClick()
  // does not come back here.
  const QString previous = m_fileName;
  m_fileName = file;
  if (!SaveClick()) {
    m_fileName = previous;
    return false;
  }
  return true;
}

void TfContract::PrintClick() {
  m_view->CommitTextEdit();
  // Pages are counted from 1 here, and 0 means the question was cancelled.
  const int page = ShowContractPrintPage();
  if (page == 0)
    return;
  // Covers an empty window too: with no pages, even page 1 is greater than the size of 0.
  if (page < 1 || page > m_form.pages.size()) {
    messageDlg(tr("Unknown Page!"), MsgType::Warning, Ok, windowTitle());
    return;
  }
  QString error;
  if (PrintContractPage(m_form, page, *m_printer, m_offsets.x, m_offsets.y, &error))
    return;
  // The printer chosen (or the system's default) cannot print: another one, or a PDF file, is chosen
  // in Printer Setup and the page printed there.
  messageDlg(error + QLatin1Char('\n') + tr("Choose the printer in Printer Setup."), MsgType::Error, Ok, windowTitle());
  // A printer that failed to start stays failed: the choice starts from a new one.
  m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // One more try, made only if the setup dialog was accepted. It prints on the new m_printer that
  // the dialog has just set up, and a second failure is reported and ends the attempt.
  if (PrinterSetupClick() && !PrintContractPage(m_form, page, *m_printer, m_offsets.x, m_offsets.y, &error))
    messageDlg(error, MsgType::Error, Ok, windowTitle());
}

// Works on m_printer itself, so the choice holds for later pages as well. The page range is
// switched off because PrintClick() asks for the page on its own.
bool TfContract::PrinterSetupClick() {
  QPrintDialog dialog(m_printer.get(), this);
  dialog.setWindowTitle(tr("Printer Setup"));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  return dialog.exec() == QDialog::Accepted;
}

void TfContract::CreateReportClick() {
  m_view->CommitTextEdit();
  if (m_form.pages.isEmpty())
    return;
  QDialog preview(this);
  preview.setObjectName(QStringLiteral("fContractPreview"));
  preview.setWindowTitle(tr("Contract Preview"));
  auto *layout = new QVBoxLayout(&preview);
  auto *scroll = new QScrollArea(&preview);
  auto *pages = new QWidget(scroll);
  auto *column = new QVBoxLayout(pages);
  // The screen's own resolution gives the preview roughly its paper size: at 96 dots per inch, 210
  // mm come to 210 / 25.4 * 96, about 794 pixels.
  const double dpi = logicalDpiX();
  for (const TWPFPage &page : std::as_const(m_form.pages)) {
    auto *label = new QLabel(pages);
    // Drawn with the same printing options and offsets as the PDF, so a shifted page looks shifted
    // here too.
    label->setPixmap(QPixmap::fromImage(
        RenderContractPageImage(page, dpi, ContractRenderOptions::forPrinting(m_offsets.x, m_offsets.y))));
    label->setFrameShape(QFrame::Box);
    column->addWidget(label, 0, Qt::AlignHCenter);
  }
  scroll->setWidget(pages);
  scroll->setBackgroundRole(QPalette::Dark);
  layout->addWidget(scroll);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &preview);
  // The Close button has the reject role, so this one connection is enough to end the preview.
  connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
  layout->addWidget(buttons);
  preview.resize(900, 900);
  preview.exec();
}

// Writes the contract to a PDF file with the printing offsets applied; m_printer is not used.
// Returns false when nothing is open, the name is refused or cancelled, or writing fails.
bool TfContract::CreateAndPrintReportClick() {
  m_view->CommitTextEdit();
  if (m_form.pages.isEmpty())
    return false;
  // completeBaseName() removes only the last suffix, so "Smith.2024.wpf" is offered as
  // "Smith.2024.pdf".
  QString base = m_fileName.isEmpty() ? QStringLiteral("untitled") : QFileInfo(m_fileName).completeBaseName();
  QString file = GetSavedContractsDir() + base + QStringLiteral(".pdf");
  if (!saveFileName(tr("Create and print report"), QStringLiteral("PDF Files|*.pdf"), file) || file.trimmed().isEmpty())
    return false;
  if (!completeSaveName(file, QStringLiteral(".pdf"), windowTitle(), SaveNameCompletion::UnlessItEndsSo))
    return false;
  QString error;
  if (!WriteContractPdf(m_form, file, {}, &error, ContractRenderOptions::forPrinting(m_offsets.x, m_offsets.y))) {
    messageDlg(error, MsgType::Error, Ok, windowTitle());
    return false;
  }
  return true;
}

void TfContract::EditClausesClick() {
  if (!m_clauseEditor)
    return;
  // The clauses live in one object found by the fixed name "Clauses"; a template without it has
  // nothing to edit.
  TWPFObject *clauses = m_form.FindObject(QStringLiteral("Clauses"));
  if (!clauses) {
    messageDlg(tr("Clauses not found in Form"), MsgType::Information, Ok, windowTitle());
    return;
  }
  // The editor gets a copy. Cancelling, or accepting without a change, leaves the form alone and
  // does not mark it as changed.
  QString rtf = clauses->formattedText;
  if (m_clauseEditor(rtf, ClausesDir()) && rtf != clauses->formattedText) {
    // Written straight into the form rather than through one of the view's change methods, so the
    // redraw and the changed mark follow by hand.
    m_form.SetFormattedTextOf(QStringLiteral("Clauses"), rtf);
    m_view->Refresh();
    SetModified(true);
  }
}

void TfContract::ExtraDataClick() {
  QString options = m_form.options;
  if (!ShowExtraFromData(options) || options == m_form.options)
    return;
  // Stored before readOffsets() runs, since that works out the settings name from the form.
  m_form.options = options;
  SetModified(true);
  readOffsets();
}

void TfContract::PageOffsetClick() {
  const QString file = ContractOffsetsFile(TemplatesDir(), m_settingsName);
  // Read from the file again rather than taken from m_offsets, so the dialog starts from what is
  // stored at that moment.
  ContractOffsets offsets = ReadContractOffsets(file);
  if (!ShowPageOffset(offsets.x, offsets.y))
    return;
  QString error;
  QDir().mkpath(TemplatesDir());
  if (!WriteContractOffsets(file, offsets, &error)) {
    messageDlg(error, MsgType::Error, Ok, windowTitle());
    return;
  }
  // Taken over only after the file was written, so a failed write leaves printing as it was. The
  // offsets have a file of their own, so the contract is not marked as changed.
  m_offsets = offsets;
}

void TfContract::LoadSolicitorClick(int tag) {
  static const char *const blocks[] = {"VendorSol", "PurchaserSol", "LessorSol"};
  // Checked before the table is indexed: tag 1 reads blocks[0], "VendorSol", and tag 3 reads
  // blocks[2].
  if (tag < 1 || tag > 3 || m_form.pages.isEmpty())
    return;
  const QString link = PickSolicitor ? PickSolicitor() : QString();
  if (link.isEmpty())
    return;
  // Finished before the block is filled, so text still open in the editor cannot overwrite the
  // loaded details afterwards.
  m_view->CommitTextEdit();
  LoadSolicitorBlock(QString::fromLatin1(blocks[tag - 1]), link);
  m_view->Refresh();
  SetModified(true);
}

// Tells whether the open contract may be given up, asking about unsaved changes first. LoadFile(),
// closeEvent() and reject() all go through here and stop when it returns false.
bool TfContract::mayClose() {
  // Has to come before the test below, because finishing the edit can itself mark the contract as
  // changed.
  m_view->CommitTextEdit();
  if (!m_contractLoaded || !m_modified)
    return true;
  // Yes counts only if the save succeeds, so cancelling the file name or failing to write keeps
  // the contract open. Any answer other than Yes or No does the same.
  switch (messageDlg(tr("Save Changes"), MsgType::Confirmation, YesNoCancel, windowTitle())) {
  case Yes: return SaveClick();
  case No: return true;
  default: return false;
  }
}

void TfContract::closeEvent(QCloseEvent *event) {
  if (!m_closing && !mayClose()) {
    event->ignore();
    return;
  }
  // QDialog closes through reject(), which must not ask again.
  m_closing = true;
  QDialog::closeEvent(event);
  // Cleared again, because the window object may be shown once more and must then ask as usual.
  m_closing = false;
}

// Escape and the queued call from showEvent() arrive here without a close event, so the question
// is asked here too. m_closing keeps it from being asked twice when closeEvent() was first.
void TfContract::reject() {
  if (!m_closing && !mayClose())
    return;
  m_closing = true;
  QDialog::reject();
  m_closing = false;
}

// Passes one change to the view for the whole selection, with the text naming the step. While a
// form is being filled in, it goes ahead only if the main selected object is an input; in design
// any object will do.
void TfContract::applyToSelected(const std::function<void(TWPFObject &)> &change, const QString &what) {
  const TWPFObject *o = m_view->SelectedObject();
  if (!o || (m_view->CompletionMode() && !o->input))
    return;
  m_view->ChangeSelection(change, what);
}

// Works on a copy of the page's objects and hands the whole list over once, so aligning several
// objects is a single change.
void TfContract::alignSelection(const std::function<void(TWPFObject &, const TWPFObject &)> &align,
                                const QString &what) {
  TWPFPage *page = m_view->CurrentPage();
  const QList<int> selection = m_view->Selection();
  if (!page || selection.isEmpty() || m_view->CompletionMode())
    return;
  QList<TWPFObject> objects = page->objects;
  if (selection.size() == 1) {
    const int i = selection.first();
    // The first object on the page has none before it to follow. An object at index 4, selected
    // alone, follows the one at index 3.
    if (i == 0)
      return;
    align(objects[i], objects.at(i - 1));
  } else {
    // With the selection 5, 2, 3 the objects 2 and 3 follow 5, which stays put. The copy keeps the
    // model's values independent of the list being edited.
    const TWPFObject first = objects.at(selection.first());
    for (int i : selection.mid(1))
      align(objects[i], first);
  }
  m_view->ChangeObjects(objects, what);
}

void TfContract::restack(bool toFront) {
  TWPFPage *page = m_view->CurrentPage();
  if (!page || m_view->Selection().isEmpty() || m_view->CompletionMode())
    return;
  // The selected objects keep their order among themselves, above or below all the others.
  QList<TWPFObject> chosen, rest;
  // Splits the page into selected and other objects, each group in its present order.
  for (int i = 0; i < page->objects.size(); ++i)
    (m_view->IsSelected(i) ? chosen : rest) << page->objects.at(i);
  // Where the selected group begins in the new list: behind all the others when brought to the
  // front, at 0 when sent to the back.
  const int start = toFront ? int(rest.size()) : 0;
  QList<int> newIndexes;
  // An object's new index is the start plus the number of selected objects that were before it.
  // With A B C D, B and D selected and brought to the front, the list becomes A C B D: the start
  // is 2, B has none before it and gets 2, D has one and gets 3.
  for (int i : m_view->Selection()) {
    int before = 0;
    for (int j = 0; j < i; ++j)
      before += m_view->IsSelected(j);
    newIndexes << start + before;
  }
  // The same count for the main selected object, so it is still the main one after the move.
  const int current = start + [&] {
    int before = 0;
    for (int j = 0; j < m_view->Selected(); ++j)
      before += m_view->IsSelected(j);
    return before;
  }();
  // The list is changed first, since the indexes passed on next are places in the new order.
  m_view->ChangeObjects(toFront ? rest + chosen : chosen + rest, toFront ? tr("Bring to Front") : tr("Send to Back"));
  m_view->SetSelection(newIndexes, current);
}

void TfContract::setPageBackground() {
  TWPFPage *page = m_view->CurrentPage();
  if (!page)
    return;
  QString file = GetContractDir();
  if (!openFileName(tr("Load Background Scan"), QStringLiteral("Scans|*.png *.jpg *.jpeg *.bmp *.tif *.tiff"), file) ||
      file.isEmpty())
    return;
  QFile in(file);
  // Tested on the file's size before anything is read, so an oversized file is never loaded into
  // memory.
  if (in.size() > ContractBaseForm_::kMaxScanBytes) {
    messageDlg(tr("%1 is too large for a scan (at most 32 MB).").arg(ContractBaseForm_::nativePath(file)),
               MsgType::Error, Ok, windowTitle());
    return;
  }
  if (!in.open(QIODevice::ReadOnly)) {
    messageDlg(tr("Could not read %1:\n%2").arg(ContractBaseForm_::nativePath(file), in.errorString()), MsgType::Error,
               Ok, windowTitle());
    return;
  }
  const QByteArray bytes = in.readAll();
  // The picture is decoded only to see that it can be. The file's own bytes are what gets stored,
  // so the scan is not compressed again.
  if (QImage::fromData(bytes).isNull()) {
    messageDlg(tr("%1 is not a picture this program can read.").arg(ContractBaseForm_::nativePath(file)),
               MsgType::Error, Ok, windowTitle());
    return;
  }
  // Page changes are made on a copy of the list and handed to ChangePages() with a text for the
  // step, here and in the page methods below, rather than written into m_form directly.
  QList<TWPFPage> pages = m_form.pages;
  pages[m_view->Page()].background = bytes;
  m_view->ChangePages(pages, m_view->Page(), tr("Background Scan"));
}

void TfContract::clearPageBackground() {
  TWPFPage *page = m_view->CurrentPage();
  // A page without a scan is left alone, so no step that changes nothing is recorded.
  if (!page || page->background.isEmpty())
    return;
  QList<TWPFPage> pages = m_form.pages;
  pages[m_view->Page()].background.clear();
  m_view->ChangePages(pages, m_view->Page(), tr("Clear Background Scan"));
}

void TfContract::addPage() {
  if (!m_contractLoaded)
    return;
  TWPFPage page;
  // A new page takes the size of the page on view; without one it keeps the default size of
  // TWPFPage.
  if (const TWPFPage *current = m_view->CurrentPage())
    page.size = current->size;
  // The caption counts from 1 and the index passed on from 0: added to three pages, the new one is
  // called "Page 4" and has index 3.
  page.caption = tr("Page %1").arg(m_form.pages.size() + 1);
  QList<TWPFPage> pages = m_form.pages;
  pages << page;
  m_view->ChangePages(pages, int(pages.size()) - 1, tr("Add Page"));
}

void TfContract::deletePage() {
  // The last remaining page cannot be deleted, since a form without pages is treated as no
  // contract open throughout this class.
  if (m_form.pages.size() < 2)
    return;
  const int index = m_view->Page();
  if (messageDlg(tr("Delete page %1 and every object on it?").arg(index + 1), MsgType::Confirmation, YesNo,
                 windowTitle()) != Yes)
    return;
  QList<TWPFPage> pages = m_form.pages;
  pages.removeAt(index);
  // Stays at the same index where possible. Deleting the last of three pages gives min(2, 1) = 1,
  // the new last page; deleting the first keeps 0, which is then the former second page.
  m_view->ChangePages(pages, std::min(index, int(pages.size()) - 1), tr("Delete Page"));
}

void TfContract::renamePage() {
  TWPFPage *page = m_view->CurrentPage();
  if (!page)
    return;
  QString caption = page->caption;
  if (!inputQuery(tr("Page Caption"), tr("What is this page called?"), caption) || caption == page->caption)
    return;
  QList<TWPFPage> pages = m_form.pages;
  pages[m_view->Page()].caption = caption.trimmed();
  // Trimming can bring back the old caption, as when only a space was added at the end, so the
  // lists are compared before a step is recorded.
  if (pages == m_form.pages)
    return;
  m_view->ChangePages(pages, m_view->Page(), tr("Page Caption"));
}

// Puts the selected objects on the clipboard twice: as a one-page form in the contract file
// format, which paste() reads, and as their texts, one after another on separate lines, for other
// programs. Objects without text are left out of the second only.
void TfContract::copySelected(bool cut) {
  const TWPFPage *current = m_view->CurrentPage();
  if (!current || m_view->Selection().isEmpty() || m_view->CompletionMode())
    return;
  TWPForm clip;
  TWPFPage page;
  QStringList texts;
  for (int i : m_view->Selection()) {
    page.objects << current->objects.at(i);
    if (!current->objects.at(i).text.isEmpty())
      texts << current->objects.at(i).text;
  }
  clip.pages << page;
  // Not deleted here, because the clipboard takes ownership in setMimeData().
  auto *mime = new QMimeData;
  mime->setData(ContractBaseForm_::kObjectsMime, WriteContractFormBytes(clip));
  mime->setText(texts.join(QLatin1Char('\n')));
  QApplication::clipboard()->setMimeData(mime);
  // Removed only after the copy is on the clipboard.
  if (cut)
    m_view->DeleteSelected();
}

void TfContract::paste() {
  TWPFPage *page = m_view->CurrentPage();
  const QMimeData *mime = QApplication::clipboard()->mimeData();
  if (!page || m_view->CompletionMode() || !mime || !mime->hasFormat(ContractBaseForm_::kObjectsMime))
    return;
  TWPForm clip;
  // The clipboard is read with the same reader as contract data from elsewhere. Data it refuses,
  // or a form without pages, ends the paste without a message.
  if (!ReadContractForm(mime->data(ContractBaseForm_::kObjectsMime), tr("the clipboard"), clip) || clip.pages.isEmpty())
    return;
  QList<TWPFObject> objects = page->objects;
  QList<int> pasted;
  // The loop variable is a copy, so it can be moved before it is added. The shift of 5 each way
  // keeps a pasted object from covering its original: one at left 20 lands at 25. On a page of
  // four objects, two pasted ones get the indexes 4 and 5.
  for (TWPFObject o : std::as_const(clip.pages.first().objects)) {
    o.rect.translate(5, 5);
    pasted << int(objects.size());
    objects << o;
  }
  // The objects must be on the page before their indexes can be selected.
  m_view->ChangeObjects(objects, tr("Paste"));
  m_view->SetSelection(pasted);
}

}  // namespace kivo

#include "moc_ContractBaseForm.cpp"

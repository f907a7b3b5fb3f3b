// The letter writer.
#include "documents/WordProcessor.h"

#include "documents/LetterPrinting.h"
#include "documents/SpellCheck.h"
#include "documents/WPRuler.h"
#include "documents/WPVertRuler.h"

#include "common/Dialogs.h"
#include "richtext/BlockUnits.h"
#include "richtext/MergeFields.h"
#include "richtext/ParagraphBorders.h"
#include "richtext/RichPrint.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "ui/WidgetDialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractUndoItem>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <QTextOption>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace kivo {

namespace WordProcessor_ {

// Runs the letter writer's window: an editor that shows a rich-text letter as a zoomable sheet of
// paper, and the menus and dialogs that change, save and print it. The form owns the letter in
// m_doc and the editor borrows it, so a letter is swapped in a fixed order: detach the spell
// checker, release the document, replace m_doc, show it, attach again. Zoom, page and margin
// changes all end in applyZoom(), which recomputes the geometry and emits layoutChanged. Most
// property dialogs describe their values as field maps, which askValues() sends out as a prompt
// and valuesForm() turns into widgets.
const QString kHyperLinkKind = QStringLiteral("TfInputHyperLink");
// One kind serves many dialogs; the prompt's text carries the name that tells them apart.
const QString kValuesKind = QStringLiteral("TWPValuesDialog");
// The resolution that counts as 100% zoom: one point is then 96 / 72 = 1.333 pixels.
constexpr double kScreenDpi = 96.0;
// buildMenus() makes a menu entry of each step, and UpdateZoomTicks() looks the current percentage
// up here. A percentage missing from the list is ticked as "Custom".
const QList<int> kZoomSteps = {25, 50, 75, 100, 150, 200};

// One value of a WPTools-style property dialog: a number, a choice or a text.
QVariantMap numberField(const QString &name, const QString &label, double value, double min, double max) {
  // The keys are a contract with valuesForm(), which reads them by the same words. The range
  // becomes the spin box's, so a value outside it is pulled to the nearest limit when the dialog
  // is built.
  return {{QStringLiteral("name"), name},
          {QStringLiteral("label"), label},
          {QStringLiteral("kind"), QStringLiteral("number")},
          {QStringLiteral("value"), value},
          {QStringLiteral("min"), min},
          {QStringLiteral("max"), max}};
}
// The value should be one of the choices: the combo box is not editable and ignores a text it does
// not hold, which would leave its first entry selected.
QVariantMap choiceField(const QString &name, const QString &label, const QStringList &choices, const QString &value) {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("label"), label},
          {QStringLiteral("kind"), QStringLiteral("choice")},
          {QStringLiteral("value"), value},
          {QStringLiteral("choices"), choices}};
}
// With lines set, the form shows a multi-line box in place of a single-line edit.
QVariantMap textField(const QString &name, const QString &label, const QString &value, bool lines = false) {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("label"), label},
          {QStringLiteral("kind"), lines ? QStringLiteral("lines") : QStringLiteral("text")},
          {QStringLiteral("value"), value}};
}

// Asks a property dialog (prompt kind "TWPValuesDialog", caption = the dialog's name); the
// answer's fields by name, or nothing on Cancel.
std::optional<QVariantMap> askValues(const QString &dialog, const QString &caption, const QVariantList &fields) {
  Prompt p;
  p.kind = kValuesKind;
  p.caption = caption;
  p.text = dialog;
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("Fields"), fields}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return std::nullopt;
  QVariantMap values;
  for (const QVariant &f : fields) {
    const QString name = f.toMap().value(QStringLiteral("name")).toString();
    // A field the answer does not bring keeps the value it was offered with, so callers find each
    // name they asked for without testing for it.
    values.insert(name, a.fields.contains(name) ? a.fields.value(name) : f.toMap().value(QStringLiteral("value")));
  }
  return values;
}

// Builds the dialog from the prompt's field maps, one row per field in the given order, and
// returns the values under the fields' names. The widgets carry those names as object names too.
Answer valuesForm(const Prompt &p, QWidget *parent) {
  QDialog dialog(parent);
  dialog.setObjectName(p.text);
  dialog.setWindowTitle(p.caption);
  auto *layout = new QVBoxLayout(&dialog);
  auto *form = new QFormLayout;
  layout->addLayout(form);
  // Runs parallel to names: the reader at an index fetches the value of the widget built for the
  // name at that index. This lets the loop at the end ignore which kind of widget it reads.
  QList<std::function<QVariant()>> readers;
  QStringList names;
  for (const QVariant &v : p.fields.value(QStringLiteral("Fields")).toList()) {
    const QVariantMap f = v.toMap();
    const QString kind = f.value(QStringLiteral("kind")).toString();
    const QString name = f.value(QStringLiteral("name")).toString();
    names << name;
    if (kind == QLatin1String("number")) {
      auto *spin = new QDoubleSpinBox;
      spin->setObjectName(name);
      // Values come back with two decimals, so 0.75 points or 2.54 cm pass through exactly.
      spin->setDecimals(2);
      spin->setRange(f.value(QStringLiteral("min")).toDouble(), f.value(QStringLiteral("max")).toDouble());
      spin->setValue(f.value(QStringLiteral("value")).toDouble());
      form->addRow(f.value(QStringLiteral("label")).toString(), spin);
      // The reader keeps a bare pointer to the widget. It stays valid because the dialog owns the
      // widget and the readers run before the dialog goes out of scope.
      readers << [spin] { return QVariant(spin->value()); };
    } else if (kind == QLatin1String("choice")) {
      auto *combo = new QComboBox;
      combo->setObjectName(name);
      combo->addItems(f.value(QStringLiteral("choices")).toStringList());
      combo->setCurrentText(f.value(QStringLiteral("value")).toString());
      form->addRow(f.value(QStringLiteral("label")).toString(), combo);
      readers << [combo] { return QVariant(combo->currentText()); };
    } else if (kind == QLatin1String("lines")) {
      auto *edit = new QPlainTextEdit(f.value(QStringLiteral("value")).toString());
      edit->setObjectName(name);
      edit->setFixedHeight(90);
      form->addRow(f.value(QStringLiteral("label")).toString(), edit);
      readers << [edit] { return QVariant(edit->toPlainText()); };
    } else {
      auto *edit = new QLineEdit(f.value(QStringLiteral("value")).toString());
      edit->setObjectName(name);
      form->addRow(f.value(QStringLiteral("label")).toString(), edit);
      readers << [edit] { return QVariant(edit->text()); };
    }
  }
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(box);
  Answer a;
  // The fields are read after Cancel as well; askValues() looks at the button first and drops them
  // then.
  a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
  for (int i = 0; i < names.size(); ++i)
    a.fields.insert(names.at(i), readers.at(i)());
  return a;
}

// The keys "Text" and "HyperLink" must match those ShowInputHyperLink() sends and reads back. This
// form has its own prompt kind and does not use the field maps.
Answer hyperLinkForm(const Prompt &p, QWidget *parent) {
  QDialog dialog(parent);
  dialog.setObjectName(kHyperLinkKind);
  dialog.setWindowTitle(QStringLiteral("Hyper Link"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *form = new QFormLayout;
  auto *text = new QLineEdit(p.fields.value(QStringLiteral("Text")).toString());
  text->setObjectName(QStringLiteral("eText"));
  auto *link = new QLineEdit(p.fields.value(QStringLiteral("HyperLink")).toString());
  link->setObjectName(QStringLiteral("eHyperLink"));
  form->addRow(QStringLiteral("Text"), text);
  form->addRow(QStringLiteral("URL (Web Address)"), link);
  layout->addLayout(form);
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(box);
  Answer a;
  a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
  a.fields = {{QStringLiteral("Text"), text->text()}, {QStringLiteral("HyperLink"), link->text()}};
  return a;
}

// An inch is 1440 twips and 2.54 cm, so 1440 twips give 2.54 cm and 720 give 1.27.
double twipsToCm(int twips) { return twips / 1440.0 * 2.54; }
// Rounds to the nearest twip, as the page model keeps whole ones: 2 cm is 1133.86 and becomes
// 1134.
int cmToTwips(double cm) { return qRound(cm / 2.54 * 1440.0); }
// An inch is 72 points, so 36 points give 1.27 cm.
double pointsToCm(double points) { return points / 72.0 * 2.54; }
double cmToPoints(double cm) { return cm / 2.54 * 72.0; }

}  // namespace WordProcessor_

// A paint device that only answers metrics: the editor's text is laid out on it, so fonts and
// pictures given in points come out at the zoom's scale on the screen.
class TWPEditor::ZoomDevice : public QPaintDevice {
public:
  // Written by applyZoom(). Changing it does not tell the document anything, so the text has to be
  // laid out again afterwards.
  double zoom = 1.0;
  // No engine: the device can be measured but not painted on.
  QPaintEngine *paintEngine() const override { return nullptr; }

protected:
  int metric(PaintDeviceMetric m) const override {
    // At 150% zoom the device claims 144 dpi, so a 12 point font is laid out 24 pixels high
    // instead of 16.
    const int dpi = qRound(WordProcessor_::kScreenDpi * zoom);
    switch (m) {
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi;
    case PdmWidth:
    case PdmHeight: return 4000;
    case PdmWidthMM:
    // Derived from the nominal 4000 pixels and the zoomed dpi, so that size and resolution agree:
    // at 96 dpi it is 1058 mm.
    case PdmHeightMM: return qRound(4000 * 25.4 / dpi);
    case PdmDepth: return 32;
    case PdmNumColors: return INT_MAX;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
    }
  }
};

TWPEditor::TWPEditor(QWidget *parent)
    : QTextEdit(parent), m_device(std::make_unique<ZoomDevice>()), m_placeholder(new QTextDocument(this)) {
  setObjectName(QStringLiteral("WP"));
  // Lines wrap at a pixel width that applyZoom() sets from the page, not at the width of the
  // window.
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setFrameShape(QFrame::NoFrame);
  setAcceptRichText(true);
  // White paper: the text area and the margins around it.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  viewport()->setAutoFillBackground(true);
  // Paragraph borders reach into the margins, which scroll and change with the text.
  const auto margins = [this] { update(); };
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, margins);
  connect(this, &QTextEdit::textChanged, this, margins);
}

TWPEditor::~TWPEditor() {
  // The document outlives the editor: it must not keep a layout device that is gone, nor the
  // editor's units.
  if (m_doc && m_doc->body()) {
    m_doc->body()->documentLayout()->setPaintDevice(nullptr);
    setBlockUnits(*m_doc->body(), BlockUnits{});
  }
}

// The editor borrows the document and does not own it. The caller must call releaseDocument()
// before replacing or destroying it, or the text widget would go on using a body that is gone.
void TWPEditor::setRichDocument(RichDocument *doc) {
  m_doc = doc;
  // Documents are made without undo (merging and printing copy them by the hundred); the one the
  // user edits has it, from the state it was opened in.
  doc->body()->setUndoRedoEnabled(true);
  // Drops what was recorded while the letter was loaded, so Undo cannot go back past the state in
  // which it was shown.
  doc->body()->clearUndoRedoStacks();
  setDocument(doc->body());
  registerMergeFieldDrawing(doc->body());
  doc->body()->documentLayout()->setPaintDevice(m_device.get());
  // The new document brings its own page, so wrap width, margins and units are computed again for
  // it.
  applyZoom();
}

// Nothing watches the page model's fields, so whoever changes them calls this. With an automatic
// zoom the percentage is worked out again too, as the paper may have a new size.
void TWPEditor::pageChanged() { applyZoom(); }

// A change of the page's margins in the editor's undo, beside the text's own changes.
class TWPEditor::MarginsUndo : public QAbstractUndoItem {
public:
  using Margins = std::array<int, 4>;  // left, right, top, bottom
  // Keeps the margins from before and after, so undo and redo are the same assignment with
  // different values.
  MarginsUndo(TWPEditor *editor, const Margins &before, const Margins &after)
      : m_editor(editor), m_doc(editor->richDocument()), m_before(before), m_after(after) {}
  void undo() override { set(m_before); }
  void redo() override { set(m_after); }

private:
  void set(const Margins &m) {
    // The stack belongs to the document's text: it is emptied when another document is shown.
    if (!m_editor || m_editor->richDocument() != m_doc)
      return;
    PageModel &page = m_doc->page;
    page.marginLeft = m[0];
    page.marginRight = m[1];
    page.marginTop = m[2];
    page.marginBottom = m[3];
    // Without this the page model would change while the paper on the screen kept its old margins.
    m_editor->pageChanged();
  }
  // The document's undo stack may keep this item longer than the editor lives; the pointer then
  // reads null and set() does nothing.
  QPointer<TWPEditor> m_editor;
  // Compared with the editor's current document before it is used, and not followed when they
  // differ.
  RichDocument *m_doc;
  Margins m_before;
  Margins m_after;
};

// Takes the margins in twips, in the order of MarginsUndo::Margins. The caller checks their range;
// here they are stored as given.
void TWPEditor::setPageMargins(int left, int right, int top, int bottom) {
  if (!m_doc)
    return;
  const PageModel &page = m_doc->page;
  auto *item = new MarginsUndo(this, {page.marginLeft, page.marginRight, page.marginTop, page.marginBottom},
                               {left, right, top, bottom});
  // Appending an undo item does not run it, so the change is made here by the same code that a
  // later Redo uses.
  item->redo();
  // The document takes ownership of the item.
  document()->appendUndoItem(item);
}

// Undoes what setRichDocument() tied to the document: the layout device and the block units, both
// of which belong to this editor. With no document shown it just puts the placeholder in place, as
// the form's constructor relies on.
void TWPEditor::releaseDocument() {
  if (m_doc && m_doc->body()) {
    m_doc->body()->documentLayout()->setPaintDevice(nullptr);
    setBlockUnits(*m_doc->body(), BlockUnits{});
  }
  m_doc = nullptr;
  // The text widget needs some document at all times. The empty placeholder stands in until the
  // next setRichDocument(), so that the old body can be replaced meanwhile.
  setDocument(m_placeholder);
}

void TWPEditor::setZoom(int percent) {
  // A zoom chosen by number ends the automatic modes; otherwise the next resize of the desk would
  // overwrite it.
  m_auto = AutoZoom::Off;
  // The toolbar steps by 10 without looking at the limits: from 10 it asks for 0 and gets 10
  // again.
  m_zoom = std::clamp(percent, 10, 500);
  applyZoom();
}

void TWPEditor::setAutoZoom(AutoZoom mode) {
  // Switching to Off leaves the percentage where the automatic mode had put it.
  m_auto = mode;
  applyZoom();
}

bool TWPEditor::codesShown() const {
  // One flag is enough to test, because setCodesShown() sets and clears the three together.
  return document()->defaultTextOption().flags().testFlag(QTextOption::ShowLineAndParagraphSeparators);
}

void TWPEditor::setCodesShown(bool shown) {
  QTextOption option = document()->defaultTextOption();
  QTextOption::Flags flags = option.flags();
  const QTextOption::Flags codes = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators |
                                   QTextOption::ShowDocumentTerminator;
  // Just the three code flags are touched; whatever else the text option holds stays as it was.
  option.setFlags(shown ? flags | codes : flags & ~codes);
  document()->setDefaultTextOption(option);
}

void TWPEditor::deskResized() {
  // A fixed percentage does not depend on the desk's size, so it needs no new layout.
  if (m_auto != AutoZoom::Off)
    applyZoom();
}

// Turns page size, margins and zoom mode into the editor's geometry. Without a document it does
// nothing, and a call arriving while it runs returns at once, since the setters below can cause
// resizes that lead back here.
void TWPEditor::applyZoom() {
  if (!m_doc || m_applying)
    return;
  m_applying = true;
  const PageModel &page = m_doc->page;
  const double paperPoints = page.paperSize().width();
  const double pxPerPoint100 = WordProcessor_::kScreenDpi / 72.0;
  const QWidget *desk = parentWidget();
  const int scrollBar = verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
  // The room left for the paper after the scroll bar, the frame and 24 spare pixels, but at least
  // 100, so that a desk not yet laid out gives no zero or negative zoom.
  const int available = std::max(100, (desk ? desk->width() : width()) - scrollBar - 24);
  if (m_auto == AutoZoom::PageWidth) {
    // Cut down to a whole percentage, so rounding cannot make the page wider than the room. A
    // paper 595 points wide is 793 pixels at 100%; with 1000 available the zoom is 126.
    m_zoom = std::max(10, int(available / (paperPoints * pxPerPoint100) * 100));
  } else if (m_auto == AutoZoom::WholePage) {
    const int room = std::max(100, (desk ? desk->height() : height()) - 24);
    // The tighter direction decides. A paper of 595 by 842 points is 793 by 1123 pixels at 100%;
    // with 1000 by 800 to fill, the ratios are 1.26 and 0.71, and the zoom is 71.
    m_zoom = std::max(10, int(std::min(available / (paperPoints * pxPerPoint100),
                                       room / (page.paperSize().height() * pxPerPoint100)) *
                              100));
  }
  // The device must have the new zoom before the layout below measures with it.
  m_device->zoom = m_zoom / 100.0;
  const double scale = pxPerPoint100 * m_device->zoom;
  // The editor is the paper: its margins are the page's, its text the width between them. The
  // document itself is left alone (its margins would be an edit to undo).
  const int left = qRound(PageModel::points(page.marginLeft) * scale);
  const int right = qRound(PageModel::points(page.marginRight) * scale);
  const int top = qRound(PageModel::points(page.marginTop) * scale);
  const int textWidth = qRound(page.textSize().width() * scale);
  document()->documentLayout()->setPaintDevice(nullptr);
  document()->documentLayout()->setPaintDevice(m_device.get());
  // Indents, spacings and tab stops are stored in units that follow the zoom. The converters
  // further down read these units back, so they have to be current before a dialog or ruler
  // converts anything.
  setBlockUnits(*document(), BlockUnits{scale, tabUnitsPerPoint(), tabUnitsPerPoint()});
  setLineWrapColumnOrWidth(textWidth);
  // The bottom gets no margin here, as the viewport scrolls through the text and its lower edge is
  // not the paper's.
  setViewportMargins(left, top, right, 0);
  // The scroll bar is added outside the paper, so the text keeps exactly the wrap width set above.
  setFixedWidth(left + textWidth + right + scrollBar);
  // The text itself has not changed, so the layout must be told to measure all of it again.
  document()->markContentsDirty(0, document()->characterCount());
  viewport()->update();
  // Cleared before the signal, so a listener that asks for another zoom is not turned away by the
  // guard.
  m_applying = false;
  emit layoutChanged();
}

void TWPEditor::paintEvent(QPaintEvent *event) {
  // The text is painted first and the borders over it, within the viewport. event() draws the
  // parts that reach into the margins.
  QTextEdit::paintEvent(event);
  QPainter p(viewport());
  const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // Shifts the painter into document coordinates, so a border at document height 500 with the
  // scroll bar at 400 is drawn at 100. The clip rectangle below is moved the opposite way to
  // match.
  p.translate(-offset);
  drawParagraphBorders(p, *document(), QRectF(event->rect()).translated(offset), pagePixelsPerPoint());
}

bool TWPEditor::event(QEvent *event) {
  const bool done = QTextEdit::event(event);
  // A paint event that arrives here is for the frame around the viewport; the viewport's own
  // painting goes to paintEvent(). The frame is the paper's margins, where borders with a distance
  // from the text stick out.
  if (event->type() == QEvent::Paint) {
    QPainter p(this);
    const QRect text = viewport()->geometry();
    // The viewport is cut out, as its share of the borders is drawn by paintEvent().
    p.setClipRegion(QRegion(rect()).subtracted(text));
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The viewport's corner plus the scroll offset puts document coordinates in the same place as
    // in paintEvent(), so both halves of a border meet.
    p.translate(QPointF(text.topLeft()) - offset);
    drawParagraphBorders(p, *document(), QRectF(rect()).translated(offset - QPointF(text.topLeft())),
                         pagePixelsPerPoint());
  }
  return done;
}

// 1.333 at 100% zoom and 2 at 150%. The rulers use this same factor, which keeps their marks in
// line with the text.
double TWPEditor::pagePixelsPerPoint() const { return WordProcessor_::kScreenDpi / 72.0 * m_zoom / 100.0; }

// Goes by way of points, because a stored tab position is in the document's tab units and not in
// screen pixels.
double TWPEditor::tabToPixels(double position) const { return tabToPoints(position) * pagePixelsPerPoint(); }
double TWPEditor::pixelsToTab(double pixels) const { return pointsToTab(pixels / pagePixelsPerPoint()); }
// The pairs below are inverses: dividing by the document's unit gives points, multiplying gives
// the stored value. Indents, spacings and tabs each have their own unit, so a value must go back
// through the converter of its own kind.
double TWPEditor::indentToPoints(double value) const { return value / blockUnits(*document()).horizontal; }
double TWPEditor::pointsToIndent(double points) const { return points * blockUnits(*document()).horizontal; }
double TWPEditor::spacingToPoints(double value) const { return value / blockUnits(*document()).vertical; }
double TWPEditor::pointsToSpacing(double points) const { return points * blockUnits(*document()).vertical; }
double TWPEditor::tabToPoints(double position) const { return position / blockUnits(*document()).tab; }
double TWPEditor::pointsToTab(double points) const { return points * blockUnits(*document()).tab; }

int TWPEditor::marginLeftPixels() const {
  // Computed and rounded as in applyZoom(), so it equals the margin really set on the editor. Zero
  // without a document.
  return m_doc ? qRound(PageModel::points(m_doc->page.marginLeft) * pagePixelsPerPoint()) : 0;
}

int TWPEditor::textWidthPixels() const {
  // The same product as the wrap width in applyZoom().
  return m_doc ? qRound(m_doc->page.textSize().width() * pagePixelsPerPoint()) : 0;
}

TfWordProcessor::TfWordProcessor(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfWordProcessor"));
  setWindowTitle(QStringLiteral("Letter Writer"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  resize(1000, 760);
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_menuBar = new QMenuBar(this);
  m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
  m_layout->setMenuBar(m_menuBar);
  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("WPToolBar1"));
  m_layout->addWidget(m_toolBar);
  // The page on a grey desk, centred.
  auto *desk = new TWPDesk(this);
  desk->setObjectName(QStringLiteral("WPDesk"));
  QPalette deskColours = desk->palette();
  deskColours.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  desk->setPalette(deskColours);
  desk->setAutoFillBackground(true);
  auto *deskGrid = new QGridLayout(desk);
  deskGrid->setContentsMargins(0, 2, 0, 0);
  deskGrid->setSpacing(0);
  m_wp = new TWPEditor(desk);
  desk->editor = m_wp;
  m_ruler = new TWPRuler(m_wp, desk);
  // Margins live in the page model, whose changes do not set the text's modified flag by
  // themselves. Both rulers share this callback, so that closing asks about a moved margin.
  m_ruler->PageMarginChanged = [this] { m_doc.body()->setModified(true); };
  m_vertRuler = new TWPVertRuler(m_wp, desk);
  m_vertRuler->PageMarginChanged = m_ruler->PageMarginChanged;
  // The outer columns stretch equally, which keeps the page centred between them.
  deskGrid->setColumnStretch(0, 1);
  deskGrid->setColumnStretch(3, 1);
  deskGrid->addWidget(m_ruler, 0, 2);
  deskGrid->addItem(new QSpacerItem(6, 6, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 2);
  deskGrid->addWidget(m_vertRuler, 2, 0, Qt::AlignRight);
  deskGrid->addWidget(m_wp, 2, 2);
  deskGrid->setRowStretch(2, 1);
  // Puts the placeholder in, so the editor is not tied to m_doc while it is assigned.
  m_wp->releaseDocument();
  m_doc = BlankLetter();
  m_wp->setRichDocument(&m_doc);
  m_layout->addWidget(desk, 1);
  // Needs m_wp, since the actions connect to the editor's signals.
  buildMenus();
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Attach(m_wp);
  // Comes last, so nothing done during set-up makes an untouched letter ask for saving.
  m_doc.body()->setModified(false);
}

TfWordProcessor::~TfWordProcessor() {
  // m_doc is destroyed right after this body, while the child widgets live until the base class's
  // destructor. The spell checker and the editor must therefore let go of the document here.
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Detach(m_wp);
  m_wp->releaseDocument();
}

QAction *TfWordProcessor::addAction(QMenu *menu, const QString &name, const QString &caption,
                                    const std::function<void()> &run, const QKeySequence &key) {
  // The name becomes the object name, by which an action can be found, and an empty key leaves it
  // without a shortcut. The triggered signal's checked state is dropped, so a checkable action's
  // command has to ask the action itself.
  auto *a = menu->addAction(caption);
  a->setObjectName(name);
  if (!key.isEmpty())
    a->setShortcut(key);
  connect(a, &QAction::triggered, this, [run] { run(); });
  return a;
}

void TfWordProcessor::setCharFormat(const std::function<void(QTextCharFormat &)> &change) {
  // Starts from the format at the cursor so that the change is made on top of it. With no
  // selection the result applies to what is typed next.
  QTextCharFormat f = m_wp->currentCharFormat();
  change(f);
  m_wp->mergeCurrentCharFormat(f);
}

void TfWordProcessor::buildMenus() {
  m_fileMenu = m_menuBar->addMenu(QStringLiteral("&File"));
  addAction(m_fileMenu, QStringLiteral("miFileNew"), QStringLiteral("&New"), [this] {
    if (CanClose())
      NewDocument();
  });
  addAction(
      m_fileMenu, QStringLiteral("miFileOpen"), QStringLiteral("&Open..."),
      [this] {
        QString file = m_fileName;
        // The order matters: the file dialog appears only after the current letter is saved or
        // given up, and a Cancel in either place leaves it open.
        if (CanClose() && openFileName(QStringLiteral("Open"), QStringLiteral("Rich Text Files|*.rtf"), file))
          OpenFile(file);
      },
      QKeySequence::Open);
  addAction(
      m_fileMenu, QStringLiteral("miFileSave"), QStringLiteral("&Save"), [this] { Save(); }, QKeySequence::Save);
  addAction(m_fileMenu, QStringLiteral("miFileSaveAs"), QStringLiteral("Save &As..."), [this] { SaveAs(); });
  m_fileMenu->addSeparator();
  addAction(
      m_fileMenu, QStringLiteral("miFilePrint"), QStringLiteral("&Print..."), [this] { Print(); }, QKeySequence::Print);
  m_fileMenu->addSeparator();
  addAction(m_fileMenu, QStringLiteral("miFileExit"), QStringLiteral("E&xit"), [this] { close(); });

  m_editMenu = m_menuBar->addMenu(QStringLiteral("&Edit"));
  QAction *undo = addAction(
      m_editMenu, QStringLiteral("aUndo"), QStringLiteral("&Undo"), [this] { m_wp->undo(); }, QKeySequence::Undo);
  QAction *redo = addAction(
      m_editMenu, QStringLiteral("aRedo"), QStringLiteral("&Redo"), [this] { m_wp->redo(); }, QKeySequence::Redo);
  // The signals below report changes only, so the state at the start, with nothing to undo, is set
  // by hand.
  undo->setEnabled(false);
  redo->setEnabled(false);
  connect(m_wp, &QTextEdit::undoAvailable, undo, &QAction::setEnabled);
  connect(m_wp, &QTextEdit::redoAvailable, redo, &QAction::setEnabled);
  m_editMenu->addSeparator();
  addAction(
      m_editMenu, QStringLiteral("aCut"), QStringLiteral("Cu&t"), [this] { m_wp->cut(); }, QKeySequence::Cut);
  addAction(
      m_editMenu, QStringLiteral("aCopy"), QStringLiteral("&Copy"), [this] { m_wp->copy(); }, QKeySequence::Copy);
  addAction(
      m_editMenu, QStringLiteral("aPaste"), QStringLiteral("&Paste"), [this] { m_wp->paste(); }, QKeySequence::Paste);
  addAction(
      m_editMenu, QStringLiteral("miSelectAll"), QStringLiteral("Select &All"), [this] { m_wp->selectAll(); },
      QKeySequence::SelectAll);
  m_editMenu->addSeparator();
  addAction(
      m_editMenu, QStringLiteral("aFind"), QStringLiteral("&Find..."), [this] { FindText(); }, QKeySequence::Find);
  addAction(
      m_editMenu, QStringLiteral("aReplace"), QStringLiteral("R&eplace..."), [this] { ReplaceText(); },
      QKeySequence::Replace);

  m_insertMenu = m_menuBar->addMenu(QStringLiteral("&Insert"));
  addAction(m_insertMenu, QStringLiteral("miInsertHyperLink"), QStringLiteral("&HyperLink..."),
            [this] { InsertHyperLink(); });
  addAction(m_insertMenu, QStringLiteral("miInsertSymbol"), QStringLiteral("&Symbol..."), [this] { InsertSymbol(); });

  m_viewMenu = m_menuBar->addMenu(QStringLiteral("&View"));
  m_zoomMenu = m_viewMenu->addMenu(QStringLiteral("&Zoom"));
  m_zoomMenu->setObjectName(QStringLiteral("miZoom"));
  // The group is exclusive, so ticking one zoom entry clears the others.
  m_zoomGroup = new QActionGroup(this);
  for (int step : WordProcessor_::kZoomSteps) {
    // The caption doubles as the key by which ZoomItem() finds the entry, so UpdateZoomTicks() has
    // to build it the same way.
    QAction *a = addAction(m_zoomMenu, QStringLiteral("miZoom%1").arg(step), QStringLiteral("%1%").arg(step),
                           [this, step] { m_wp->setZoom(step); });
    a->setCheckable(true);
    m_zoomGroup->addAction(a);
  }
  m_zoomMenu->addSeparator();
  QAction *pageWidth = addAction(m_zoomMenu, QStringLiteral("miZoomPageWidth"), QStringLiteral("Page Width"),
                                 [this] { m_wp->setAutoZoom(TWPEditor::AutoZoom::PageWidth); });
  QAction *wholePage = addAction(m_zoomMenu, QStringLiteral("miZoomWholePage"), QStringLiteral("Whole Page"),
                                 [this] { m_wp->setAutoZoom(TWPEditor::AutoZoom::WholePage); });
  // Stands for a percentage that is not in the list. Choosing it does not zoom; the tick it takes
  // is put right the next time the menu opens.
  QAction *custom = addAction(m_zoomMenu, QStringLiteral("miZoomCustom"), QStringLiteral("Custom"), [] {
    messageDlg(QStringLiteral("Use the zoom buttons on the toolbar"), MsgType::Information, Ok);
  });
  for (QAction *a : {pageWidth, wholePage, custom}) {
    a->setCheckable(true);
    m_zoomGroup->addAction(a);
  }
  // The zoom also changes from the tool bar, so the ticks are worked out when the menu is about to
  // show.
  connect(m_zoomMenu, &QMenu::aboutToShow, this, &TfWordProcessor::UpdateZoomTicks);
  // The action has switched its tick before it triggers, so isChecked() already gives the wanted
  // state. m_codes is read when the command runs, by which time it is assigned.
  m_codes = addAction(m_viewMenu, QStringLiteral("miCodes"), QStringLiteral("&Codes"),
                      [this] { m_wp->setCodesShown(m_codes->isChecked()); });
  m_codes->setCheckable(true);

  m_formatMenu = m_menuBar->addMenu(QStringLiteral("F&ormat"));
  addAction(m_formatMenu, QStringLiteral("miFormatParagraph"), QStringLiteral("&Paragraph..."),
            [this] { ParagraphDialog(); });
  addAction(m_formatMenu, QStringLiteral("miFormatBorders"), QStringLiteral("B&orders..."),
            [this] { BordersDialog(); });
  addAction(m_formatMenu, QStringLiteral("miFormatTabstops"), QStringLiteral("&Tabstops..."), [this] { TabsDialog(); });
  addAction(m_formatMenu, QStringLiteral("miFormatBullets"), QStringLiteral("&Bullets..."),
            [this] { BulletsDialog(); });
  addAction(m_formatMenu, QStringLiteral("miFormatPageLayout"), QStringLiteral("Page &Layout..."),
            [this] { PageLayoutDialog(); });
  addAction(m_formatMenu, QStringLiteral("miFormatHeaderFooter"), QStringLiteral("&Header Footer..."),
            [this] { HeaderFooterDialog(); });

  QMenu *tools = m_menuBar->addMenu(QStringLiteral("&Tools"));
  addAction(
      tools, QStringLiteral("miSpellCheck"), QStringLiteral("&Spelling..."), [this] { SpellCheck(); },
      QKeySequence(Qt::Key_F7));
  addAction(
      tools, QStringLiteral("miThesaurus"), QStringLiteral("&Thesaurus..."), [this] { Thesaurus(); },
      QKeySequence(Qt::SHIFT | Qt::Key_F7));

  // The tool bar: the character formats and the zoom buttons.
  QAction *bold = m_toolBar->addAction(QStringLiteral("B"));
  bold->setObjectName(QStringLiteral("tbBold"));
  bold->setShortcut(QKeySequence::Bold);
  bold->setCheckable(true);
  // Listens to triggered and not toggled: setChecked() does not emit it, so following the cursor
  // below does not write formats back into the text.
  connect(bold, &QAction::triggered, this, [this](bool on) {
    setCharFormat([on](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  });
  QAction *italic = m_toolBar->addAction(QStringLiteral("I"));
  italic->setObjectName(QStringLiteral("tbItalic"));
  italic->setShortcut(QKeySequence::Italic);
  italic->setCheckable(true);
  connect(italic, &QAction::triggered, this,
          [this](bool on) { setCharFormat([on](QTextCharFormat &f) { f.setFontItalic(on); }); });
  QAction *underline = m_toolBar->addAction(QStringLiteral("U"));
  underline->setObjectName(QStringLiteral("tbUnderline"));
  underline->setShortcut(QKeySequence::Underline);
  underline->setCheckable(true);
  connect(underline, &QAction::triggered, this,
          [this](bool on) { setCharFormat([on](QTextCharFormat &f) { f.setFontUnderline(on); }); });
  // Keeps the buttons in step with the cursor. Weights heavier than bold light the button too.
  connect(m_wp, &QTextEdit::currentCharFormatChanged, this, [bold, italic, underline](const QTextCharFormat &f) {
    bold->setChecked(f.fontWeight() >= QFont::Bold);
    italic->setChecked(f.fontItalic());
    underline->setChecked(f.fontUnderline());
  });
  m_toolBar->addSeparator();
  QAction *zoomOut = m_toolBar->addAction(QStringLiteral("Zoom -"));
  zoomOut->setObjectName(QStringLiteral("tbZoomOut"));
  // Steps from the percentage in use, also when an automatic mode chose it: 126 becomes 116, and
  // the automatic mode ends.
  connect(zoomOut, &QAction::triggered, this, [this] { m_wp->setZoom(m_wp->zoom() - 10); });
  QAction *zoomIn = m_toolBar->addAction(QStringLiteral("Zoom +"));
  zoomIn->setObjectName(QStringLiteral("tbZoomIn"));
  connect(zoomIn, &QAction::triggered, this, [this] { m_wp->setZoom(m_wp->zoom() + 10); });
}

// Compares the whole caption and returns null when no entry has it.
QAction *TfWordProcessor::ZoomItem(const QString &caption) const {
  for (QAction *a : m_zoomMenu->actions())
    if (a->text() == caption)
      return a;
  return nullptr;
}

void TfWordProcessor::UpdateZoomTicks() {
  QString caption;
  switch (m_wp->autoZoom()) {
  case TWPEditor::AutoZoom::PageWidth: caption = QStringLiteral("Page Width"); break;
  case TWPEditor::AutoZoom::WholePage: caption = QStringLiteral("Whole Page"); break;
  case TWPEditor::AutoZoom::Off:
    // At 100 the caption is "100%"; at 126, which is not a step, it is "Custom". An automatic mode
    // is ticked by its own name even if its percentage happens to be a step.
    caption = WordProcessor_::kZoomSteps.contains(m_wp->zoom()) ? QStringLiteral("%1%").arg(m_wp->zoom())
                                                                : QStringLiteral("Custom");
    break;
  }
  if (QAction *a = ZoomItem(caption))
    a->setChecked(true);
  m_codes->setChecked(m_wp->codesShown());
}

void TfWordProcessor::UpdateCaption() {
  setWindowTitle(QStringLiteral("Letter Writer - ") + QFileInfo(m_fileName).fileName());
}

void TfWordProcessor::NewDocument() {
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Detach(m_wp);
  // Must come before m_doc is assigned, as the editor still shows the old body until then.
  m_wp->releaseDocument();
  m_doc = BlankLetter();
  m_wp->setRichDocument(&m_doc);
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Attach(m_wp);
  // A bare name without a folder: Save() sees that it is not absolute and asks where to put the
  // letter.
  m_fileName = QStringLiteral("Untitled.rtf");
  m_doc.body()->setModified(false);
  UpdateCaption();
}

bool TfWordProcessor::OpenFile(const QString &fileName) {
  // Read into a separate document first, so a file that cannot be read leaves the current letter,
  // its name and its undo steps alone.
  RichDocument loaded;
  const RtfReadResult result = ReadRtfFile(fileName, loaded);
  if (!result) {
    messageDlg(QStringLiteral("%1 could not be opened: %2").arg(QFileInfo(fileName).fileName(), result.error),
               MsgType::Error, Ok);
    return false;
  }
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Detach(m_wp);
  m_wp->releaseDocument();
  // Moves the content into the same member, so &m_doc stays the address the editor is given.
  m_doc = std::move(loaded);
  m_wp->setRichDocument(&m_doc);
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Attach(m_wp);
  m_fileName = fileName;
  // Set after the document is shown, so the preparations for editing do not count as changes.
  m_doc.body()->setModified(false);
  UpdateCaption();
  return true;
}

bool TfWordProcessor::SaveFile(const QString &fileName) {
  QString error;
  if (!WriteRtfFile(m_doc, fileName, &error)) {
    messageDlg(QStringLiteral("%1 could not be saved: %2").arg(fileName, error), MsgType::Error, Ok);
    return false;
  }
  // Name and modified flag change only after the file is written; a failed save still asks when
  // the window closes.
  m_fileName = fileName;
  m_doc.body()->setModified(false);
  UpdateCaption();
  return true;
}

bool TfWordProcessor::SaveAs() {
  QString file = m_fileName.isEmpty() ? QStringLiteral("Untitled.rtf") : m_fileName;
  // A cancelled dialog or a refused name returns false, which CanClose() takes as a reason to stay
  // open.
  if (!saveFileName(QStringLiteral("Save As"), QStringLiteral("Rich Text Files|*.rtf"), file))
    return false;
  if (!completeSaveName(file, QStringLiteral(".rtf")))
    return false;
  return SaveFile(file);
}

bool TfWordProcessor::Save() {
  // A letter that has no name yet, or just "Untitled.rtf", has no place on disk and goes through
  // the dialog.
  if (m_fileName.isEmpty() || !QFileInfo(m_fileName).isAbsolute())
    return SaveAs();
  return SaveFile(m_fileName);
}

// True means the letter may be thrown away: it is unchanged, was saved, or the user gave it up.
// Callers must ask before they replace or close it.
bool TfWordProcessor::CanClose() {
  if (!m_doc.body()->isModified())
    return true;
  switch (messageDlg(QStringLiteral("Save Changes"), MsgType::Confirmation, YesNoCancel)) {
  // A Yes leads to the name dialog, and cancelling that or failing to write counts as not closing.
  case Yes: return SaveAs();
  case No: return true;
  default: return false;
  }
}

void TfWordProcessor::closeEvent(QCloseEvent *event) {
  if (CanClose())
    event->accept();
  else
    event->ignore();
}

// Escape in a dialog arrives here and not as a close event, so the question is asked in this place
// too.
void TfWordProcessor::reject() {
  if (CanClose())
    QDialog::reject();
}

void TfWordProcessor::MailMerge() {
  // Goes through the parts of the letter and not just its body, and gives each merge field the
  // same fixed text, whatever its name.
  for (QTextDocument *part : m_doc.parts())
    mergeFieldValues(part, [](const QString &) { return std::optional<QString>(QStringLiteral("Merged!")); });
}

// Adds the letter to a job the caller opened. Ending the job is left to the caller, so several
// letters can share one.
bool TfWordProcessor::PrintInto(RichPrintJob &job) { return job.Print(m_doc); }

bool TfWordProcessor::AskLetterPrinter(QPrinter &printer) {
  // Offers the printer kept by PrintSetup(); without one the printer keeps its default.
  if (!m_printerName.isEmpty())
    printer.setPrinterName(m_printerName);
  printer.setOutputFileName(m_printFile);
  return AskTextPrinter(printer, QStringLiteral("Vendara Letter"));
}

bool TfWordProcessor::PrintSetup() {
  QPrinter printer(QPrinter::HighResolution);
  if (!AskLetterPrinter(printer))
    return false;
  // Kept only after the dialog is confirmed, and used by AskLetterPrinter() as the starting choice
  // for the next print.
  m_printerName = printer.printerName();
  m_printFile = printer.outputFileName();
  return true;
}

bool TfWordProcessor::Print() {
  QPrinter printer(QPrinter::HighResolution);
  if (!AskLetterPrinter(printer))
    return false;
  RichPrintJob job(printer);
  // Finish() is reached only if the letter was printed into the job; a failure of either gives the
  // same message.
  if (!PrintInto(job) || !job.Finish()) {
    messageDlg(QStringLiteral("The letter could not be printed: the printer reported an error."), MsgType::Error, Ok);
    return false;
  }
  return true;
}

void TfWordProcessor::InsertHyperLink() {
  // The selection is offered as the link's text, and the insertion below replaces it.
  QString text = m_wp->textCursor().selectedText();
  QString address;
  if (!ShowInputHyperLink(text, address) || address.trimmed().isEmpty())
    return;
  // A link needs something to click on, so without a text it shows its address.
  if (text.isEmpty())
    text = address;
  QTextCharFormat f = m_wp->currentCharFormat();
  f.setAnchor(true);
  f.setAnchorHref(address.trimmed());
  f.setFontUnderline(true);
  f.setForeground(QColor(Qt::blue));
  QTextCursor c = m_wp->textCursor();
  c.insertText(text, f);
  // What is typed after the link is plain text again.
  QTextCharFormat plain = m_wp->currentCharFormat();
  plain.setAnchor(false);
  plain.setAnchorHref(QString());
  // The colour is removed as a property, not set to black. That takes setCurrentCharFormat()
  // below, which replaces the format; merging would keep the blue, since a missing property
  // changes nothing.
  plain.clearProperty(QTextFormat::ForegroundBrush);
  plain.setFontUnderline(false);
  m_wp->setCurrentCharFormat(plain);
}

void TfWordProcessor::InsertSymbol() {
  QString symbol;
  if (!inputQuery(QStringLiteral("Symbol"), QStringLiteral("Character, or its code as U+00B0"), symbol))
    return;
  symbol = symbol.trimmed();
  // "U+00B0" is read as hexadecimal 00B0, which is 176, the degree sign. Anything without the
  // prefix is inserted as typed, even if it is several characters.
  if (symbol.startsWith(QLatin1String("U+"), Qt::CaseInsensitive)) {
    bool ok = false;
    const uint code = symbol.mid(2).toUInt(&ok, 16);
    // Zero, codes past the end of Unicode and surrogate halves are refused, as none of them is a
    // character by itself.
    if (!ok || code == 0 || code > 0x10FFFF || QChar::isSurrogate(code)) {
      messageDlg(QStringLiteral("%1 is not a character code").arg(symbol), MsgType::Error, Ok);
      return;
    }
    // A code above FFFF becomes two UTF-16 units here, which a single QChar could not hold.
    symbol = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
  }
  if (!symbol.isEmpty())
    m_wp->textCursor().insertText(symbol);
}

void TfWordProcessor::FindText() {
  QString what = m_wp->textCursor().selectedText();
  if (!inputQuery(QStringLiteral("Find"), QStringLiteral("Find what"), what) || what.isEmpty())
    return;
  // With a selection the search begins after it, so repeating Find moves on from the last match.
  // Having reached the end without one, it starts again at the top.
  QTextCursor found = m_doc.body()->find(what, m_wp->textCursor());
  if (found.isNull())
    found = m_doc.body()->find(what, 0);
  if (found.isNull()) {
    messageDlg(QStringLiteral("\"%1\" was not found").arg(what), MsgType::Information, Ok);
    return;
  }
  m_wp->setTextCursor(found);
}

void TfWordProcessor::ReplaceText() {
  const auto values = WordProcessor_::askValues(
      QStringLiteral("Replace"), QStringLiteral("Replace"),
      {WordProcessor_::textField(QStringLiteral("Find"), QStringLiteral("Find what"),
                                 m_wp->textCursor().selectedText()),
       WordProcessor_::textField(QStringLiteral("Replace"), QStringLiteral("Replace with"), QString())});
  if (!values)
    return;
  const QString what = values->value(QStringLiteral("Find")).toString();
  const QString with = values->value(QStringLiteral("Replace")).toString();
  if (what.isEmpty())
    return;
  int count = 0;
  QTextCursor edit(m_doc.body());
  // Groups the replacements, so one Undo takes them all back.
  edit.beginEditBlock();
  // Each search continues behind the text just inserted, so replacing "a" by "aa" ends and does
  // not find its own result. Letter case is ignored, as find() does by default.
  for (QTextCursor c = m_doc.body()->find(what, 0); !c.isNull(); c = m_doc.body()->find(what, c)) {
    c.insertText(with);
    ++count;
  }
  edit.endEditBlock();
  messageDlg(QStringLiteral("%1 replaced").arg(count), MsgType::Information, Ok);
}

void TfWordProcessor::ParagraphDialog() {
  using namespace WordProcessor_;
  // The dialog shows the paragraph at the cursor, even when the selection covers several with
  // different settings.
  const QTextBlockFormat b = m_wp->textCursor().blockFormat();
  const QStringList alignments = {QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right"),
                                  QStringLiteral("Justify")};
  QString alignment = alignments.at(0);
  if (b.alignment() & Qt::AlignHCenter)
    alignment = alignments.at(1);
  else if (b.alignment() & Qt::AlignRight)
    alignment = alignments.at(2);
  else if (b.alignment() & Qt::AlignJustify)
    alignment = alignments.at(3);
  const auto values =
      askValues(QStringLiteral("WPParagraphPropDlg1"), QStringLiteral("Paragraph"),
                {choiceField(QStringLiteral("Alignment"), QStringLiteral("Alignment"), alignments, alignment),
                 numberField(QStringLiteral("LeftIndent"), QStringLiteral("Left indent (cm)"),
                             pointsToCm(m_wp->indentToPoints(b.leftMargin())), 0, 50),
                 numberField(QStringLiteral("RightIndent"), QStringLiteral("Right indent (cm)"),
                             pointsToCm(m_wp->indentToPoints(b.rightMargin())), 0, 50),
                 numberField(QStringLiteral("FirstIndent"), QStringLiteral("First line (cm)"),
                             pointsToCm(m_wp->indentToPoints(b.textIndent())), -50, 50),
                 numberField(QStringLiteral("SpaceBefore"), QStringLiteral("Space before (pt)"),
                             m_wp->spacingToPoints(b.topMargin()), 0, 500),
                 numberField(QStringLiteral("SpaceAfter"), QStringLiteral("Space after (pt)"),
                             m_wp->spacingToPoints(b.bottomMargin()), 0, 500)});
  if (!values)
    return;
  // Starts empty and receives just the properties the dialog covers. Merging it leaves tab stops,
  // borders and other settings of the paragraphs as they were.
  QTextBlockFormat f;
  const int which = int(alignments.indexOf(values->value(QStringLiteral("Alignment")).toString()));
  f.setAlignment(which == 1   ? Qt::AlignHCenter
                 : which == 2 ? Qt::AlignRight
                 : which == 3 ? Qt::AlignJustify
                              : Qt::AlignLeft);
  // Two steps: centimetres to points, then points to the document's own unit at this zoom. 1 cm is
  // 28.35 points, whatever the zoom.
  f.setLeftMargin(m_wp->pointsToIndent(cmToPoints(values->value(QStringLiteral("LeftIndent")).toDouble())));
  f.setRightMargin(m_wp->pointsToIndent(cmToPoints(values->value(QStringLiteral("RightIndent")).toDouble())));
  f.setTextIndent(m_wp->pointsToIndent(cmToPoints(values->value(QStringLiteral("FirstIndent")).toDouble())));
  // Spacing is asked for in points, so just the second step is needed.
  f.setTopMargin(m_wp->pointsToSpacing(values->value(QStringLiteral("SpaceBefore")).toDouble()));
  f.setBottomMargin(m_wp->pointsToSpacing(values->value(QStringLiteral("SpaceAfter")).toDouble()));
  // Applies to each paragraph the selection touches, or to the cursor's own without one.
  m_wp->textCursor().mergeBlockFormat(f);
}

void TfWordProcessor::TabsDialog() {
  using namespace WordProcessor_;
  QStringList stops;
  for (const QTextOption::Tab &t : m_wp->textCursor().blockFormat().tabPositions())
    stops << QString::number(pointsToCm(m_wp->tabToPoints(t.position)), 'f', 2);
  const auto values = askValues(
      QStringLiteral("WPTabDlg1"), QStringLiteral("Tab Stops"),
      {textField(QStringLiteral("Stops"), QStringLiteral("Tab stops (cm, by blanks)"), stops.join(QLatin1Char(' ')))});
  if (!values)
    return;
  QList<QTextOption::Tab> tabs;
  for (const QString &s :
       values->value(QStringLiteral("Stops")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    // Both "2,5" and "2.5" are read as 2.5.
    const double cm = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // One bad entry ends the command before anything is applied, so the paragraph keeps its old
    // stops.
    if (!ok || cm < 0 || cm > 100) {
      messageDlg(QStringLiteral("%1 is not a tab stop in cm").arg(s), MsgType::Error, Ok);
      return;
    }
    tabs << QTextOption::Tab(m_wp->pointsToTab(cmToPoints(cm)), QTextOption::LeftTab);
  }
  // The stops may be typed in any order and are stored by rising position.
  std::sort(tabs.begin(), tabs.end(),
            [](const QTextOption::Tab &a, const QTextOption::Tab &b) { return a.position < b.position; });
  QTextBlockFormat f;
  // An empty entry gives an empty list here, which clears the stops when it is merged.
  f.setTabPositions(tabs);
  m_wp->textCursor().mergeBlockFormat(f);
}

void TfWordProcessor::BulletsDialog() {
  using namespace WordProcessor_;
  const QStringList styles = {QStringLiteral("None"),      QStringLiteral("Bullet"),  QStringLiteral("1, 2, 3"),
                              QStringLiteral("a, b, c"),   QStringLiteral("A, B, C"), QStringLiteral("i, ii, iii"),
                              QStringLiteral("I, II, III")};
  const auto values = askValues(QStringLiteral("WPBulletDlg1"), QStringLiteral("Bullets and Numbering"),
                                {choiceField(QStringLiteral("Style"), QStringLiteral("Style"), styles, styles.at(0))});
  if (!values)
    return;
  const int which = int(styles.indexOf(values->value(QStringLiteral("Style")).toString()));
  QTextCursor c = m_wp->textCursor();
  if (which <= 0) {
    if (QTextList *list = c.currentList()) {
      // Leaving the list and resetting the indent belong together, so the text returns to the
      // margin and keeps no indentation from the list. The other paragraph settings come from the
      // format read here.
      QTextBlockFormat f = c.blockFormat();
      list->remove(c.block());
      f.setIndent(0);
      c.setBlockFormat(f);
    }
    return;
  }
  // Indexed like styles: "A, B, C" is 4 and gives ListUpperAlpha. The first entry only fills the
  // place of "None", which has returned above.
  const QTextListFormat::Style kinds[] = {QTextListFormat::ListDisc,       QTextListFormat::ListDisc,
                                          QTextListFormat::ListDecimal,    QTextListFormat::ListLowerAlpha,
                                          QTextListFormat::ListUpperAlpha, QTextListFormat::ListLowerRoman,
                                          QTextListFormat::ListUpperRoman};
  QTextListFormat list;
  list.setStyle(kinds[which]);
  list.setIndent(1);
  c.createList(list);
}

void TfWordProcessor::PageLayoutDialog() {
  using namespace WordProcessor_;
  PageModel &page = m_doc.page;
  const auto values = askValues(
      QStringLiteral("WPPagePropDlg1"), QStringLiteral("Page Layout"),
      {numberField(QStringLiteral("PaperWidth"), QStringLiteral("Paper width (cm)"), twipsToCm(page.paperWidth), 5,
                   120),
       numberField(QStringLiteral("PaperHeight"), QStringLiteral("Paper height (cm)"), twipsToCm(page.paperHeight), 5,
                   120),
       choiceField(QStringLiteral("Orientation"), QStringLiteral("Orientation"),
                   {QStringLiteral("Portrait"), QStringLiteral("Landscape")},
                   page.landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait")),
       numberField(QStringLiteral("MarginLeft"), QStringLiteral("Left margin (cm)"), twipsToCm(page.marginLeft), 0, 50),
       numberField(QStringLiteral("MarginRight"), QStringLiteral("Right margin (cm)"), twipsToCm(page.marginRight), 0,
                   50),
       numberField(QStringLiteral("MarginTop"), QStringLiteral("Top margin (cm)"), twipsToCm(page.marginTop), 0, 50),
       numberField(QStringLiteral("MarginBottom"), QStringLiteral("Bottom margin (cm)"), twipsToCm(page.marginBottom),
                   0, 50),
       numberField(QStringLiteral("Header"), QStringLiteral("Header from edge (cm)"), twipsToCm(page.headerDistance), 0,
                   50),
       numberField(QStringLiteral("Footer"), QStringLiteral("Footer from edge (cm)"), twipsToCm(page.footerDistance), 0,
                   50)});
  if (!values)
    return;
  // The answer is put together in a copy and checked there, so a refused layout leaves the page
  // untouched.
  PageModel next = page;
  int width = cmToTwips(values->value(QStringLiteral("PaperWidth")).toDouble());
  int height = cmToTwips(values->value(QStringLiteral("PaperHeight")).toDouble());
  // The orientation wins over the order of the two numbers: 21 by 29.7 cm with "Landscape" becomes
  // 29.7 by 21.
  next.landscape = values->value(QStringLiteral("Orientation")).toString() == QLatin1String("Landscape");
  // The paper is kept as it lies: a landscape page is the wider way.
  if (next.landscape != (width > height))
    std::swap(width, height);
  next.paperWidth = width;
  next.paperHeight = height;
  next.marginLeft = cmToTwips(values->value(QStringLiteral("MarginLeft")).toDouble());
  next.marginRight = cmToTwips(values->value(QStringLiteral("MarginRight")).toDouble());
  next.marginTop = cmToTwips(values->value(QStringLiteral("MarginTop")).toDouble());
  next.marginBottom = cmToTwips(values->value(QStringLiteral("MarginBottom")).toDouble());
  next.headerDistance = cmToTwips(values->value(QStringLiteral("Header")).toDouble());
  next.footerDistance = cmToTwips(values->value(QStringLiteral("Footer")).toDouble());
  // More than 720 twips, half an inch, must remain between the margins both ways. On paper 12240
  // twips wide, left and right together must stay below 11520.
  if (next.marginLeft + next.marginRight >= next.paperWidth - 720 ||
      next.marginTop + next.marginBottom >= next.paperHeight - 720) {
    messageDlg(QStringLiteral("The margins leave no room for the text on that paper."), MsgType::Error, Ok);
    return;
  }
  // Confirming without a change does not mark the letter as changed.
  if (next == page)
    return;
  page = next;
  // The page is assigned directly and not through setPageMargins(), so the modified flag is set by
  // hand and no undo step is recorded.
  m_doc.body()->setModified(true);
  m_wp->pageChanged();
}

void TfWordProcessor::BordersDialog() {
  using namespace WordProcessor_;
  // The line kinds offered, by the words the files use; a file's other kinds are kept until changed.
  const struct {
    // Caption and file word share an index with kindCaptions, which is how the chosen caption
    // finds its kind below. "None" must stay first and "Single" second, as the code refers to them
    // by position.
    const char *caption;
    const char *kind;
  } kinds[] = {{"None", ""},          {"Single", "brdrs"},    {"Double", "brdrdb"},    {"Thick", "brdrth"},
               {"Dotted", "brdrdot"}, {"Dashed", "brdrdash"}, {"Hairline", "brdrhair"}};
  const struct {
    const char *caption;
    // An invalid colour stands for "Automatic" and is written as no colour at all.
    QColor colour;
  } colours[] = {{"Automatic", QColor()},          {"Black", QColor(0, 0, 0)},       {"Red", QColor(255, 0, 0)},
                 {"Green", QColor(0, 128, 0)},     {"Blue", QColor(0, 0, 255)},      {"Yellow", QColor(255, 255, 0)},
                 {"Magenta", QColor(255, 0, 255)}, {"Purple", QColor(128, 0, 128)},  {"Maroon", QColor(128, 0, 0)},
                 {"Lime", QColor(0, 255, 0)},      {"Aqua", QColor(0, 255, 255)},    {"Teal", QColor(0, 128, 128)},
                 {"Navy", QColor(0, 0, 128)},      {"White", QColor(255, 255, 255)}, {"Silver", QColor(192, 192, 192)},
                 {"Grey", QColor(128, 128, 128)}};
  QStringList kindCaptions;
  for (const auto &k : kinds)
    kindCaptions << QString::fromLatin1(k.caption);
  QStringList colourCaptions;
  for (const auto &c : colours)
    colourCaptions << QString::fromLatin1(c.caption);
  const ParagraphBorders before = paragraphBorders(m_wp->textCursor().blockFormat());
  // The dialog has one width, distance and colour for the four sides. They are taken from the
  // first side that has a line; with none, the distance starts at 20 twentieths, which is 1 point.
  ParagraphBorder shown;
  shown.space = 20;
  for (const auto &side : before.sides)
    if (side) {
      shown = *side;
      break;
    }
  // A missing line reads "None", and a kind the table does not list reads "Single".
  const auto kindCaption = [&](const std::optional<ParagraphBorder> &b) {
    if (!b)
      return kindCaptions.at(0);
    for (const auto &k : kinds)
      if (b->kind == k.kind)
        return QString::fromLatin1(k.caption);
    return kindCaptions.at(1);
  };
  QString colourCaption = colourCaptions.at(0);
  for (const auto &c : colours)
    if (shown.colour && c.colour.isValid() && shown.colour->rgb() == c.colour.rgb())
      colourCaption = QString::fromLatin1(c.caption);
  // Indexed by the side's number in ParagraphBorders, so its order must follow that enumeration.
  // The loop below only changes the order in which the fields are shown.
  static const char *const sideNames[] = {"Top", "Left", "Bottom", "Right"};
  QVariantList fields;
  for (int side : {int(ParagraphBorders::Top), int(ParagraphBorders::Bottom), int(ParagraphBorders::Left),
                   int(ParagraphBorders::Right)})
    fields << choiceField(QString::fromLatin1(sideNames[side]), QString::fromLatin1(sideNames[side]), kindCaptions,
                          kindCaption(before.sides[side]));
  // Widths and distances are stored in twentieths of a point: 15 is shown as 0.75 and comes back
  // as 15.
  fields << numberField(QStringLiteral("Width"), QStringLiteral("Line width (pt)"), shown.width / 20.0, 0.25, 6)
         << numberField(QStringLiteral("Space"), QStringLiteral("Distance from text (pt)"), shown.space / 20.0, 0, 31)
         << choiceField(QStringLiteral("Colour"), QStringLiteral("Colour"), colourCaptions, colourCaption);
  const auto values = askValues(QStringLiteral("WPParagraphBorderDlg1"), QStringLiteral("Borders"), fields);
  if (!values)
    return;
  ParagraphBorders after;
  ParagraphBorder line;
  line.width = qRound(values->value(QStringLiteral("Width")).toDouble() * 20);
  line.space = qRound(values->value(QStringLiteral("Space")).toDouble() * 20);
  for (const auto &c : colours)
    if (values->value(QStringLiteral("Colour")).toString() == QLatin1String(c.caption) && c.colour.isValid())
      line.colour = c.colour;
  for (int side = 0; side < 4; ++side) {
    const QString caption = values->value(QString::fromLatin1(sideNames[side])).toString();
    const qsizetype k = kindCaptions.indexOf(caption);
    // "None" leaves the side without a value, which takes its line away.
    if (k <= 0)
      continue;
    after.sides[side] = line;
    // A kind the dialog does not offer stays as the file had it while "Single" is kept.
    after.sides[side]->kind = k == 1 && before.sides[side] && kindCaption(before.sides[side]) == caption
                                  ? before.sides[side]->kind
                                  : QByteArray(kinds[k].kind);
  }
  // Four sides alike stay one box where they were one.
  after.box = before.box && after.sides[0] && after.sides[0] == after.sides[1] && after.sides[0] == after.sides[2] &&
              after.sides[0] == after.sides[3];
  // The selected paragraphs take the borders, as one step to undo.
  QTextCursor c = m_wp->textCursor();
  // Both ends count: the paragraphs from the start of the selection to its end are changed, or the
  // cursor's own when nothing is selected.
  QTextBlock block = m_doc.body()->findBlock(c.selectionStart());
  const QTextBlock end = m_doc.body()->findBlock(c.selectionEnd());
  c.beginEditBlock();
  for (;; block = block.next()) {
    // The format is read from the block itself and then set whole, so lines that were taken away
    // really go, while each paragraph keeps its own alignment and indents.
    QTextBlockFormat f = block.blockFormat();
    setParagraphBorders(f, after);
    QTextCursor(block).setBlockFormat(f);
    // Tested after the work, so the last paragraph gets its borders too. The second test stops a
    // walk that runs past the document's end.
    if (block == end || !block.isValid())
      break;
  }
  c.endEditBlock();
  // The editor paints the borders itself, so it asks for a repaint here.
  m_wp->viewport()->update();
}

void TfWordProcessor::HeaderFooterDialog() {
  using namespace WordProcessor_;
  // A missing part is treated like an empty one, so leaving the field blank changes nothing.
  const QString header = m_doc.header() ? m_doc.header()->toPlainText() : QString();
  const QString footer = m_doc.footer() ? m_doc.footer()->toPlainText() : QString();
  const auto values = askValues(QStringLiteral("WPManageHeaderFooterDlg1"), QStringLiteral("Header and Footer"),
                                {textField(QStringLiteral("Header"), QStringLiteral("Header"), header, true),
                                 textField(QStringLiteral("Footer"), QStringLiteral("Footer"), footer, true)});
  if (!values)
    return;
  // Only a part whose text changed is replaced, so an unchanged one keeps its formats.
  const auto apply = [this](const QString &was, const QString &now, bool isHeader) {
    if (was == now)
      return;
    // Emptying the text removes the part, so no blank header or footer stays behind.
    if (now.isEmpty()) {
      isHeader ? m_doc.removeHeader() : m_doc.removeFooter();
    } else {
      QTextDocument *part = isHeader ? m_doc.ensureHeader() : m_doc.ensureFooter();
      // Plain text replaces the content, so a part whose wording changed loses the formats it had.
      part->setPlainText(now);
    }
    // Header and footer are documents of their own; closing checks the body's modified flag alone,
    // so it is set here.
    m_doc.body()->setModified(true);
  };
  apply(header, values->value(QStringLiteral("Header")).toString(), true);
  apply(footer, values->value(QStringLiteral("Footer")).toString(), false);
}

void TfWordProcessor::SpellCheck() {
  T__dmSpellCheck *spell = dmSpellCheck();
  // Covers both a missing spell-check module and one whose dictionary did not load.
  if (!spell || !spell->Speller().isLoaded()) {
    messageDlg(QStringLiteral("The spelling dictionary is not installed on this computer."), MsgType::Information, Ok);
    return;
  }
  // Just a true result brings the closing message; otherwise the command ends silently.
  if (spell->SpellCheck(m_wp))
    messageDlg(QStringLiteral("The spelling check is complete."), MsgType::Information, Ok);
}

void TfWordProcessor::Thesaurus() {
  // Without the spell-check module the command does nothing.
  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->ThesaurusLookup(m_wp);
}

// Text and address are read as suggestions and overwritten only after OK, so a cancelled dialog
// leaves the caller's strings alone. It does not check the address; InsertHyperLink() refuses a
// blank one.
bool ShowInputHyperLink(QString &text, QString &address) {
  Prompt p;
  p.kind = WordProcessor_::kHyperLinkKind;
  p.caption = QStringLiteral("Hyper Link");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("Text"), text}, {QStringLiteral("HyperLink"), address}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return false;
  text = a.fields.value(QStringLiteral("Text")).toString();
  address = a.fields.value(QStringLiteral("HyperLink")).toString();
  return true;
}

// Ties the two prompt kinds used in this code to the functions that build their dialogs. It
// belongs before the first such prompt, so that the kind is known when it is asked.
void registerWordProcessorForms() {
  registerPromptForm(WordProcessor_::kHyperLinkKind, &WordProcessor_::hyperLinkForm);
  registerPromptForm(WordProcessor_::kValuesKind, &WordProcessor_::valuesForm);
}

}  // namespace kivo

#include "moc_WordProcessor.cpp"

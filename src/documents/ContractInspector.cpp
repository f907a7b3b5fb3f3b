// The contract form editor's object inspector.
#include "documents/ContractInspector.h"

#include "documents/ContractPageView.h"
#include "ui/UsefulUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kivo {

namespace {

// Maps the Kind box's index to a kind, in both directions. The order must match the items added to
// m_kind in the constructor, and the upper bound of 5 in apply must follow the length of this
// list.
constexpr TWPFObjectKind kInspectorKinds[] = {TWPFObjectKind::Text,      TWPFObjectKind::FormattedText,
                                              TWPFObjectKind::CheckMark, TWPFObjectKind::Label,
                                              TWPFObjectKind::Line,      TWPFObjectKind::Frame};

// With keyboard tracking off, valueChanged waits until the typing is finished, so entering "12.5"
// makes one change to the object and not one for each key.
QDoubleSpinBox *millimetres(QWidget *parent, double min, double max, double step = 0.1) {
  auto *box = new QDoubleSpinBox(parent);
  box->setRange(min, max);
  box->setDecimals(2);
  box->setSingleStep(step);
  box->setSuffix(QStringLiteral(" mm"));
  box->setKeyboardTracking(false);
  return box;
}

}  // namespace

// Builds one editor for each property and wires them in a loop: an edit goes through apply to the
// view, and the view's signals come back through Reload. The inspector holds no copy of the
// object, just the editors' contents; the closing Reload gives them their first values.
TContractInspector::TContractInspector(TContractPageView *view, QWidget *parent) : QWidget(parent), m_view(view) {
  setObjectName(QStringLiteral("WPFObjectInspector1"));
  auto *form = new QFormLayout(this);
  m_name = new QLineEdit(this);
  m_name->setObjectName(QStringLiteral("eDataName"));
  m_kind = new QComboBox(this);
  m_kind->addItems({tr("Text"), tr("Formatted text"), tr("Check mark"), tr("Label"), tr("Line"), tr("Frame")});
  // Positions may be negative, so an object can start left of or above the page's origin; widths
  // and heights start at 0.
  m_x = millimetres(this, -100, 2000);
  m_x->setObjectName(QStringLiteral("eLeft"));
  m_y = millimetres(this, -100, 2000);
  m_y->setObjectName(QStringLiteral("eTop"));
  m_w = millimetres(this, 0, 2000);
  m_w->setObjectName(QStringLiteral("eWidth"));
  m_h = millimetres(this, 0, 2000);
  m_h->setObjectName(QStringLiteral("eHeight"));
  m_family = new QFontComboBox(this);
  m_size = new QDoubleSpinBox(this);
  m_size->setRange(4, 72);
  m_size->setDecimals(1);
  m_size->setSuffix(QStringLiteral(" pt"));
  m_size->setKeyboardTracking(false);
  m_bold = new QCheckBox(tr("Bold"), this);
  m_italic = new QCheckBox(tr("Italic"), this);
  m_underline = new QCheckBox(tr("Underline"), this);
  m_hAlign = new QComboBox(this);
  m_hAlign->addItems({tr("Left"), tr("Centre"), tr("Right")});
  m_vAlign = new QComboBox(this);
  m_vAlign->addItems({tr("Top"), tr("Centre"), tr("Bottom")});
  m_wrap = new QCheckBox(tr("Word wrap"), this);
  m_input = new QCheckBox(tr("Input (changed while completing the form)"), this);
  m_input->setObjectName(QStringLiteral("cbInput"));
  m_group = new QLineEdit(this);
  m_group->setObjectName(QStringLiteral("eGroup"));
  m_checked = new QCheckBox(tr("Checked"), this);
  m_lineWidth = millimetres(this, 0.05, 10, 0.05);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("mText"));
  m_text->setMaximumHeight(90);
  form->addRow(tr("Data name"), m_name);
  form->addRow(tr("Kind"), m_kind);
  form->addRow(tr("Left"), m_x);
  form->addRow(tr("Top"), m_y);
  form->addRow(tr("Width"), m_w);
  form->addRow(tr("Height"), m_h);
  form->addRow(tr("Font"), m_family);
  form->addRow(tr("Size"), m_size);
  form->addRow(QString(), m_bold);
  form->addRow(QString(), m_italic);
  form->addRow(QString(), m_underline);
  form->addRow(tr("Across"), m_hAlign);
  form->addRow(tr("Down"), m_vAlign);
  form->addRow(QString(), m_wrap);
  form->addRow(QString(), m_input);
  form->addRow(tr("Check group"), m_group);
  form->addRow(QString(), m_checked);
  form->addRow(tr("Line width"), m_lineWidth);
  form->addRow(tr("Text"), m_text);

  const auto changed = [this] { apply(); };
  for (QLineEdit *e : {m_name, m_group})
    connect(e, &QLineEdit::editingFinished, this, changed);
  for (QDoubleSpinBox *e : {m_x, m_y, m_w, m_h, m_size, m_lineWidth})
    connect(e, &QDoubleSpinBox::valueChanged, this, changed);
  for (QComboBox *e : {m_kind, m_hAlign, m_vAlign})
    connect(e, &QComboBox::currentIndexChanged, this, changed);
  connect(m_family, &QFontComboBox::currentFontChanged, this, changed);
  for (QCheckBox *e : {m_bold, m_italic, m_underline, m_wrap, m_input, m_checked})
    connect(e, &QCheckBox::toggled, this, changed);
  // QPlainTextEdit has no signal for the end of editing, so the filter watches for the loss of
  // focus instead.
  m_text->installEventFilter(this);
  connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
    // Typing is taken when the text box is left, not on every key.
    m_text->setProperty("dirty", true);
  });
  connect(view, &TContractPageView::selectionChanged, this, &TContractInspector::Reload);
  connect(view, &TContractPageView::changed, this, &TContractInspector::Reload);
  Reload();
}

// Filling the editors fires the same signals as a user's edit. While m_loading is set, apply
// ignores them; without it, the first value set would write the previous object's remaining values
// into the newly selected one.
void TContractInspector::Reload() {
  m_loading = true;
  const TWPFObject *o = m_view->SelectedObject();
  setEnabled(o != nullptr);
  // With nothing selected the disabled editors show a default object's values, not those of the
  // last selection.
  const TWPFObject none;
  const TWPFObject &v = o ? *o : none;
  m_name->setText(v.dataName);
  m_kind->setCurrentIndex(
      int(std::find(std::begin(kInspectorKinds), std::end(kInspectorKinds), v.kind) - std::begin(kInspectorKinds)));
  m_x->setValue(v.rect.x());
  m_y->setValue(v.rect.y());
  m_w->setValue(v.rect.width());
  m_h->setValue(v.rect.height());
  m_family->setCurrentFont(QFont(v.font.family));
  m_size->setValue(v.font.pointSize);
  m_bold->setChecked(v.font.bold);
  m_italic->setChecked(v.font.italic);
  m_underline->setChecked(v.font.underline);
  // Keeps an alignment from outside 0 to 2 within the three items of the box: a stored 7 shows as
  // the last one.
  m_hAlign->setCurrentIndex(std::clamp(v.hAlign, 0, 2));
  m_vAlign->setCurrentIndex(std::clamp(v.vAlign, 0, 2));
  m_wrap->setChecked(v.wordWrap);
  m_input->setChecked(v.input);
  m_group->setText(v.group);
  m_checked->setChecked(v.checked);
  m_lineWidth->setValue(v.lineWidth);
  if (!m_text->hasFocus())
    m_text->setPlainText(v.text);
  // Must come after setPlainText, which itself fires textChanged and so sets the flag.
  m_text->setProperty("dirty", false);
  m_loading = false;
}

// Takes over typed text when the box loses the focus, and just when something was typed. The event
// is still passed on, so the box handles its focus change as usual.
bool TContractInspector::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_text && event->type() == QEvent::FocusOut && m_text->property("dirty").toBool())
    apply();
  return QWidget::eventFilter(watched, event);
}

// The child editors are deleted by the QWidget destructor, after this class's own part is gone. A
// signal from one of them at that point must not reach apply, so the connections have to be dealt
// with here.
TContractInspector::~TContractInspector() { disconnectChildrenFrom(this); }

// Writes the whole set of editors back, whichever one changed, as a single change handed to the
// view. It does nothing during a reload or without a selection.
void TContractInspector::apply() {
  const TWPFObject *o = m_view->SelectedObject();
  if (m_loading || !o)
    return;
  // Starting from a copy keeps the properties that have no editor here, and leaves the view's own
  // object untouched until the view makes the change.
  TWPFObject v = *o;
  v.dataName = m_name->text().trimmed();
  // A combo box without a current item reports -1, which the clamp turns into the first kind,
  // Text, so the array is not read out of bounds.
  v.kind = kInspectorKinds[std::clamp(m_kind->currentIndex(), 0, 5)];
  v.rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
  v.font.family = m_family->currentFont().family();
  v.font.pointSize = m_size->value();
  v.font.bold = m_bold->isChecked();
  v.font.italic = m_italic->isChecked();
  v.font.underline = m_underline->isChecked();
  v.hAlign = m_hAlign->currentIndex();
  v.vAlign = m_vAlign->currentIndex();
  v.wordWrap = m_wrap->isChecked();
  v.input = m_input->isChecked();
  v.group = m_group->text().trimmed();
  v.lineWidth = m_lineWidth->value();
  // Untouched text stays exactly as stored; a round trip through the text box could alter it, for
  // example its line endings.
  if (m_text->property("dirty").toBool())
    v.text = m_text->toPlainText();
  // A check through the inspector clears the rest of its group, as a click does.
  if (m_checked->isChecked() != v.checked && v.kind == TWPFObjectKind::CheckMark && m_view->CurrentPage()) {
    // SetChecked works on a form, so a scratch one gets a copy of the page. The edited object goes
    // in first, still with its old check state, so that SetChecked makes the change itself. If
    // objects 3 and 5 share a group and 3 is checked, checking 5 alters both, so the whole object
    // list goes back in one ChangeObjects call.
    TWPForm copy;
    copy.pages << *m_view->CurrentPage();
    copy.pages[0].objects[m_view->Selected()] = v;
    copy.SetChecked(copy.pages[0].objects[m_view->Selected()], m_checked->isChecked());
    m_view->ChangeObjects(copy.pages[0].objects, tr("Check mark"));
    return;
  }
  // Reached when the check state is unchanged or the kind is not a check mark; no other object is
  // affected, so the selected one is enough.
  v.checked = m_checked->isChecked();
  m_view->ChangeSelected(v, tr("Properties"));
}

}  // namespace kivo

#include "moc_ContractInspector.cpp"

// The listing features entry form: one page per features page, its fields placed as their rows say.
#include "ui/FldEnt.h"

#include "common/Dialogs.h"
#include "data/core/SCodeF.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "ui/UsefulUi.h"

#include "ui_FldEnt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kivo {

// Builds a modal form from table rows for each call and turns what was entered back into one
// features text. Execute sets the order: placePages adds a tab per page row, placeField puts
// pre-filled inputs on it, exec waits for the user, buildText reads the inputs back and freePages
// removes the tabs. These steps share m_pages, which records the placed inputs in page order and
// also tells focusFirstField and turnPage where to go. The form outlives a call through this
// guarded pointer, so m_pages must be empty again before the next one.
QPointer<TFieldEnt> FieldEnt;

namespace {

// The input control stands this far below its label.
constexpr int kInputBelowLabel = 13;
// An entry or memo keeps this much room to the page control's right edge.
constexpr int kRightRoom = 10;
// The width a long entry takes.
constexpr int kLongEntryWidth = 121;

}  // namespace

bool ShowFieldEnt(const QString &category, QString &features, const FeaturesListFiller &fillList) {
  try {
    // Execute assigns `features` as its last step, so a DbError thrown while the pages are read
    // leaves the caller's text alone. Other kinds of exception pass on to the caller.
    return CheckAndCreateForm(FieldEnt)->Execute(category, features, fillList);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

TFieldEnt::TFieldEnt(QWidget *parent) : QDialog(parent), ui(new Ui::TFieldEnt) {
  ui->setupUi(this);
  ui->edNextPage->setBackgroundRole(QPalette::Window);
  // A line edit fills its field with the Base colour, so Base gets the form's Window colour and
  // the entry blends into the panel.
  QPalette menuColour = ui->edNextPage->palette();
  menuColour.setColor(QPalette::Base, palette().color(QPalette::Window));
  ui->edNextPage->setPalette(menuColour);
  ui->edNextPage->installEventFilter(this);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFieldEnt::~TFieldEnt() = default;

bool TFieldEnt::Execute(const QString &category, QString &features, const FeaturesListFiller &fillList) {
  // The pages and the filler belong to this call alone, whatever way it ends.
  struct EndOfCall {
    TFieldEnt *form;
    // Runs on a throw as well as on a return, so pages placed before a table failed are removed
    // too. On OK it runs after buildText has read the inputs, which it deletes.
    ~EndOfCall() {
      form->freePages();
      form->m_fillList = nullptr;
    }
  } endOfCall{this};
  // Must be set before placePages, since placeField calls it to fill the combo boxes.
  m_fillList = fillList;
  placePages(category, features);
  ui->PageControl1->setCurrentIndex(0);
  focusFirstField(0);
  if (exec() != QDialog::Accepted)
    return false;
  features = buildText();
  return true;
}

void TFieldEnt::placePages(const QString &category, const QString &features) {
  QString heading;  // the heading the fields of a page are read under
  for (const FeaturesPageRow &row : LoadFeaturesPages(category)) {
    // A page that does not show its heading keeps the one before it: with pages A (shown), B (not
    // shown) and C (shown), the fields of B are read under A's heading.
    if (row.page.showHeading)
      heading = row.page.heading;
    PlacedPage page;
    page.page = row.page;
    page.widget = new QWidget;
    page.widget->setObjectName(QStringLiteral("Page%1").arg(m_pages.size() + 1));
    ui->PageControl1->addTab(page.widget, row.page.heading);
    // Appended before its fields are loaded: placeField adds to this stored copy, and freePages
    // can find the page if the load throws.
    m_pages.append(page);
    for (const FeaturesFieldRow &field : LoadFeaturesFields(row.code))
      placeField(m_pages.last(), field, features, heading);
  }
  // Fields in page order, then the buttons and the page-turning entry.
  QWidget *previous = nullptr;
  for (const PlacedPage &page : std::as_const(m_pages))
    for (const PlacedField &field : page.fields) {
      if (previous)
        setTabOrder(previous, field.input);
      previous = field.input;
    }
  if (previous)
    setTabOrder(previous, ui->bbOK);
  setTabOrder(ui->bbOK, ui->bbCancel);
  // Puts the page-turning entry right after Cancel; tabbing into it is what calls turnPage.
  setTabOrder(ui->bbCancel, ui->edNextPage);
}

void TFieldEnt::placeField(PlacedPage &page, const FeaturesFieldRow &row, const QString &features,
                           const QString &heading) {
  // Such a row gets no widget and no record in page.fields, so buildText leaves it out as well.
  if (row.kind == FeatureKind::None)
    return;
  const FeatureReading reading =
      readFeatureValue(features, heading, row.name, page.page.fieldFont, page.page.fieldHeadingFont);
  const QPoint inputAt(row.across, row.top + kInputBelowLabel);
  // An entry or memo that would reach past the page control is narrowed to fit.
  const auto fitted = [this, &inputAt](int w) {
    // In a form 400 wide, an entry at 300 with width 121 would need 300 + 121 + 10 = 431, so it is
    // cut to 400 - 300 - 10 = 90.
    return inputAt.x() + w + kRightRoom > width() ? width() - inputAt.x() - kRightRoom : w;
  };
  QWidget *input = nullptr;
  if (row.kind == FeatureKind::Check) {
    auto *box = new QCheckBox(row.name, page.widget);
    // For a check box the presence of the feature is the answer; any value read with it is not
    // used.
    box->setChecked(reading.found);
    box->move(row.across, row.top + kInputBelowLabel);
    box->resize(row.width, box->sizeHint().height());
    input = box;
  } else {
    auto *label = new QLabel(row.name, page.widget);
    label->setTextFormat(Qt::PlainText);
    label->move(row.across, row.top);
    label->adjustSize();
    if (row.kind == FeatureKind::Memo) {
      auto *memo = new QPlainTextEdit(page.widget);
      // Without this, Tab would type a tab character and the focus could not travel on to the
      // buttons and the next page.
      memo->setTabChangesFocus(true);
      QString value = reading.value;
      memo->setPlainText(value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      memo->setGeometry(QRect(inputAt, QSize(fitted(row.width), row.height)));
      input = memo;
    } else if (row.kind == FeatureKind::Combo) {
      auto *box = new QComboBox(page.widget);
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
      QStringList items;
      if (m_fillList)
        m_fillList(row.lookup, items);
      box->addItems(items);
      // Filling an empty combo box selects its first item. Clearing that first lets the stored
      // value stand alone, even when it is empty or not in the list.
      box->setCurrentIndex(-1);
      box->setEditText(reading.value);
      box->setGeometry(QRect(inputAt, QSize(row.width, box->sizeHint().height())));
      input = box;
    } else {
      auto *entry = new QLineEdit(reading.value, page.widget);
      // Shows the start of a text longer than the entry instead of its end.
      entry->setCursorPosition(0);
      const int w = row.kind == FeatureKind::Long ? kLongEntryWidth : row.width;
      entry->setGeometry(QRect(inputAt, QSize(fitted(w), entry->sizeHint().height())));
      input = entry;
    }
  }
  input->setObjectName(row.name);
  page.fields.append({row.kind, row.name, input});
}

// Reads each input by its widget class and passes the kind along unchanged. A check box fills only
// `checked`, the others only `text`, and a page without fields is still handed on with an empty
// list.
QString TFieldEnt::buildText() const {
  QList<FeaturesPageValues> pages;
  for (const PlacedPage &page : m_pages) {
    FeaturesPageValues values{page.page, {}};
    for (const PlacedField &field : page.fields) {
      FeatureValue v{field.kind, field.name, QString(), false};
      if (auto *box = qobject_cast<QCheckBox *>(field.input))
        v.checked = box->isChecked();
      else if (auto *memo = qobject_cast<QPlainTextEdit *>(field.input))
        v.text = memo->toPlainText();
      else if (auto *combo = qobject_cast<QComboBox *>(field.input))
        v.text = combo->currentText();
      else if (auto *entry = qobject_cast<QLineEdit *>(field.input))
        v.text = entry->text();
      values.values.append(v);
    }
    pages.append(values);
  }
  return buildFeaturesText(pages);
}

void TFieldEnt::freePages() {
  while (!m_pages.isEmpty()) {
    const PlacedPage page = m_pages.takeLast();
    ui->PageControl1->removeTab(ui->PageControl1->indexOf(page.widget));
    // removeTab only takes the page out of the tab widget. Deleting the page widget also deletes
    // its child labels and inputs.
    delete page.widget;
  }
}

void TFieldEnt::focusFirstField(int page) {
  if (page >= 0 && page < m_pages.size() && !m_pages.at(page).fields.isEmpty())
    m_pages.at(page).fields.first().input->setFocus(Qt::TabFocusReason);
  else
    ui->bbOK->setFocus(Qt::TabFocusReason);
}

void TFieldEnt::turnPage() {
  if (m_pages.isEmpty()) {
    ui->bbOK->setFocus(Qt::TabFocusReason);
    return;
  }
  // The empty case is handled above because the remainder by zero is undefined. With three pages,
  // index 2 gives (2 + 1) % 3 = 0, the first page.
  const int next = (ui->PageControl1->currentIndex() + 1) % int(m_pages.size());
  ui->PageControl1->setCurrentIndex(next);
  focusFirstField(next);
}

bool TFieldEnt::eventFilter(QObject *watched, QEvent *event) {
  // The focus reason is not looked at, so a mouse click or Shift+Tab into the entry turns the page
  // just as Tab does.
  if (watched == ui->edNextPage && event->type() == QEvent::FocusIn)
    turnPage();
  return QDialog::eventFilter(watched, event);
}

}  // namespace kivo

#include "moc_FldEnt.cpp"

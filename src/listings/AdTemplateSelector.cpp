// The advert template line picker.
#include "listings/AdTemplateSelector.h"

#include "ui_AdTemplateSelector.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/listings/AdvertTemplateData.h"
#include "listings/AdTemplateClassSelector.h"
#include "listings/AdvertTemplateLineEditor.h"

#include "db/Query.h"

namespace kivo {

// Shows the lines of one template group and hands back the text of the line accepted. Choose
// stores the group in m_group before anything else, because the query in Reload and every edit
// depend on it. A line is addressed by m_group plus its LineOrder, which each list item carries
// under Qt::UserRole. Edits go through CreateAdvertTemplates and are followed by Reload, which
// also brings the buttons into step with the list.
TfAdvertTemplateSelector::TfAdvertTemplateSelector(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfAdvertTemplateSelector) {
  ui->setupUi(this);
  auto on = [this](QPushButton *b, std::function<void()> step) {
    connect(b, &QPushButton::clicked, this, [step] { reportingDataErrors(step); });
  };
  on(ui->bbNew, [this] { newLine(); });
  on(ui->bbEdit, [this] { editLine(); });
  on(ui->bbDelete, [this] { deleteLine(); });
  on(ui->bbMove, [this] { moveLine(); });
  on(ui->bbUp, [this] { upDown(true); });
  on(ui->bbDown, [this] { upDown(false); });
  connect(ui->DBGrid1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfAdvertTemplateSelector::~TfAdvertTemplateSelector() = default;

void TfAdvertTemplateSelector::Reload(int selectOrder) {
  // Taken before clear() empties the list. The selection is held by order number and not by text,
  // which matters to upDown, where the numbers pass to other lines.
  const int keep = selectOrder ? selectOrder : CurrentOrder();
  ui->DBGrid1->clear();
  db::Query q;
  q.setSql(QStringLiteral("SELECT LineOrder, BodyText FROM ADVERTTEMPLATEITEMS WHERE GroupID = :g ORDER BY LineOrder"));
  q.setParam(QStringLiteral("g"), m_group);
  q.open();
  for (q.first(); !q.eof(); q.next()) {
    auto *item = new QListWidgetItem(q.field("BodyText").asString(), ui->DBGrid1);
    item->setData(Qt::UserRole, q.field("LineOrder").asInteger());
    if (item->data(Qt::UserRole).toInt() == keep)
      ui->DBGrid1->setCurrentItem(item);
  }
  if (!ui->DBGrid1->currentItem() && ui->DBGrid1->count() > 0)
    ui->DBGrid1->setCurrentRow(0);
  // Has to follow the refill, since it goes by the row count. New is not among the buttons it
  // disables, so an empty group can still get its first line.
  updateButtons();
}

int TfAdvertTemplateSelector::CurrentOrder() const {
  const QListWidgetItem *item = ui->DBGrid1->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfAdvertTemplateSelector::updateButtons() {
  const bool any = ui->DBGrid1->count() > 0;
  for (QPushButton *b : {ui->bbEdit, ui->bbDelete, ui->bbMove, ui->bbUp, ui->bbDown})
    b->setEnabled(any);
}

bool TfAdvertTemplateSelector::Choose(int groupId, QString &text) {
  m_group = groupId;
  reportingDataErrors([&] { Reload(); });
  // OK on an empty group has no current item; it counts as no choice and leaves `text` untouched.
  if (exec() != QDialog::Accepted || !ui->DBGrid1->currentItem())
    return false;
  text = ui->DBGrid1->currentItem()->text();
  return true;
}

void TfAdvertTemplateSelector::newLine() {
  QString text;
  if (!ShowEditAdvertTemplateLine(text))
    return;
  // AppendLine's result is used as the order to select, so the added line becomes current.
  Reload(CreateAdvertTemplates().AppendLine(m_group, text));
}

void TfAdvertTemplateSelector::editLine() {
  const QListWidgetItem *item = ui->DBGrid1->currentItem();
  if (!item)
    return;
  QString text = item->text();
  if (!ShowEditAdvertTemplateLine(text))
    return;
  CreateAdvertTemplates().SetLineText(m_group, CurrentOrder(), text);
  Reload();
}

void TfAdvertTemplateSelector::deleteLine() {
  if (!ui->DBGrid1->currentItem() || !confirm(tr("Delete this Advert Text")))
    return;
  CreateAdvertTemplates().DeleteLine(m_group, CurrentOrder());
  Reload();
}

void TfAdvertTemplateSelector::moveLine() {
  if (!ui->DBGrid1->currentItem())
    return;
  const int to = ShowMoveAdTemplateTo();
  // 0 means the group picker was cancelled or had no group to offer; the line then stays where it
  // is.
  if (to == 0)
    return;
  CreateAdvertTemplates().MoveLine(m_group, CurrentOrder(), to);
  Reload();
}

void TfAdvertTemplateSelector::upDown(bool up) {
  if (!ui->DBGrid1->currentItem())
    return;
  const int row = ui->DBGrid1->currentRow();
  const int order = CurrentOrder();
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  // A move that reports false changes neither the list nor the selection, so the row arithmetic
  // below runs only after a successful one.
  if (!(up ? t.MoveLineUp(m_group, order) : t.MoveLineDown(m_group, order)))
    return;
  // The line keeps its text and follows it to its new place.
  ui->DBGrid1->setUpdatesEnabled(false);
  Reload();
  // Reload selects by the old order number, which now belongs to another line. For a line moved up
  // from row 3 the selection is therefore put on row 2. Updates are off meanwhile, so the
  // selection is not seen jumping.
  ui->DBGrid1->setCurrentRow(up ? row - 1 : row + 1);
  ui->DBGrid1->setUpdatesEnabled(true);
}

bool ShowAdTemplateSelector(int groupId, QString &text) {
  TfAdvertTemplateSelector form;
  return form.Choose(groupId, text);
}

}  // namespace kivo

#include "moc_AdTemplateSelector.cpp"

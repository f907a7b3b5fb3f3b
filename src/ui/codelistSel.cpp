// The "Choices Dialog" over one code list.
#include "ui/codelistSel.h"

#include "ui_codelistSel.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSet>

namespace kivo {

// Lets the user pick entries of one code list in a modal dialog and turns the picks into a comma
// list of short codes. Execute reads the rows once and uses that same snapshot to build the tree,
// to fill the chosen list and to compose the answer. Items in both lists carry their row's Code
// under RowCodeRole, which is how a pick is traced back to its row. Buttons, double-clicks and
// drops run the same include and exclude routines, and these refresh the buttons after changing
// the chosen list.
Q_LOGGING_CATEGORY(lcCodeList, "kivo.codelist")

namespace {

constexpr int RowCodeRole = Qt::UserRole;

// The whole codes of a comma list: "A, AB ,,B" -> {A, AB, B}.
QSet<QString> codesOf(const QString &list) {
  QSet<QString> codes;
  for (const QString &part : list.split(QLatin1Char(',')))
    if (const QString c = part.trimmed(); !c.isEmpty())
      codes.insert(c);
  return codes;
}

// The first 16 x 16 image of a head's glyph file in the buttons folder; none when the file is
// missing or unreadable (a missing picture costs the head its image, not the whole dialog).
QIcon glyphOf(const QString &picture) {
  // The picture must be a plain file name: one with a slash or backslash, or with a leading dot,
  // would lead out of the buttons folder and gives no icon.
  if (picture.contains(QLatin1Char('/')) || picture.contains(QLatin1Char('\\')) || picture.startsWith(QLatin1Char('.')))
    return QIcon();
  const QString file = FindEntryNoCase(kivoIni().GetButtonsDir(), picture + QStringLiteral(".bmp"), false);
  QPixmap strip;
  if (file.isEmpty() || !strip.load(file)) {
    qCWarning(lcCodeList) << "No glyph" << picture << "in" << kivoIni().GetButtonsDir();
    return QIcon();
  }
  // Only the leftmost square of the strip is used; qMin keeps the copy inside a picture smaller
  // than 16 pixels, where copy would otherwise pad the icon.
  return QIcon(strip.copy(0, 0, qMin(16, strip.width()), qMin(16, strip.height())));
}

}  // namespace

TCodeListDlg::TCodeListDlg(QWidget *parent) : QDialog(parent), ui(new Ui::TCodeListDlg) {
  ui->setupUi(this);
  // Must follow setupUi, which gives the form the size that is frozen here.
  setFixedSize(size());
  connect(ui->IncludeBtn, &QToolButton::clicked, this, &TCodeListDlg::include);
  connect(ui->IncAllBtn, &QToolButton::clicked, this, &TCodeListDlg::includeAll);
  connect(ui->ExcludeBtn, &QToolButton::clicked, this, &TCodeListDlg::exclude);
  connect(ui->ExAllBtn, &QToolButton::clicked, this, &TCodeListDlg::excludeAll);
  connect(ui->HelpBtn, &QPushButton::clicked, this, &TCodeListDlg::showHelp);
  connect(ui->SrcList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { includeItem(item); });
  connect(ui->DstList, &QListWidget::itemDoubleClicked, this, [this] { exclude(); });
  // Drops are ours: the lists never take each other's items as the views would.
  ui->SrcList->viewport()->installEventFilter(this);
  ui->DstList->viewport()->installEventFilter(this);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
TCodeListDlg::~TCodeListDlg() = default;

// Both ends of the range are typeId, which limits the loop to that one list. The rows come back in
// the index's order, and Execute later gives the chosen codes in that order.
QList<TCodeListDlg::CodeRow> TCodeListDlg::readRows(const QString &typeId) {
  QList<CodeRow> rows;
  db::Table codes(QStringLiteral("codedata"));
  codes.setIndexName(QStringLiteral("GroupDescIdx"));
  codes.open();
  codes.setRange({typeId}, {typeId});
  for (codes.first(); !codes.eof(); codes.next()) {
    CodeRow r;
    r.code = codes.field(QStringLiteral("Code")).asInteger();
    r.shortCode = codes.field(QStringLiteral("Short")).asString();
    r.description = codes.field(QStringLiteral("Description")).asString();
    // Kept as a variant so that a null group can be told from a value: with groups shown, a null
    // makes the row a head.
    r.groupId = codes.field(QStringLiteral("GroupID")).value();
    r.picture = codes.field(QStringLiteral("Picture")).asString().trimmed();
    rows << r;
  }
  return rows;
}

// Works in two passes: the first creates the items and notes the heads, the second places them, so
// a head is known even when it comes after its entries. The items list points into rows, which
// must therefore stay unchanged until the end.
void TCodeListDlg::fillTree(const QList<CodeRow> &rows, bool showGroups, bool showImages) {
  ui->SrcList->clear();
  const auto isEntry = [showGroups](const CodeRow &r) {
    return !showGroups || (!r.shortCode.trimmed().isEmpty() && !r.groupId.isNull());
  };
  // Heads by group, so an entry whose description sorts before its head's still lands under
  // its own head rather than under the previous group's.
  QHash<QString, QTreeWidgetItem *> headOfGroup;
  QHash<QTreeWidgetItem *, QIcon> glyphOfHead;
  QList<QPair<const CodeRow *, QTreeWidgetItem *>> items;
  for (const CodeRow &r : rows) {
    // Rows whose description starts with ALL, in upper or lower case, are left out of the tree.
    // Execute applies the same test to the pre-chosen entries and to the offered codes, and the
    // three must agree.
    if (r.description.startsWith(QLatin1String("ALL"), Qt::CaseInsensitive))
      continue;
    auto *item = new QTreeWidgetItem(QStringList{r.description});
    item->setData(0, RowCodeRole, r.code);
    items.append({&r, item});
    if (showGroups && !isEntry(r)) {
      // The first head of a group takes its entries; a second head with the same group still gets
      // its own top-level place but no children.
      if (!r.groupId.isNull() && !headOfGroup.contains(r.groupId.toString()))
        headOfGroup.insert(r.groupId.toString(), item);
      if (showImages && !r.picture.isEmpty())
        glyphOfHead.insert(item, glyphOf(r.picture));
    }
  }
  QTreeWidgetItem *lastHead = nullptr;
  for (const auto &[row, item] : items) {
    const CodeRow &r = *row;
    if (!showGroups) {
      ui->SrcList->addTopLevelItem(item);
      continue;
    }
    if (!isEntry(r)) {
      ui->SrcList->addTopLevelItem(item);
      lastHead = item;
      item->setIcon(0, glyphOfHead.value(item));
      continue;
    }
    // An entry whose group has no head goes under the head placed last, or to the top level when
    // no head has been placed yet.
    QTreeWidgetItem *head = headOfGroup.value(r.groupId.toString(), lastHead);
    if (head) {
      head->addChild(item);
      if (showImages)
        item->setIcon(0, glyphOfHead.value(head));
    } else {
      ui->SrcList->addTopLevelItem(item);
    }
  }
  ui->SrcList->setIconSize(QSize(16, 16));
  ui->SrcList->expandAll();
}

QString TCodeListDlg::Execute(const QString &typeId, const QString &current, bool showGroups, bool showImages) {
  const QList<CodeRow> rows = readRows(typeId);
  fillTree(rows, showGroups, showImages);

  ui->DstList->clear();
  const QSet<QString> wanted = codesOf(current);
  for (const CodeRow &r : rows) {
    if (r.description.startsWith(QLatin1String("ALL"), Qt::CaseInsensitive))
      continue;
    const QString code = r.shortCode.trimmed();
    // Stricter than the tree when groups are off: a row without a short code is still shown there,
    // but it is not pre-chosen and adds nothing to the answer.
    const bool entry = !code.isEmpty() && (!showGroups || !r.groupId.isNull());
    if (entry && wanted.contains(code)) {
      auto *item = new QListWidgetItem(r.description, ui->DstList);
      item->setData(RowCodeRole, r.code);
    }
  }
  updateButtons();
  if (exec() != QDialog::Accepted)
    return current;

  // The table's order, not the order of choosing. Heads have no code and add nothing.
  const QList<int> chosen = chosenRows();
  // A set, so a row included twice still gives its code once. With rows A, B, C and the picks C,
  // A, C the answer is "A,C".
  const QSet<int> chosenSet(chosen.cbegin(), chosen.cend());
  QStringList answer;
  QSet<QString> offered;
  for (const CodeRow &r : rows) {
    const QString code = r.shortCode.trimmed();
    if (code.isEmpty())
      continue;
    // Only what the user could have seen counts as offered. A current code that belongs to an ALL
    // row is not offered, so the loop below keeps it.
    if (!r.description.startsWith(QLatin1String("ALL"), Qt::CaseInsensitive) && (!showGroups || !r.groupId.isNull()))
      offered << code;
    if (chosenSet.contains(r.code))
      answer << code;
  }
  // Codes the list does not offer (an office's own labels, rows taken out of the list) could be
  // neither chosen nor taken off here: they stay, after the list's.
  for (const QString &item : current.split(QLatin1Char(','))) {
    const QString code = item.trimmed();
    // Example: current is "ZZ,A", the list offers A and C, and only C is chosen. The answer starts
    // as "C"; ZZ is not offered and is added, A is offered but was taken off, so the result is
    // "C,ZZ". The last test stops a repeated ZZ from being added twice.
    if (!code.isEmpty() && !offered.contains(code) && !answer.contains(code))
      answer << code;
  }
  return answer.join(QLatin1Char(','));
}

QList<int> TCodeListDlg::chosenRows() const {
  QList<int> rows;
  for (int i = 0; i < ui->DstList->count(); ++i)
    rows << ui->DstList->item(i)->data(RowCodeRole).toInt();
  return rows;
}

// Copies the item and leaves the tree as it is. A null item (nothing current in the tree) and a
// text that starts with a space are passed over.
void TCodeListDlg::includeItem(QTreeWidgetItem *item) {
  if (!item || item->text(0).startsWith(QLatin1Char(' ')))
    return;
  auto *chosen = new QListWidgetItem(item->text(0), ui->DstList);
  chosen->setData(RowCodeRole, item->data(0, RowCodeRole));
  updateButtons();
}

void TCodeListDlg::include() { includeItem(ui->SrcList->currentItem()); }

void TCodeListDlg::includeAll() {
  // Every entry not chosen yet (heads only where there are no groups to choose from).
  const QSet<int> have = [this] {
    const QList<int> rows = chosenRows();
    return QSet<int>(rows.cbegin(), rows.cend());
  }();
  for (int i = 0; i < ui->SrcList->topLevelItemCount(); ++i) {
    QTreeWidgetItem *top = ui->SrcList->topLevelItem(i);
    QList<QTreeWidgetItem *> items;
    for (int c = 0; c < top->childCount(); ++c)
      items << top->child(c);
    // A head with children stands only for them and is not included itself; a top-level item
    // without children is taken as an entry.
    if (top->childCount() == 0)
      items << top;
    for (QTreeWidgetItem *item : items)
      if (!have.contains(item->data(0, RowCodeRole).toInt()))
        includeItem(item);
  }
}

void TCodeListDlg::exclude() {
  // Deleting a list item also takes it out of its widget, and selectedItems returns a separate
  // list, so the deletions do not disturb the loop.
  qDeleteAll(ui->DstList->selectedItems());
  updateButtons();
}

void TCodeListDlg::excludeAll() {
  ui->DstList->clear();
  ui->DstList->setFocus();
  updateButtons();
}

void TCodeListDlg::updateButtons() {
  const bool source = ui->SrcList->topLevelItemCount() > 0;
  const bool chosen = ui->DstList->count() > 0;
  ui->IncludeBtn->setEnabled(source);
  ui->IncAllBtn->setEnabled(source);
  ui->ExcludeBtn->setEnabled(chosen);
  ui->ExAllBtn->setEnabled(chosen);
}

void TCodeListDlg::showHelp() {
  showMessage(tr("Double-click an entry of the source list, or select it and press \">\", to choose it. "
                 "Double-click a chosen entry, or select it and press \"<\", to take it off."),
              windowTitle());
}

// Drag events reach a view through its viewport, so the viewports are watched, while source()
// names the list widget itself. Returning true keeps the event from the view's own drop handling.
bool TCodeListDlg::eventFilter(QObject *watched, QEvent *event) {
  const bool onDst = watched == ui->DstList->viewport();
  const bool onSrc = watched == ui->SrcList->viewport();
  if (!onDst && !onSrc)
    return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
    auto *drag = static_cast<QDragMoveEvent *>(event);
    const QObject *from = drag->source();
    const bool across = (onDst && from == ui->SrcList) || (onSrc && from == ui->DstList);
    if (across)
      drag->acceptProposedAction();
    else
      drag->ignore();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto *drop = static_cast<QDropEvent *>(event);
    // The dragged data is not read: include takes the tree's current item and exclude the selected
    // rows.
    if (onDst && drop->source() == ui->SrcList)
      include();
    else if (onSrc && drop->source() == ui->DstList)
      exclude();
    // Ignored, so no view removes what was dragged: including copies, excluding deletes itself.
    drop->setDropAction(Qt::IgnoreAction);
    drop->accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kivo

#include "moc_codelistSel.cpp"

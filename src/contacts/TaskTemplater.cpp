// The template applier.
#include "contacts/TaskTemplater.h"

#include "ui/ChangeDateTime.h"
#include "ui/UsefulUi.h"

#include "data/contacts/TaskTemplatesData.h"

#include "common/Dialogs.h"
#include "db/DbError.h"

#include "ui_TaskTemplater.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>

namespace kivo {

// A QPointer turns null by itself when the form is destroyed, so it cannot be left dangling.
QPointer<TfTaskTemplater> fTaskTemplater;

namespace TaskTemplater {

// All three values sit on column 0 of a line. DaysRole is the item's fixed distance from the start
// date, WhenRole the date and time the line stands on now.
enum Role { LineOrderRole = Qt::UserRole, DaysRole, WhenRole };

}  // namespace TaskTemplater

TfTaskTemplater::TfTaskTemplater(QWidget *parent) : QDialog(parent), ui(new Ui::TfTaskTemplater) {
  ui->setupUi(this);
  ui->lvItems->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Day"), QStringLiteral("Date")});
  auto *change = new QAction(QStringLiteral("Change Date"), ui->lvItems);
  change->setObjectName(QStringLiteral("ChangeDate"));
  ui->lvItems->addAction(change);
  connect(change, &QAction::triggered, this, [this] { ChangeDate(); });
  connect(ui->lvItems, &QTreeWidget::currentItemChanged, this,
          [change](QTreeWidgetItem *current) { change->setEnabled(current != nullptr); });
  change->setEnabled(false);
  connect(ui->StartFrom, &QDateEdit::dateChanged, this, [this](const QDate &d) { SetStartDate(d); });
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfTaskTemplater::~TfTaskTemplater() = default;

// The one place that writes WhenRole, so the stored value and the weekday and date texts cannot
// drift apart.
void TfTaskTemplater::setLineDate(int line, const QDateTime &when) {
  QTreeWidgetItem *item = ui->lvItems->topLevelItem(line);
  item->setData(0, TaskTemplater::WhenRole, when);
  item->setText(1, TemplateItemWeekday(when));
  item->setText(2, TemplateItemWhen(when));
}

QDateTime TfTaskTemplater::LineDateTime(int line) const {
  return ui->lvItems->topLevelItem(line)->data(0, TaskTemplater::WhenRole).toDateTime();
}

// Works in two passes when the date differs: setting the edit raises dateChanged, which calls this
// again with equal dates, and that second call recomputes the lines.
void TfTaskTemplater::SetStartDate(const QDate &start) {
  if (ui->StartFrom->date() != start) {
    ui->StartFrom->setDate(start);  // comes back here through dateChanged
    return;
  }
  // Lines changed by hand are recomputed too: the start date decides every line.
  for (int i = 0; i < ui->lvItems->topLevelItemCount(); ++i)
    setLineDate(i,
                TemplateItemDateTime(start, ui->lvItems->topLevelItem(i)->data(0, TaskTemplater::DaysRole).toDouble()));
}

// Only WhenRole and the texts change here. DaysRole keeps the template's distance, so the next
// change of start date replaces a date set by hand.
void TfTaskTemplater::ChangeDate() {
  QTreeWidgetItem *item = ui->lvItems->currentItem();
  if (!item)
    return;
  const int line = ui->lvItems->indexOfTopLevelItem(item);
  QDateTime when = LineDateTime(line);
  if (ChangeDateAndTime(when))
    setLineDate(line, when);
}

// Answers 0 when the template is missing, the dialog is cancelled or applying fails. Database
// errors raised before the dialog opens are not caught here but reach ShowTaskTemplater.
int TfTaskTemplater::Execute(int contact, int listing, const QString &shortCode) {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  if (!m.LocateTemplate(shortCode)) {
    messageDlg(QStringLiteral("The task template \"%1\" no longer exists").arg(shortCode), MsgType::Error, Ok);
    return 0;
  }
  ui->lHeading->setText(m.tTTHeader.field(QStringLiteral("Description")).asString());
  const QDate today = QDate::currentDate();
  // The form is reused, so the lines of the previous template have to go first.
  ui->lvItems->clear();
  const QList<TTemplateLine> lines = m.TemplateLines(shortCode, today);
  for (const TTemplateLine &l : lines) {
    auto *item = new QTreeWidgetItem(ui->lvItems, {l.description});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, l.ticked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, TaskTemplater::LineOrderRole, l.lineOrder);
    // DaysRole must be filled before SetStartDate below, which works out each line's date and
    // texts from it.
    item->setData(0, TaskTemplater::DaysRole, DaysAfterStart(today, l.when));
  }
  {
    // If the edit already shows today, setDate raises no signal; otherwise it would raise one.
    // Blocking it and calling SetStartDate directly computes the lines exactly once in both cases.
    const QSignalBlocker block(ui->StartFrom);
    ui->StartFrom->setDate(today);
  }
  SetStartDate(today);
  if (exec() != QDialog::Accepted)
    return 0;
  // Unticked lines are passed on too, each with its tick state, so it is ApplyTemplate that has to
  // tell them apart.
  QList<TTemplateLine> chosen;
  for (int i = 0; i < ui->lvItems->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = ui->lvItems->topLevelItem(i);
    chosen.append({item->data(0, TaskTemplater::LineOrderRole).toInt(), item->text(0), LineDateTime(i),
                   item->checkState(0) == Qt::Checked});
  }
  try {
    return m.ApplyTemplate(shortCode, contact, listing, chosen);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return 0;
  }
}

bool ShowTaskTemplater(int contact, int listing, const QString &shortCode) {
  try {
    return CheckAndCreateForm(fTaskTemplater)->Execute(contact, listing, shortCode) > 0;
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  }
}

}  // namespace kivo

#include "moc_TaskTemplater.cpp"

// The reconcile form and its place in the dialogs service.
#include "ui/ReconcileError.h"

#include "ui/WidgetDialogs.h"

#include "data/core/ReconcileDialog.h"

#include "ui_ReconcileError.h"

#include <QDate>

namespace kivo {

namespace ReconcileErrorDetail {

// Presents one failed update as a grid of fields and turns the user's choice into a prompt answer.
// The registered handler builds a form for each prompt, and Show stores the prompt's fields and
// fills the grid through ShowRows. After exec, Action and Corrected read the answer straight from
// the widgets, so the form must still exist then. This helper fixes the text form in which values
// are both displayed and compared.
QString shown(const QVariant &v) {
  if (v.isNull() || !v.isValid())
    return QString();
  if (v.typeId() == QMetaType::QDate)
    return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  return v.toString();
}

}  // namespace ReconcileErrorDetail

using namespace ReconcileErrorDetail;

TReconcileErrorForm::TReconcileErrorForm(QWidget *parent) : QDialog(parent), ui(new Ui::TReconcileErrorForm) {
  ui->setupUi(this);
  connect(ui->cbConflictsOnly, &QCheckBox::toggled, this, [this] { ShowRows(); });
  connect(ui->bbOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

TReconcileErrorForm::~TReconcileErrorForm() = default;

void TReconcileErrorForm::Show(const QString &message, const QVariantMap &fields) {
  // Kept because ShowRows reads the values from here again each time the conflicts box is toggled.
  m_fields = fields;
  ui->lTable->setText(QStringLiteral("Table: %1").arg(fields.value(QStringLiteral("table")).toString()));
  ui->lMessage->setText(message);
  const bool exists = fields.value(QStringLiteral("storedExists")).toBool();
  // Nothing to merge into or correct once the row is gone.
  ui->rbMerge->setEnabled(exists);
  ui->rbCorrect->setEnabled(exists);
  ShowRows();
}

void TReconcileErrorForm::ShowRows() {
  const QStringList names = m_fields.value(QStringLiteral("fieldNames")).toStringList();
  const QVariantList edited = m_fields.value(QStringLiteral("edited")).toList();
  const QVariantList stored = m_fields.value(QStringLiteral("stored")).toList();
  const QVariantList original = m_fields.value(QStringLiteral("original")).toList();
  const bool onlyConflicts = ui->cbConflictsOnly->isChecked();
  QTableWidget *grid = ui->grdFields;
  grid->setRowCount(int(names.size()));
  for (int i = 0; i < names.size(); ++i) {
    // QList::value gives an invalid QVariant past the end, so a list shorter than the names shows
    // blank cells instead of failing.
    const QString mine = shown(edited.value(i)), theirs = shown(stored.value(i)), first = shown(original.value(i));
    const QStringList cells{names[i], mine, theirs, first};
    for (int c = 0; c < cells.size(); ++c) {
      // The table takes ownership of the item and deletes the one it replaces, so refilling does
      // not leak.
      auto *item = new QTableWidgetItem(cells[c]);
      if (c != 1)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      grid->setItem(i, c, item);
    }
    // Compares shown texts, so a null and an empty string count as equal. With the box ticked,
    // 5/5/5 is hidden, while 7/5/5 and 5/7/5 stay visible.
    grid->setRowHidden(i, onlyConflicts && mine == theirs && theirs == first);
  }
}

QString TReconcileErrorForm::Action() const {
  if (ui->rbCancel->isChecked())
    return QStringLiteral("Cancel");
  if (ui->rbCorrect->isChecked())
    return QStringLiteral("Correct");
  if (ui->rbMerge->isChecked())
    return QStringLiteral("Merge");
  return QStringLiteral("Skip");
}

// Hidden rows are included, so entry i always belongs to field name i.
QVariantList TReconcileErrorForm::Corrected() const {
  QVariantList out;
  for (int i = 0; i < ui->grdFields->rowCount(); ++i) {
    const QTableWidgetItem *item = ui->grdFields->item(i, 1);
    const QString text = item ? item->text() : QString();
    // An emptied cell becomes an invalid QVariant, not an empty string.
    out << (text.isEmpty() ? QVariant() : QVariant(text));
  }
  return out;
}

void registerReconcileErrorForm() {
  registerPromptForm(QString::fromLatin1(reconcileErrorKind), [](const Prompt &p, QWidget *parent) {
    TReconcileErrorForm form(parent);
    if (!p.caption.isEmpty())
      form.setWindowTitle(p.caption);
    form.Show(p.text, p.fields);
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    // Filled in even when the dialog was cancelled, so the button has to be looked at first. The
    // action "Cancel" is the choice for this row and arrives with the button Ok.
    a.fields = {{QStringLiteral("action"), form.Action()}, {QStringLiteral("corrected"), form.Corrected()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_ReconcileError.cpp"

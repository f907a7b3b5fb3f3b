// The reconcile question through the dialogs service.
#include "data/core/ReconcileDialog.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Field.h"

namespace kivo {

namespace ReconcileDialogDetail {

// Pairs an action with the text that stands for it in a prompt's answer; both conversions below
// read the same pairs, so they cannot drift apart.
struct ActionName {
  db::ReconcileAction action;
  const char *name;
};
constexpr ActionName kActionNames[] = {{db::ReconcileAction::Skip, "Skip"},
                                       {db::ReconcileAction::Merge, "Merge"},
                                       {db::ReconcileAction::Correct, "Correct"},
                                       {db::ReconcileAction::Cancel, "Cancel"},
                                       {db::ReconcileAction::Abort, "Abort"}};

QVariantList toList(const QVector<QVariant> &values) { return QVariantList(values.cbegin(), values.cend()); }

}  // namespace ReconcileDialogDetail

using namespace ReconcileDialogDetail;

// An action without a row in the table comes out as "Abort", so a new enum value needs its row
// here.
QString ReconcileActionName(db::ReconcileAction action) {
  for (const ActionName &a : kActionNames)
    if (a.action == action)
      return QString::fromLatin1(a.name);
  return QStringLiteral("Abort");
}

// Case is ignored, so "merge" gives Merge. A missing "action" field arrives as an empty string,
// matches no row and becomes Abort.
db::ReconcileAction ReconcileActionFromName(const QString &name) {
  for (const ActionName &a : kActionNames)
    if (name.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0)
      return a.action;
  return db::ReconcileAction::Abort;
}

db::Reconciler DialogsReconciler(const QString &caption) {
  // The caption is captured by value because the reconciler is called after this function has
  // returned.
  return [caption](const db::ReconcileConflict &c) {
    QStringList names;
    for (const db::FieldDef &f : c.fields)
      names << f.name;
    // These are positions, not names: a 2 here means the third entry of "fieldNames" and of the
    // value lists.
    QVariantList changed;
    for (int i : c.changedFields)
      changed << i;
    Prompt p;
    p.kind = QString::fromLatin1(reconcileErrorKind);
    p.type = MsgType::Error;
    p.caption = caption;
    p.text = c.message;
    p.buttons = OkCancel;
    p.fields = {{QStringLiteral("table"), c.table},
                {QStringLiteral("message"), c.message},
                {QStringLiteral("fieldNames"), names},
                {QStringLiteral("original"), toList(c.original)},
                {QStringLiteral("edited"), toList(c.edited)},
                {QStringLiteral("stored"), toList(c.stored)},
                {QStringLiteral("storedExists"), c.storedExists},
                {QStringLiteral("changedFields"), changed}};
    const Answer a = dialogs().ask(p);
    db::ReconcileAnswer answer;
    // Without Ok the answer goes back as constructed, and none of the form's fields are read.
    if (a.button != Ok)
      return answer;
    answer.action = ReconcileActionFromName(a.fields.value(QStringLiteral("action")).toString());
    if (answer.action == db::ReconcileAction::Correct) {
      const QVariantList corrected = a.fields.value(QStringLiteral("corrected")).toList();
      // The loop below indexes both lists by the same position, so their sizes must agree before
      // it starts.
      if (corrected.size() != c.fields.size())
        return db::ReconcileAnswer{};  // a correction must give every field
      // Typed on the form as text: each value is brought to its field's type here.
      answer.corrected.resize(c.fields.size());
      for (int i = 0; i < c.fields.size(); ++i) {
        // A calculated field keeps the invalid QVariant that resize() gave it, so later positions
        // still line up: with the second of three fields calculated, slots 0 and 2 are filled.
        if (c.fields[i].calculated)
          continue;
        try {
          answer.corrected[i] = db::normalizeValue(c.fields[i], corrected[i]);
        } catch (const db::DbError &e) {
          messageDlg(QStringLiteral("%1: %2").arg(c.fields[i].name, e.message()), MsgType::Error, Ok);
          // The first value that cannot be converted ends the correction. A new answer is returned
          // because `answer` already says Correct and holds the values converted so far.
          return db::ReconcileAnswer{};
        }
      }
    }
    return answer;
  };
}

}  // namespace kivo

// Combine Contacts' merge: the plan, the steps in one transaction, and the report.
#include "data/contacts/ContactMerge.h"

#include "data/contacts/ContactEntryDS.h"
#include "data/core/FieldAccess.h"

#include "common/DataAliases.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kivo {

namespace ContactMerge {

// Folds several contacts into one by rewriting two kinds of reference: fields that hold a
// contact's Code, which RunContactMerge names step by step, and fields that hold its LinkCode,
// listed in kLinkFields. PlanContactMerge checks the selection and leaves the caller's dataset on
// the kept contact; RunContactMerge depends on that position, so the dataset must not move between
// the two calls. The run reads and refuses first, then re-points rows through repoint, posts the
// kept contact, moves the LinkCodes and deletes the rest. The counts gathered on the way feed
// CombineReport.
struct LinkField {
  const char *table;
  const char *field;
};

// Every field that names a contact by LinkCode. SPERS.LinkCode is not here: a contact with a
// SPERS row is never merged away.
const LinkField kLinkFields[] = {
    {"LISTINGS", "ListBy"}, {"LISTINGS", "ListBy2"}, {"LISTINGS", "ExcAgent"}, {"LISTINGS", "Solictior"},
    {"LISTINGS", "Tenant"}, {"SALES", "SoldBy"},     {"SALES", "ListBy"},      {"ACTIVITY", "Sper"},
    {"CONTACT", "Sper"},    {"CONTACT", "Sol"},      {"RsSale", "Sper"},       {"InvoiceContact", "Contact"},
};

// "?, ?, ?" for n values.
QString placeholders(int n) {
  QStringList marks;
  for (int i = 0; i < n; ++i)
    marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

// Sets `field` of `table` to `to` where it holds one of `from`; the rows changed. The row version
// moves with the change, so a dataset holding one of those rows cannot post over it.
int repoint(const char *table, const char *field, const QVariant &to, const QVariantList &from) {
  // An empty list would leave "IN ()" in the statement; returning 0 also lets callers add the
  // result to a count without a test of their own.
  if (from.isEmpty())
    return 0;
  // Table and field names cannot be bound, so they are put into the text, while the values stay
  // parameters. For SALES, Buyer, 12 and {15, 31} this gives "UPDATE sales SET Buyer = ?,
  // kivo_rowver = kivo_rowver + 1 WHERE Buyer IN (?, ?)".
  const QString sql =
      QStringLiteral("UPDATE %1 SET %2 = ?, kivo_rowver = kivo_rowver + 1 WHERE %2 IN (%3)")
          .arg(QString::fromLatin1(table).toLower(), QLatin1String(field), placeholders(int(from.size())));
  // The new value goes first because the mark in SET stands before those in IN: 12, 15, 31 in the
  // example.
  QVariantList params{to};
  params += from;
  return db::ExecQuery(sql, kKivo, params);
}

// Stops at the first field with a matching row. The query selects the constant 1, so a null result
// can only mean that no row was found.
bool linkCodeInUse(const QString &linkCode) {
  for (const LinkField &f : kLinkFields) {
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                            .arg(QString::fromLatin1(f.table).toLower(), QLatin1String(f.field));
    if (!db::OpenQueryField(sql, kKivo, {linkCode}).isNull())
      return true;
  }
  return false;
}

// A contact to be merged away, as read inside the transaction. An empty linkCode means there is
// nothing to move by LinkCode.
struct MergedRow {
  int code = 0;
  QString linkCode;
  QString typeId;
  QString name;
};

}  // namespace ContactMerge

using namespace ContactMerge;

const char *ContactMergeStepName(TContactMergeStep step) {
  switch (step) {
  case TContactMergeStep::Listings: return "Listings";
  case TContactMergeStep::Activities: return "Activities";
  case TContactMergeStep::OfficeSales: return "OfficeSales";
  case TContactMergeStep::Properties: return "Properties";
  case TContactMergeStep::SalesVendor: return "SalesVendor";
  case TContactMergeStep::SalesBuyer: return "SalesBuyer";
  case TContactMergeStep::KeptContact: return "KeptContact";
  case TContactMergeStep::LinkCodes: return "LinkCodes";
  case TContactMergeStep::Delete: return "Delete";
  }
  return "?";
}

// The order is written out by hand and has to match the done() calls in RunContactMerge; a new
// step also needs its name in ContactMergeStepName.
QList<TContactMergeStep> ContactMergeSteps() {
  using S = TContactMergeStep;
  return {S::Listings,   S::Activities,  S::OfficeSales, S::Properties, S::SalesVendor,
          S::SalesBuyer, S::KeptContact, S::LinkCodes,   S::Delete};
}

// Built from the same table the merge walks, so the list names exactly the fields that are
// re-pointed.
QStringList ContactLinkCodeFields() {
  QStringList out;
  for (const LinkField &f : kLinkFields)
    out << QStringLiteral("%1.%2").arg(QLatin1String(f.table), QLatin1String(f.field));
  return out;
}

QString MergeContactLabels(const QStringList &typeIds) {
  QStringList labels;
  QSet<QString> seen;
  for (const QString &typeId : typeIds) {
    // "Buyer, vendor" followed by "VENDOR,Tenant" gives "Buyer,Tenant,vendor": the second spelling
    // of vendor is dropped.
    for (const QString &part : typeId.split(QLatin1Char(','))) {
      const QString label = part.trimmed();
      if (label.isEmpty() || seen.contains(label.toCaseFolded()))
        continue;
      seen.insert(label.toCaseFolded());
      labels << label;
    }
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return labels.join(QLatin1Char(','));
}

// Sales, LinkCodes and Deleted are counted too but do not appear in this text.
QString CombineReport(const TContactMergeCounts &counts) {
  return QStringLiteral(
             "Listings Updated=%1\nProperties Updated=%2\nActivity Records Updated=%3\nOffice Sales Updated=%4")
      .arg(counts.Listings)
      .arg(counts.Properties)
      .arg(counts.Activities)
      .arg(counts.OfficeSales);
}

TContactMergePlan PlanContactMerge(db::Table &contact, int kept, const QList<int> &codes) {
  // A combine changes one contact and deletes the others: the right to modify contacts.
  if (const TPermission *p = UserPermission(); p && !p->CanModifyContacts())
    throw ContactMergeRefused(T__dmContactEntry::kNoPermission);
  if (!codes.contains(kept))
    throw ContactMergeRefused(QStringLiteral("Highlight the contact you want to keep."));
  TContactMergePlan plan;
  plan.Kept = kept;
  // Keeping 12 out of {12, 15, 31, 15} leaves {15, 31}.
  for (int code : codes)
    if (code != kept && !plan.Merged.contains(code))
      plan.Merged << code;
  if (plan.Merged.isEmpty())
    throw ContactMergeRefused(QStringLiteral("Highlight at least two contacts to combine."));
  if (!contact.isActive())
    contact.open();
  contact.refresh();
  if (!contact.locate(fields::kCode, kept))
    throw ContactMergeRefused(QStringLiteral("The contact to keep (%1) is no longer there.").arg(kept));
  return plan;
}

TContactMergeCounts RunContactMerge(db::Table &contact, const TContactMergePlan &plan,
                                    const ContactMergeStepHook &afterStep) {
  // Checked again because a plan is a plain struct that a caller can fill without
  // PlanContactMerge.
  if (const TPermission *p = UserPermission(); p && !p->CanModifyContacts())
    throw ContactMergeRefused(T__dmContactEntry::kNoPermission);
  using S = TContactMergeStep;
  TContactMergeCounts counts;
  const auto done = [&](S step) {
    if (afterStep)
      afterStep(step);
  };
  // The transaction is declared inside the try, so it has already been unwound when the catch
  // block puts the dataset back.
  try {
    db::Transaction tx(kKivo, db::Transaction::Mode::Immediate);
    // The edit further down writes to whatever row the dataset stands on, so any other position
    // must stop the merge here.
    if (!contact.isActive() || contact.field(fields::kCode).asInteger() != plan.Kept)
      throw ContactMergeRefused(QStringLiteral("The contact to keep (%1) is no longer there.").arg(plan.Kept));

    // What is merged away, read inside the transaction; a contact already gone is skipped.
    QList<MergedRow> merged;
    db::Query q(kKivo);
    q.setSql(QStringLiteral("SELECT Code, LinkCode, TypeID, Surname FROM contact WHERE code = :code"));
    for (int code : plan.Merged) {
      q.close();
      q.setParam(QStringLiteral("code"), code);
      q.open();
      // A code skipped here stays out of the re-pointing and the delete as well.
      if (q.eof())
        continue;
      merged << MergedRow{code, fields::text(q, "LinkCode").trimmed(), fields::text(q, "TypeID"),
                          fields::text(q, "Surname").trimmed()};
    }
    q.close();

    // Refusals, before any change.
    for (const MergedRow &row : std::as_const(merged)) {
      if (row.linkCode.isEmpty())
        continue;
      if (!db::OpenQueryField(QStringLiteral("SELECT LinkCode FROM spers WHERE LinkCode = ?"), kKivo, {row.linkCode})
               .isNull())
        throw ContactMergeRefused(
            QStringLiteral("%1 (%2) is a salesperson with settings of their own and cannot be combined into another "
                           "contact. Keep that contact instead.")
                .arg(row.name.isEmpty() ? QString::number(row.code) : row.name, row.linkCode));
    }
    // The kept contact's labels go first, so its spelling wins where the same label differs only
    // in case.
    QStringList typeIds{fields::text(contact, "TypeID")};
    for (const MergedRow &row : std::as_const(merged))
      typeIds << row.typeId;
    const QString labels = MergeContactLabels(typeIds);
    const int labelWidth = contact.field(QStringLiteral("TypeID")).size();
    if (labels.size() > labelWidth)
      throw ContactMergeRefused(
          QStringLiteral("The combined labels \"%1\" are %2 characters long; a contact holds at most %3. Remove some "
                         "labels first.")
              .arg(labels)
              .arg(labels.size())
              .arg(labelWidth));

    // The LinkCodes that move, and the one they move to.
    QString keptLink = fields::text(contact, "LinkCode").trimmed();
    // Distinct codes only, without the kept contact's own: moving that one onto itself would raise
    // row versions and the count for nothing.
    QVariantList movedLinks;
    for (const MergedRow &row : std::as_const(merged))
      if (!row.linkCode.isEmpty() && row.linkCode != keptLink && !movedLinks.contains(row.linkCode))
        movedLinks << row.linkCode;
    QString adoptedLink;
    // With no code on the kept contact and A1 (named by no row) and B2 (named by one) merged away,
    // B2 is adopted and only A1 remains to move. If no row names any of them, keptLink stays empty
    // and the LinkCodes step changes nothing.
    if (keptLink.isEmpty()) {
      for (const QVariant &link : std::as_const(movedLinks))
        if (linkCodeInUse(link.toString())) {
          adoptedLink = link.toString();
          break;
        }
      keptLink = adoptedLink;
      if (!adoptedLink.isEmpty())
        movedLinks.removeAll(adoptedLink);
    }

    // Taken from the rows found, not from the plan. If all of them are gone, the list is empty,
    // and the run only posts the kept contact.
    QVariantList codes;
    for (const MergedRow &row : std::as_const(merged))
      codes << row.code;

    counts.Listings = repoint("LISTINGS", "Vendor", plan.Kept, codes);
    done(S::Listings);
    counts.Activities = repoint("ACTIVITY", "Contact", plan.Kept, codes);
    done(S::Activities);
    counts.OfficeSales = repoint("RsSale", "Buyer", plan.Kept, codes);
    done(S::OfficeSales);
    counts.Properties = repoint("PROPERTY", "Owner", plan.Kept, codes);
    done(S::Properties);
    counts.Sales = repoint("SALES", "Vendor", plan.Kept, codes);
    done(S::SalesVendor);
    // Added to the vendor count, so a sale with vendor 15 and buyer 31, both merged away, counts
    // twice.
    counts.Sales += repoint("SALES", "Buyer", plan.Kept, codes);
    done(S::SalesBuyer);

    // The post carries the version the plan read: a change saved meanwhile is refused here.
    contact.edit();
    fields::setText(contact, "TypeID", labels);
    if (!adoptedLink.isEmpty())
      fields::setText(contact, "LinkCode", adoptedLink);
    // A post that returns false is turned into an exception, as only an exception leads to the
    // rollback.
    if (!contact.post())
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("The contact to keep could not be saved."),
                        QStringLiteral("CONTACT"));
    done(S::KeptContact);

    // Has to follow the post: CONTACT.Sper and CONTACT.Sol are among these fields, so repoint may
    // raise the kept contact's own kivo_rowver, and a post after that would carry an outdated
    // version.
    if (!keptLink.isEmpty())
      for (const LinkField &f : kLinkFields)
        counts.LinkCodes += repoint(f.table, f.field, keptLink, movedLinks);
    done(S::LinkCodes);

    // Until this delete, an adopted LinkCode is held by two contacts, the kept one and the one it
    // came from.
    if (!codes.isEmpty())
      counts.Deleted = db::ExecQuery(
          QStringLiteral("DELETE FROM contact WHERE code IN (%1)").arg(placeholders(int(codes.size()))), kKivo, codes);
    done(S::Delete);

    // Names each table changed by the statements above once; a new table in kLinkFields belongs
    // here too.
    for (const char *table : {"LISTINGS", "ACTIVITY", "RsSale", "PROPERTY", "SALES", "CONTACT", "InvoiceContact"})
      db::ChangeNotifier::instance().announce(kKivo, QLatin1String(table));
    tx.commit();
  } catch (...) {
    // A refusal raised before edit() leaves no pending change to cancel.
    if (contact.state() == db::DatasetState::Edit || contact.state() == db::DatasetState::Insert)
      contact.cancel();
    // Rethrows the same exception object, so callers can still tell ContactMergeRefused from
    // DbError.
    throw;
  }
  // The SQL above bypassed this dataset: it still lists the deleted contacts, and its kept row may
  // hold an old Sper or Sol.
  contact.refresh();
  contact.locate(fields::kCode, plan.Kept);
  return counts;
}

}  // namespace kivo

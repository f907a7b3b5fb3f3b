// Combining duplicate contacts into one: every row that names one of the others by Code or by
// LinkCode is re-pointed to the contact kept, the kept contact takes all their labels, and the
// others are deleted. One transaction: any failure leaves the data as it was.
//
//   TContactMergePlan plan = PlanContactMerge(module.contact, 12, {12, 15, 31});  // reads only
//   TContactMergeCounts n = RunContactMerge(module.contact, plan);                 // or throws
//   messageDlg(CombineReport(n), ...);
//
// The plan reads the kept contact into `contact` (the module's CONTACT table with the contact
// record rules): its post at the end carries the row version read then, so a change another
// workstation saved to the kept contact in between refuses the post and rolls everything back.
// The contacts merged away are read again inside the transaction.
#pragma once

#include "db/Table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace kivo {

// The steps of a combine, in the order they run.
enum class TContactMergeStep {
  Listings,     // LISTINGS.Vendor
  Activities,   // ACTIVITY.Contact
  OfficeSales,  // RsSale.Buyer
  Properties,   // PROPERTY.Owner
  SalesVendor,  // SALES.Vendor
  SalesBuyer,   // SALES.Buyer
  KeptContact,  // the kept contact's labels (and LinkCode when it takes one) posted
  LinkCodes,    // every field holding a merged-away contact's LinkCode
  Delete,       // the merged-away contacts deleted
};
const char *ContactMergeStepName(TContactMergeStep step);
QList<TContactMergeStep> ContactMergeSteps();

struct TContactMergeCounts {
  int Listings = 0;
  int Activities = 0;
  int OfficeSales = 0;
  int Properties = 0;
  int Sales = 0;      // vendor and buyer together
  int LinkCodes = 0;  // fields re-pointed by LinkCode
  int Deleted = 0;
};

// A combine refused before anything changed (the message says why, for the user).
class ContactMergeRefused : public std::runtime_error {
public:
  explicit ContactMergeRefused(const QString &message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString &message() const { return m_message; }

private:
  QString m_message;
};

struct TContactMergePlan {
  int Kept = 0;
  QList<int> Merged;  // the contacts merged away, in the order given, without the kept one
};

// The fields that hold a contact's LinkCode, as "TABLE.Field".
QStringList ContactLinkCodeFields();

// The labels of several contacts as one comma text: split at commas, blanks trimmed, empty ones
// dropped, a label repeated (in any case) kept once with its first spelling, sorted without
// regard to case.
QString MergeContactLabels(const QStringList &typeIds);

// "Listings Updated=%d\nProperties Updated=%d\nActivity Records Updated=%d\nOffice Sales Updated=%d".
QString CombineReport(const TContactMergeCounts &counts);

// Reads the kept contact into `contact` (refreshed and left on it). `codes` are the highlighted
// contacts, the kept one among them. ContactMergeRefused when the signed-in salesperson may not
// modify contacts, the kept contact is not among the codes, is not there, or nothing else would
// be merged into it.
TContactMergePlan PlanContactMerge(db::Table &contact, int kept, const QList<int> &codes);

// Called after each step inside the transaction (tests make a step fail by throwing here).
using ContactMergeStepHook = std::function<void(TContactMergeStep)>;

// Runs the combine in one transaction on "KIVO". Before any change it refuses
// (ContactMergeRefused) a merged-away contact with a SPERS row (a salesperson's settings cannot
// be merged) and merged labels longer than the kept contact's TypeID holds. A kept contact
// without a LinkCode takes the first merged-away LinkCode that some row names, so those rows
// keep a contact. Any failure (DbError, a refusal, the hook's exception) rolls back the whole
// combine, puts `contact` back as stored and passes the exception on. On success `contact` is
// refreshed and stands on the kept contact.
TContactMergeCounts RunContactMerge(db::Table &contact, const TContactMergePlan &plan,
                                    const ContactMergeStepHook &afterStep = {});

}  // namespace kivo

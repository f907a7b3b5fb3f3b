// Renaming a salesperson's or solicitor's LinkCode across the data ("Change Code").
//
//   SperCodeChange change(SPSolMode::Salespeople, contactCode, oldCode);
//   change.postPending = [&] { if (editing(form.SPSol)) form.SPSol.post(); };
//   const SperCodeChange::Result r = change.Run();   // asks through the dialogs service
//
// Only the office (TPermission.SperCode "O") may change codes; the check is made here, not only
// by whoever shows the button. Every question is asked first; then one transaction holds the
// caller's pending edits, each chosen conversion (one statement per table, values bound), the
// person's own SPERS and PASSWORD rows and the new CONTACT.LinkCode. Any failure rolls it all
// back: the data stays on the old code and the caller's datasets keep the user's edits. Photos
// 1 to 5 are copied only after the commit, to the new name beside the old ones.
#pragma once

#include "data/contacts/ContactNewCode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// What TMaintSPSol maintains; the caption and the CONTACT.Status follow it.
enum class SPSolMode { Salespeople, Solicitors };
// "SP" or "SOL".
QString SPSolStatus(SPSolMode mode);
// "Maintain Salespeople" or "Maintain Solicitors".
QString SPSolCaption(SPSolMode mode);
// The mode of ShowMaintSPSol's kind: "SOL" (any case, trimmed) for solicitors, anything else
// for salespeople.
SPSolMode SPSolModeOf(const QString &kind);

// The answer to "Enter a new code for this person" as it is stored: trimmed, upper case.
QString NormalisedSperCode(const QString &typed);

// The conversions a salesperson's change may run, one per question.
struct SperCodeConversions {
  bool Listings = false;      // "Do you want to convert accross listings"
  bool SalesHistory = false;  // "Do you want to convert Sales History Across"
  bool Contacts = false;      // "Do you want to convert Contacts Across"
  bool Activity = false;      // "Do you want to convert Activity Across"
  bool OfficeTables = false;  // "Do you want to convert other office related tables"
  bool Photos = false;        // "Do you want to convert Photo Across"
};

// One UPDATE: in `table`, each of `fields` holding the old code gets the new one.
struct SperCodeStatement {
  QString table;
  QStringList fields;
};
// The statements of a change, each table once, in the order the questions come. The person's
// own SPERS row and PASSWORD login always follow; a solicitor's CONTACT.Sol and
// LISTINGS.Solictior too (solicitors are asked nothing). CONTACT.LinkCode of the person's own row
// is not among them (SperCodeChange sets it by Code).
QList<SperCodeStatement> SperCodeStatements(SPSolMode mode, const SperCodeConversions &conversions);

// The SQL of one statement with the parameters :newcode and :oldcode.
QString SperCodeStatementSql(const SperCodeStatement &statement);

class SperCodeChange {
public:
  struct Result {
    bool Changed = false;
    QString NewCode;
    QStringList PhotosCopied;   // target file names
    QStringList PhotoFailures;  // the source files that could not be copied, with the reason
  };

  SperCodeChange(SPSolMode mode, int contactCode, const QString &oldCode);

  // Posts the caller's edits inside the change's transaction (may be empty). A DbError from it
  // rolls the change back like any other.
  std::function<void()> postPending;
  // The person's CONTACT.Code once the pending edits are posted (a new row has none before);
  // when empty, the Code given to the constructor.
  std::function<int()> currentContactCode;

  // The whole operation with its questions. Messages and failures go through the dialogs
  // service; an engine error is shown and answered with Changed false (nothing kept).
  Result Run();

  // The transaction alone, for callers that asked already: DbError on failure (rolled back,
  // caller's datasets keeping their edits). std::invalid_argument for a refused code or a user
  // who is not the office.
  void Apply(const QString &newCode, const SperCodeConversions &conversions);
  // Pictures 1 to 5 of the old code copied, overwriting, to the new code's names.
  Result CopyPhotos(const QString &newCode) const;

private:
  SPSolMode m_mode;
  int m_contactCode;
  QString m_oldCode;
};

// Why a change may not run, as the user is told; empty when it may. Checks the acting user
// (the office only), a blank old code and the new code (empty, too long, unchanged).
QString SperCodeChangeRefusal(const QString &oldCode, const QString &newCode);

}  // namespace kivo

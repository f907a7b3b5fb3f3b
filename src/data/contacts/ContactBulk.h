// TContactBulk: the Contact Database's walk over the highlighted contacts, one named step per
// contact, and the CSV export of the report rows those walks fill.
//
//   TContactBulk bulk(CreateContactListDS());           // the list is open, rows highlighted
//   bulk.Listing = 40;                                  // the listing the screen is linked to
//   bulk.ProcessSelected(codes, BulkStep::AddType, "VIP");
//   for (const QString &row : bulk.Skipped()) ...       // left as they were: the database refused
//
// The walk takes the codes in the order given (the order the user highlighted them), "Delete
// Contacts" from the last to the first. A database error inside one contact's step leaves that
// contact as it was, goes into Skipped() and the walk goes on; any other error ends the walk and
// passes on. Either way `contact` is unlinked again and the list stands on the row it stood on.
// No widgets: progress and cancel go through the callbacks, questions through the dialogs service.
#pragma once

#include "common/EmailMetaData.h"
#include "common/Progress.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

class T__dmContactList;
class TReportDS;

// The names of the steps (the screen's operations pick one).
namespace BulkStep {
inline const QString Tmp = QStringLiteral("TMP");
inline const QString Note = QStringLiteral("NOTE");
inline const QString AddType = QStringLiteral("ADDTYPE");
inline const QString RemoveType = QStringLiteral("REMOVETYPE");
inline const QString ChgStat = QStringLiteral("CHGSTAT");
inline const QString Category = QStringLiteral("CATEGORY");
inline const QString ChgContDate = QStringLiteral("CHGCONTDATE");
inline const QString PostCode = QStringLiteral("POSTCODE");
inline const QString DelContact = QStringLiteral("DEL_CONTACT");
inline const QString EmailBcc = QStringLiteral("EMAILBCC");
inline const QString ChangeAgent = QStringLiteral("CHANGEAGENT");
inline const QString GetCode = QStringLiteral("GETCODE");
inline const QString Spam = QStringLiteral("SPAM");
inline const QString NewCode = QStringLiteral("NEWCODE");
inline const QString GetField = QStringLiteral("GETFIELD");
}  // namespace BulkStep

// The answers of the note dialog that go with "NOTE".
struct TNoteArgs {
  bool UseListing = false;
  bool Completed = true;
  QDate Date;
};

// One row of the mass mailer's list.
struct TMassMailRow {
  QString EmailAddress;
  QString Greeting;
  bool operator==(const TMassMailRow &) const = default;
};

// What goes with a step besides its text argument; each step uses its own member.
struct TBulkArgument {
  TNoteArgs Note;                                         // NOTE
  QStringList *List = nullptr;                            // GETCODE, GETFIELD
  QList<TEmailMetaData::Recipient> *Addresses = nullptr;  // EMAILBCC: FullEmail and contact code
  QList<TMassMailRow> *MassMail = nullptr;                // SPAM
};

class TContactBulk {
public:
  explicit TContactBulk(T__dmContactList &module);

  // The listing the screen is linked to (0: none): report rows and notes carry it.
  int Listing = 0;
  // Runs the step on each contact of `codes` (Codes of the list's rows), reporting the rows done
  // of all to `progress` and asking it before each row whether to go on. False when the walk
  // stopped early: a step said no, the user cancelled, the right to change contacts is missing
  // or the argument was refused before the first row.
  bool ProcessSelected(const QList<int> &codes, const QString &name, const QString &text = QString(),
                       const TBulkArgument &argument = {}, ProgressSink &progress = NullProgress::instance());
  // The rows of the last walk left as they were for a database error: "name (code): message".
  const QStringList &Skipped() const { return m_skipped; }
  // The last walk was refused before its first row (the right to change contacts missing, the
  // argument refused): nothing was done.
  bool Refused() const { return m_refused; }
  // The report rows for the codes: items from 0 in the order given, TypeID "B".
  bool FillReportRows(const QList<int> &codes);

  // ---- The rules behind the steps (whole codes of a comma list, compared exactly)
  static QString AddTypeCode(const QString &typeIds, const QString &code);
  static QString RemoveTypeCode(const QString &typeIds, const QString &code);
  // "O" or the LinkCode of a salesperson (status "SP"); compared without regard to case, as the
  // screen upper-cases what was typed.
  static bool IsAgentCode(const QString &code);
  // Whether deleting the contact would orphan a record that names it: a listing names it as
  // vendor (by Code) or as ListBy, ListBy2, ExcAgent, Solictior or Tenant (by LinkCode), or, in
  // an office installation, an office sale names it as buyer.
  static bool ContactIsReferenced(int code, const QString &linkCode, bool officeInstall);
  // Steps that change the contact row itself, which the right to modify contacts guards.
  static bool ChangesContacts(const QString &name);

  // The question for an address that fails the e-mail check (Abort / Ignore).
  static QString InvalidEmailQuestion(const QString &fullName, const QString &email);

private:
  void runStep(const QString &name, const QString &text, const TBulkArgument &argument, bool &answer);
  void deleteContact();
  QString rowName() const;

  T__dmContactList &m_module;
  QStringList m_skipped;
  bool m_refused = false;
};

// ---- CSV export of the report rows

// The field lists of "Export Contacts": the template's name, then report-module field names.
const QStringList &ContactExportTemplates();
// One CSV line (RFC 4180): with `quoteEvery` every value in double quotes, otherwise only those
// holding a comma, a double quote, a line break or a leading or trailing blank; inner double
// quotes doubled. Line breaks inside a value become blanks, as the handheld converters read one
// line per row.
QString CsvLine(const QStringList &values, bool quoteEvery);

}  // namespace kivo

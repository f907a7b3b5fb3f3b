// The Contact Database's walk over highlighted contacts, its steps and the CSV export.
#include "data/contacts/ContactBulk.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactEntryDS.h"
#include "data/contacts/ContactNewCode.h"
#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/Permissions.h"
#include "common/Useful.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Transaction.h"

#include <algorithm>
#include <cmath>

namespace kivo {

using fields::text;

namespace ContactBulk {

// Applies one named step to each contact in a list of codes, and formats report values as CSV
// text. ProcessSelected checks the right and the argument, links the module's `contact` to the
// list, then locates each code in the list and hands that row to runStep. Results come back
// through the pointers in TBulkArgument, through m_skipped and m_refused, and through the boolean
// answer. A DbError inside a step costs one contact only, while any other exception ends the walk
// once the link and the list's row have been put back. The label, agent and reference rules are
// static, so they work without a walk.
int codeOf(db::Dataset &ds) {
  const db::Field f = ds.field(fields::kCode);
  return f.isNull() ? 0 : int(std::llround(f.asFloat()));
}

// The items of a comma list, blanks around them dropped, empty items gone.
QStringList items(const QString &list) {
  QStringList out;
  for (const QString &item : list.split(QLatin1Char(',')))
    if (!item.trimmed().isEmpty())
      out << item.trimmed();
  return out;
}

// One field of the contact changed and posted; a refused post (a rule aborting silently) leaves
// the contact as it was.
void postField(db::Dataset &contact, const QString &field, const QVariant &value) {
  // A post that throws leaves the edit open here; the handler in ProcessSelected ends it through
  // dropPendingEdit before the next contact is located.
  contact.edit();
  contact.field(field).setValue(value);
  if (!contact.post())
    contact.cancel();
}

// Called while another error is being handled, so a DbError from the cancel is swallowed: it must
// not replace the first error or stop the walk.
void dropPendingEdit(db::Dataset &contact) {
  if (contact.state() == db::DatasetState::Edit || contact.state() == db::DatasetState::Insert) {
    try {
      contact.cancel();
    } catch (const db::DbError &) {
      // The row stays as stored; nothing more to undo.
    }
  }
}

}  // namespace ContactBulk

using namespace ContactBulk;

TContactBulk::TContactBulk(T__dmContactList &module) : m_module(module) {}

bool TContactBulk::ChangesContacts(const QString &name) {
  // A step that writes to the contact row has to be named here, or ProcessSelected runs it without
  // asking for the right to modify contacts. NOTE is absent because it adds an activity and leaves
  // the contact's own fields to others.
  static const QStringList changing{BulkStep::AddType,    BulkStep::RemoveType,  BulkStep::ChgStat,
                                    BulkStep::Category,   BulkStep::ChgContDate, BulkStep::PostCode,
                                    BulkStep::DelContact, BulkStep::ChangeAgent, BulkStep::NewCode};
  return changing.contains(name);
}

QString TContactBulk::InvalidEmailQuestion(const QString &fullName, const QString &email) {
  return QStringLiteral(
             "Contact %1 may have an invalid email address:\nEmail:  %2\nAbort to cancel this operation\nIgnore to "
             "continue without emailing this person")
      .arg(fullName, email);
}

QString TContactBulk::AddTypeCode(const QString &typeIds, const QString &code) {
  const QString wanted = code.trimmed();
  QStringList list = items(typeIds);
  // With nothing to add the text comes back untouched, blanks included, so runStep sees no
  // difference and posts nothing. "A, B" plus "B" stays "A, B", while "A, B" plus "C" becomes
  // "A,B,C".
  if (wanted.isEmpty() || list.contains(wanted))
    return typeIds;
  list << wanted;
  return list.join(QLatin1Char(','));
}

QString TContactBulk::RemoveTypeCode(const QString &typeIds, const QString &code) {
  const QString unwanted = code.trimmed();
  QStringList list = items(typeIds);
  // Every occurrence goes at once: "A,B,A" without "A" gives "B", and taking away the last label
  // gives an empty text. A label that is not there leaves the text as it was.
  if (unwanted.isEmpty() || list.removeAll(unwanted) == 0)
    return typeIds;
  return list.join(QLatin1Char(','));
}

bool TContactBulk::IsAgentCode(const QString &code) {
  const QString wanted = code.trimmed().toUpper();
  if (wanted.isEmpty())
    return false;
  if (wanted == QLatin1String("O"))
    return true;
  // The typed code is already in upper case, so only the column needs upper().
  return db::CountRows(QStringLiteral("SELECT code FROM contact WHERE status = ? AND upper(linkcode) = ?"), kKivo,
                       {QStringLiteral("SP"), wanted}) > 0;
}

bool TContactBulk::ContactIsReferenced(int code, const QString &linkCode, bool officeInstall) {
  if (db::CountRows(QStringLiteral("SELECT code FROM listings WHERE vendor = ?"), kKivo, {code}) > 0)
    return true;
  // An empty link code skips this query, as it would match listings whose agent or tenant columns
  // hold empty text.
  if (!linkCode.isEmpty() &&
      db::CountRows(QStringLiteral("SELECT code FROM listings WHERE listby = ? OR listby2 = ? OR excagent = ? OR "
                                   "solictior = ? OR tenant = ?"),
                    kKivo, {linkCode, linkCode, linkCode, linkCode, linkCode}) > 0)
    return true;
  return officeInstall && db::CountRows(QStringLiteral("SELECT buyer FROM rssale WHERE buyer = ?"), kKivo, {code}) > 0;
}

QString TContactBulk::rowName() const {
  db::Query &list = m_module.bdecdsContacts;
  // Read from the list and not from `contact`, because the list still stands on the row after a
  // failed step has had its edit dropped.
  return QStringLiteral("%1 (%2)").arg(text(list, "FullName").trimmed()).arg(codeOf(list));
}

bool TContactBulk::FillReportRows(const QList<int> &codes) { return ProcessSelected(codes, BulkStep::Tmp); }

bool TContactBulk::ProcessSelected(const QList<int> &codes, const QString &name, const QString &text,
                                   const TBulkArgument &argument, ProgressSink &progress) {
  m_skipped.clear();
  // Set before the checks so that each early return below leaves it true; it is cleared once the
  // last check has passed.
  m_refused = true;
  if (ChangesContacts(name)) {
    const TPermission *p = UserPermission();
    if (p && !p->CanModifyContacts()) {
      showMessage(T__dmContactEntry::kNoPermission);
      return false;
    }
  }
  if (name == BulkStep::ChangeAgent && !IsAgentCode(text)) {
    messageDlg(QStringLiteral("\"%1\" is neither the office (O) nor a salesperson's code.").arg(text.trimmed()),
               MsgType::Error, Ok);
    return false;
  }
  m_refused = false;

  db::Query &list = m_module.bdecdsContacts;
  if (!list.isActive())
    return true;
  if (name == BulkStep::Tmp) {
    // The report rows need only the codes and the list's salesperson of each: read a few
    // hundred codes a statement and written at once, the list left where it stands.
    m_module.ClearReportTmp();
    m_module.AddCodesToReport(codes, 1, QStringLiteral("B"), Listing);
    return true;
  }
  // 0 stands for an empty list and tells restore() that there is no row to go back to.
  const int before = list.isEmpty() ? 0 : codeOf(list);
  // The steps on the contact row work on `contact` standing on the list's row; the others read
  // the list alone, whose display stays still meanwhile.
  const bool linkContact = name != BulkStep::GetCode;

  // A copy, since `codes` is const and deletion runs backwards: 5, 7, 9 is deleted as 9, 7, 5.
  QList<int> order = codes;
  if (name == BulkStep::DelContact)
    std::reverse(order.begin(), order.end());

  bool result = true;
  qint64 done = 0;
  progress.report(done, codes.size());
  // Runs on the normal and on the failing way out. The link is undone before the list moves, so
  // going back to the old row no longer takes `contact` along. If that row was deleted by the
  // walk, the locate finds nothing and its answer is ignored.
  auto restore = [&] {
    if (linkContact)
      m_module.UnlinkContactFromList();
    else
      list.enableControls();
    if (before != 0)
      list.locate(fields::kCode, before);
  };
  if (linkContact)
    m_module.LinkContactToList();
  else
    list.disableControls();
  try {
    for (int code : std::as_const(order)) {
      // Also "Delete Contacts" stops after the row in progress: a cancel must mean cancel.
      if (progress.cancelled()) {
        // Rows already done keep their changes; the cancel only stops the ones still to come.
        result = false;
        break;
      }
      bool answer = true;
      // A code the list no longer holds is passed over without an entry in m_skipped, but it still
      // counts as done in the progress.
      if (list.locate(fields::kCode, code)) {
        try {
          runStep(name, text, argument, answer);
        } catch (const db::DbError &e) {
          dropPendingEdit(m_module.contact);
          m_skipped << rowName() + QStringLiteral(": ") + e.message();
        }
      }
      // Failed and missing rows are counted too, so a full walk ends at the total. With three
      // codes and a refusal at the second, the reports are 0, 1 and 2 of 3 and the walk returns
      // false.
      progress.report(++done, codes.size());
      if (!answer) {
        result = false;
        break;
      }
    }
  } catch (...) {
    dropPendingEdit(m_module.contact);
    restore();
    throw;
  }
  restore();
  return result;
}

// `answer` starts as true and only the e-mail question can turn it false, so an early return here
// means "go on with the next contact". A name that matches no branch does nothing.
void TContactBulk::runStep(const QString &name, const QString &arg, const TBulkArgument &argument, bool &answer) {
  db::Query &list = m_module.bdecdsContacts;
  db::Table &c = m_module.contact;
  const int code = codeOf(list);

  // Has to come before the check on `contact`, which is not linked to the list during this step.
  if (name == BulkStep::GetCode) {
    if (argument.List)
      *argument.List << QString::number(code);
    return;
  }
  // Gone meanwhile (deleted on another workstation): nothing to do on this row.
  if (c.isEmpty() || codeOf(c) != code)
    return;

  if (name == BulkStep::Note) {
    // Without a valid date in the arguments the note is dated today.
    const QDate date = argument.Note.Date.isValid() ? argument.Note.Date : QDate::currentDate();
    AddActivityDate(code, argument.Note.UseListing ? Listing : 0, QStringLiteral("N"), date, false,
                    argument.Note.Completed, arg);
  } else if (name == BulkStep::AddType || name == BulkStep::RemoveType) {
    const QString now = text(c, "TypeID");
    const QString changed = name == BulkStep::AddType ? AddTypeCode(now, arg) : RemoveTypeCode(now, arg);
    // Cut to the field, the last labels would be lost or become other labels: this contact is
    // left as it was and named at the end.
    const int width = c.field(QStringLiteral("TypeID")).size();
    // With a width of 10, "VIP,BUY" plus "RENT" would be 12 characters and is refused; the DbError
    // puts the contact into m_skipped. A field reporting no size is not checked.
    if (changed != now && width > 0 && changed.size() > width)
      throw db::DbError(db::DbErrorKind::General,
                        QStringLiteral("the labels \"%1\" would be %2 characters long; a contact holds at most %3")
                            .arg(changed)
                            .arg(changed.size())
                            .arg(width));
    if (changed != now)
      postField(c, QStringLiteral("TypeID"), changed);
  } else if (name == BulkStep::ChgStat || name == BulkStep::Category) {
    const QString field = name == BulkStep::ChgStat ? QStringLiteral("Status") : QStringLiteral("Category");
    // An equal value is not posted, so the row is neither locked nor written for nothing.
    if (c.field(field).asString() != arg)
      postField(c, field, arg);
  } else if (name == BulkStep::ChgContDate) {
    const QDate date = QDate::fromString(arg.trimmed(), QStringLiteral("dd/MM/yyyy"));
    // The text must fit the pattern and be a real day: 31 February has the right shape and is
    // still refused.
    if (!date.isValid())
      throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(arg).toStdString());
    postField(c, QStringLiteral("LastContact"), date);
  } else if (name == BulkStep::PostCode) {
    bool ok = false;
    const int postCode = arg.trimmed().toInt(&ok);
    if (!ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(arg).toStdString());
    postField(c, QStringLiteral("PostCode"), postCode);
  } else if (name == BulkStep::DelContact) {
    deleteContact();
  } else if (name == BulkStep::EmailBcc) {
    const QString email = text(c, "EMail");
    if (CheckEmailFormCorrect(email, true)) {
      if (argument.Addresses)
        argument.Addresses->append({text(c, "FullEmail"), code});
    } else {
      // Ignore leaves this contact out and the walk goes on; any other answer ends it. Addresses
      // gathered so far stay in the caller's list.
      answer = messageDlg(InvalidEmailQuestion(text(list, "FullName"), email), MsgType::Confirmation, Abort | Ignore) ==
               Ignore;
    }
  } else if (name == BulkStep::ChangeAgent) {
    // Taken before the edit, because the note needs the old agent.
    const QString from = text(c, "Sper");
    const QString to = arg.trimmed();
    // The note and the change stand or fall together.
    db::Transaction tx(kKivo);
    AddActivityNow(code, 0, QStringLiteral("F"), false, true,
                   QStringLiteral("Change of agent; From: %1 To: %2").arg(from, to));
    c.edit();
    fields::setText(c, "Sper", to);
    // Returning without commit() lets the transaction roll back, which also removes the note
    // written above.
    if (!c.post()) {
      c.cancel();
      return;
    }
    tx.commit();
  } else if (name == BulkStep::Spam) {
    if (argument.MassMail)
      argument.MassMail->append({text(c, "FullEmail"), text(c, "Greeting")});
  } else if (name == BulkStep::NewCode) {
    // A contact that already has a code keeps it, and an empty answer from GetNewContactCode
    // changes nothing.
    if (!text(list, "LinkCode").isEmpty())
      return;
    const QString linkCode = GetNewContactCode(text(list, "Sper"));
    if (!linkCode.isEmpty())
      postField(c, QStringLiteral("LinkCode"), linkCode);
  } else if (name == BulkStep::GetField) {
    if (argument.List)
      *argument.List << c.field(arg).asString();
  }
}

void TContactBulk::deleteContact() {
  db::Table &c = m_module.contact;
  const int code = codeOf(c);
  // Read while the row still exists, for the check on listings that name the contact by this code.
  const QString linkCode = text(c, "LinkCode");
  const TPermission *p = UserPermission();
  // The activities and the row go together or not at all; the row is locked before the
  // references are counted, as a listing's post locks the contacts it names.
  db::Transaction tx(kKivo, db::Transaction::Mode::Immediate);
  if (!db::lockRow(kKivo, QStringLiteral("CONTACT"), fields::kCode, code))
    return;
  // A contact still in use stays, with its activities, and gets no entry in m_skipped.
  if (ContactIsReferenced(code, linkCode, p && p->OfficeInstall))
    return;
  db::ExecQuery(QStringLiteral("DELETE FROM activity WHERE contact = ?"), kKivo, {code});
  if (!c.deleteRecord())
    return;  // refused by a rule: the rollback keeps the activities
  // The activities went by plain SQL and not through a dataset, so the change to their table is
  // announced here.
  db::ChangeNotifier::instance().announce(kKivo, QStringLiteral("ACTIVITY"));
  tx.commit();
}

// ---- CSV

const QStringList &ContactExportTemplates() {
  static const QStringList templates{
      QStringLiteral("Basic,Contact.Surname,Contact.FullName,Contact.Add1,Contact.Add2,Contact.PhoneDetails,"
                     "Contact.Email"),
      QStringLiteral("Detailed,Contact.Surname,Contact.FullName,Contact.Add1,Contact.Add2,Contact.PhoneDetails,"
                     "Contact.Email,Contact.Price,Contact.Bedrooms,Contact.LookForDesc,Contact.TypeDesc"),
      QStringLiteral("e-Marketer,Contact.Greeting,Contact.Surname,Contact.Email,Contact.Add1,Contact.Add2,"
                     "Contact.Add3,Contact.HomePhone,Contact.WorkPhone,Contact.Fax,Contact.MobilePhone"),
  };
  return templates;
}

QString CsvLine(const QStringList &values, bool quoteEvery) {
  QStringList out;
  out.reserve(values.size());
  for (QString v : values) {
    // The pair goes first so that it becomes one blank: "a\r\nb" gives "a b", where replacing the
    // single characters first would give two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Tested after the line breaks are gone: a value that ended in one now ends in a blank and is
    // quoted for that.
    const bool quote = quoteEvery || v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) ||
                       (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()));
    if (quote) {
      // Inner quotes are doubled before the outer ones are added, otherwise the outer ones would
      // be doubled too: 5" pipe becomes "5"" pipe".
      v.replace(QLatin1String("\""), QLatin1String("\"\""));
      v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    out << v;
  }
  return out.join(QLatin1Char(','));
}

}  // namespace kivo

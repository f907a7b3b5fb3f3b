// The LinkCode rename in one transaction.
#include "data/contacts/SperCodeChange.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "imaging/IProcessing.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kivo {

namespace SperCodeChangeImpl {

// Changes a person's LinkCode in the database and, if wanted, copies their photos to names with
// the new code. Run is the path with dialogs: it checks the user and the old code, asks for the
// new code and the conversions, then calls Apply and after that CopyPhotos. Apply repeats the
// checks through SperCodeChangeRefusal and does all database work in one transaction, using the
// list from SperCodeStatements and the text from SperCodeStatementSql. The photos wait for the
// commit because a rollback cannot undo file copies.
const QString kNoCode = QStringLiteral(
    "This person has no code, you are not allowed to change the code from a blank code - you will have to re-enter "
    "them");
const QString kOfficeOnly = QStringLiteral("Only the office can change a salesperson's or solicitor's code.");
const QString kExists =
    QStringLiteral("There already exists a contact with this code - are you sure you want to change");
const QString kWarning = QStringLiteral(
    "You are about to change the LinkCode for this person, are you sure you want to do this\n"
    "This is not recommended unless you have consulted with Corvel Systems first");

// Without a permission record the user does not count as the office.
bool actingAsOffice() {
  const TPermission *p = UserPermission();
  return p && p->SperCode == QLatin1String("O");
}

}  // namespace SperCodeChangeImpl

QString SPSolStatus(SPSolMode mode) {
  return mode == SPSolMode::Solicitors ? QStringLiteral("SOL") : QStringLiteral("SP");
}

QString SPSolCaption(SPSolMode mode) {
  return mode == SPSolMode::Solicitors ? QStringLiteral("Maintain Solicitors") : QStringLiteral("Maintain Salespeople");
}

SPSolMode SPSolModeOf(const QString &kind) {
  return kind.trimmed().compare(QLatin1String("SOL"), Qt::CaseInsensitive) == 0 ? SPSolMode::Solicitors
                                                                                : SPSolMode::Salespeople;
}

// Applying it twice changes nothing more, so Run, Apply and CopyPhotos can each normalise what
// they are given.
QString NormalisedSperCode(const QString &typed) { return typed.trimmed().toUpper(); }

QList<SperCodeStatement> SperCodeStatements(SPSolMode mode, const SperCodeConversions &c) {
  QList<SperCodeStatement> out;
  // Merges fields into the table's existing entry, so a table is updated once and keeps its first
  // place in the order. With both Activity and OfficeTables chosen, the second ACTIVITY call finds
  // "Sper" already listed and adds nothing.
  const auto add = [&out](const char *table, QStringList fields) {
    for (SperCodeStatement &s : out) {
      if (s.table.compare(QLatin1String(table), Qt::CaseInsensitive) == 0) {
        for (const QString &f : fields)
          if (!s.fields.contains(f, Qt::CaseInsensitive))
            s.fields << f;
        return;
      }
    }
    out.append({QString::fromLatin1(table), std::move(fields)});
  };
  // The conversions are not looked at for solicitors.
  if (mode == SPSolMode::Solicitors) {
    // Left behind, the contacts' and listings' solicitor would name no one.
    add("CONTACT", {QStringLiteral("Sol")});
    add("LISTINGS", {QStringLiteral("Solictior")});
  } else {
    if (c.Listings)
      add("LISTINGS", {QStringLiteral("ListBy"), QStringLiteral("ListBy2")});
    if (c.SalesHistory)
      add("SALES", {QStringLiteral("SoldBy")});
    if (c.Contacts)
      add("CONTACT", {QStringLiteral("Sper")});
    if (c.Activity)
      add("ACTIVITY", {QStringLiteral("Sper")});
    // ACTIVITY is among these tables, so this answer converts it even when Activity is false.
    if (c.OfficeTables) {
      add("AGENTCODETRANSLATION", {QStringLiteral("VendaraAgentCode")});
      for (const char *table : {"DebtorsHeader", "DebtorsItems", "ACTIVITY", "RsSale", "SperCom", "SperInvoiceHeader",
                                "SperInvoiceRecovery"})
        add(table, {QStringLiteral("Sper")});
    }
  }
  // The person's own settings and login go with the code whatever was answered: left behind they
  // would belong to no one, and the person would lose their rights and their login.
  add("SPERS", {QStringLiteral("LinkCode")});
  add("PASSWORD", {QStringLiteral("UserName")});
  return out;
}

// Table and field names cannot be bound as parameters, so they go into the text;
// SperCodeStatements takes them from fixed literals. The field list must not be empty, or SET and
// WHERE would have nothing after them.
QString SperCodeStatementSql(const SperCodeStatement &s) {
  // One statement per table: each field takes the new code only where it held the old one.
  QStringList sets;
  QStringList wheres;
  for (const QString &f : s.fields) {
    // With one field, WHERE already guarantees the old code. With ListBy and ListBy2, the OR also
    // selects rows where just one of them matches, and CASE keeps the other field's value.
    if (s.fields.size() == 1)
      sets << QStringLiteral("%1 = :newcode").arg(f);
    else
      sets << QStringLiteral("%1 = CASE WHEN %1 = :oldcode THEN :newcode ELSE %1 END").arg(f);
    wheres << QStringLiteral("%1 = :oldcode").arg(f);
  }
  return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
      .arg(s.table, sets.join(QStringLiteral(", ")), wheres.join(QStringLiteral(" OR ")));
}

// Returns the first reason that applies, beginning with the user's right. The new code may be
// passed as typed, since it is normalised here.
QString SperCodeChangeRefusal(const QString &oldCode, const QString &newCode) {
  if (!SperCodeChangeImpl::actingAsOffice())
    return SperCodeChangeImpl::kOfficeOnly;
  if (oldCode.trimmed().isEmpty())
    return SperCodeChangeImpl::kNoCode;
  const QString code = NormalisedSperCode(newCode);
  if (code.isEmpty())
    return QStringLiteral("The new code is empty.");
  if (code.size() > kLinkCodeWidth)
    return QStringLiteral("The code %1 is longer than %2 characters.").arg(code).arg(kLinkCodeWidth);
  // The old code is compared as stored, so going from "ab" to "AB" counts as a change.
  if (code == oldCode)
    return QStringLiteral("The code is unchanged.");
  return QString();
}

SperCodeChange::SperCodeChange(SPSolMode mode, int contactCode, const QString &oldCode)
    : m_mode(mode), m_contactCode(contactCode), m_oldCode(oldCode) {}

void SperCodeChange::Apply(const QString &newCode, const SperCodeConversions &conversions) {
  const QString code = NormalisedSperCode(newCode);
  // Checked here again because Apply can be called without Run; nothing has been written when it
  // throws.
  const QString refusal = SperCodeChangeRefusal(m_oldCode, code);
  if (!refusal.isEmpty())
    throw std::invalid_argument(refusal.toStdString());
  const QVariantMap params{{QStringLiteral("newcode"), code}, {QStringLiteral("oldcode"), m_oldCode}};
  db::Transaction tx(QStringLiteral("KIVO"), db::Transaction::Mode::Immediate);
  try {
    // Posted inside the transaction so that a later failure undoes it too, and first so that the
    // updates below see the posted values.
    if (postPending)
      postPending();
    for (const SperCodeStatement &s : SperCodeStatements(m_mode, conversions))
      db::Query::execSql(QStringLiteral("KIVO"), SperCodeStatementSql(s), params);
    // The person's row is found by Code, so another contact with the same LinkCode is not touched.
    // currentContactCode is asked only now because a new row has its Code only after postPending.
    db::Query::execSql(QStringLiteral("KIVO"),
                       QStringLiteral("UPDATE CONTACT SET LinkCode = :newcode WHERE Code = :code"),
                       {{QStringLiteral("newcode"), code},
                        {QStringLiteral("code"), currentContactCode ? currentContactCode() : m_contactCode}});
    tx.commit();
  } catch (...) {
    // Catches every exception, also one thrown by a callback, and passes it on after the rollback
    // so that the caller learns of it.
    tx.rollback(db::Transaction::Rollback::KeepEdits);
    throw;
  }
}

SperCodeChange::Result SperCodeChange::CopyPhotos(const QString &newCode) const {
  Result r;
  r.NewCode = NormalisedSperCode(newCode);
  // When the new code cannot serve as a picture name, nothing is copied and each photo found is
  // reported with that reason.
  if (const QString problem = PictureNameProblem(r.NewCode); !problem.isEmpty()) {
    for (int n = 1; n <= 5; ++n)
      if (const QString from = CheckForPic(m_oldCode, n, npNone); !from.isEmpty())
        r.PhotoFailures << QStringLiteral("%1: %2").arg(from, problem);
    return r;
  }
  for (int n = 1; n <= 5; ++n) {
    const QString from = CheckForPic(m_oldCode, n, npNone);
    // A missing number is skipped rather than ending the loop, so photo 3 is copied even without a
    // photo 2.
    if (from.isEmpty())
      continue;
    const QString to = ChangeFileName(from, r.NewCode);
    // QFile::copy does not overwrite, so an existing target has to go first.
    if (QFileInfo(to).isFile())
      QFile::remove(to);
    QFile source(from);
    if (source.copy(to))
      r.PhotosCopied << to;
    else
      r.PhotoFailures << QStringLiteral("%1: %2").arg(from, source.errorString());
  }
  return r;
}

SperCodeChange::Result SperCodeChange::Run() {
  using namespace SperCodeChangeImpl;
  // Returned wherever the operation stops early, with Changed still false.
  Result none;
  if (!actingAsOffice()) {
    messageDlg(kOfficeOnly, MsgType::Warning, Ok);
    return none;
  }
  if (m_oldCode.trimmed().isEmpty()) {
    messageDlg(kNoCode, MsgType::Warning, Ok);
    return none;
  }
  QString typed = m_oldCode;
  if (!inputQuery(QStringLiteral("Change Code"), QStringLiteral("Enter a new code for this person"), typed))
    return none;
  const QString code = NormalisedSperCode(typed);
  // An empty or unchanged answer ends without a message, before SperCodeChangeRefusal would give
  // one.
  if (code.isEmpty() || code == m_oldCode)
    return none;
  if (const QString refusal = SperCodeChangeRefusal(m_oldCode, code); !refusal.isEmpty()) {
    messageDlg(refusal, MsgType::Warning, Ok);
    return none;
  }
  try {
    db::Query existing;
    existing.setSql(QStringLiteral("SELECT Code FROM CONTACT WHERE LinkCode = :code"));
    existing.setParam(QStringLiteral("code"), code);
    existing.open();
    // A code already in use is allowed once the user confirms it.
    if (!existing.isEmpty() && messageDlg(kExists, MsgType::Confirmation, YesNo) != Yes)
      return none;
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return none;
  }

  SperCodeConversions c;
  // Solicitors skip the questions, so all conversions stay false and no photos are copied for
  // them.
  if (m_mode == SPSolMode::Salespeople) {
    if (messageDlg(kWarning, MsgType::Warning, YesNo) != Yes)
      return none;
    const auto ask = [](const char *question) {
      return messageDlg(QString::fromLatin1(question), MsgType::Confirmation, YesNo) == Yes;
    };
    // All answers are collected before Apply, so no transaction is open while a dialog waits.
    c.Listings = ask("Do you want to convert accross listings");
    c.SalesHistory = ask("Do you want to convert Sales History Across");
    c.Contacts = ask("Do you want to convert Contacts Across");
    c.Activity = ask("Do you want to convert Activity Across");
    c.OfficeTables = ask("Do you want to convert other office related tables");
    c.Photos = ask("Do you want to convert Photo Across");
  }

  // Apply has already rolled back when these handlers run. Abort ends quietly; exceptions of other
  // types go on to the caller.
  try {
    Apply(code, c);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return none;
  } catch (const db::Abort &) {
    return none;
  }

  Result r;
  if (c.Photos)
    r = CopyPhotos(code);
  // Set after CopyPhotos, whose result replaces r as a whole and leaves Changed false.
  r.Changed = true;
  r.NewCode = code;
  // The change is already committed, so failed photos are only reported and Changed stays true.
  if (!r.PhotoFailures.isEmpty())
    messageDlg(
        QStringLiteral("The code was changed, but these photos could not be copied:\n") + r.PhotoFailures.join(u'\n'),
        MsgType::Warning, Ok);
  return r;
}

}  // namespace kivo

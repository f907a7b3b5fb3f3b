// Proposals of unique contact link codes per prefix.
#include "data/contacts/ContactNewCode.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Sql.h"

#include <QSqlQuery>

namespace kivo {

namespace {

// The prefix as a LIKE pattern that matches it literally: its own % and _ are escaped.
QString likePrefix(const QString &prefix) {
  QString escaped = prefix;
  escaped.replace(QLatin1Char('!'), QLatin1String("!!"));
  escaped.replace(QLatin1Char('%'), QLatin1String("!%"));
  escaped.replace(QLatin1Char('_'), QLatin1String("!_"));
  return escaped + QLatin1Char('%');
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

int LinkCodeLength() {
  const int length = kivoIni().readInteger(QStringLiteral("ContactEntry"), QStringLiteral("LinkCodeLength"), 8);
  return qBound(1, length, kLinkCodeWidth);
}

QString RemoveTrailingNumbers(const QString &text) {
  int end = int(text.size());
  while (end > 0 && isDigit(text.at(end - 1)))
    --end;
  return text.left(end);
}

QString ContactNewCode::NextCode(const QString &text) {
  const int length = LinkCodeLength();
  const QString prefix = RemoveTrailingNumbers(text);
  qint64 next = 1;
  if (!prefix.isEmpty()) {
    // Every LinkCode made of the prefix and a digit. The prefix is bound (as a pattern that
    // matches only itself), and the case of the prefix is checked here, as LIKE's case rules
    // differ between engines.
    const QString statement =
        QStringLiteral("SELECT linkcode FROM contact WHERE linkcode LIKE ? ESCAPE '!' ORDER BY linkcode");
    const QString pattern = likePrefix(prefix);
    if (const TPermission *p = UserPermission(); p && p->ShowSQL)
      showMessage(statement + QStringLiteral("\n\n? = ") + pattern);
    QSqlQuery q = db::sql::run(db::connection(QStringLiteral("KIVO")), statement, {pattern}, QStringLiteral("CONTACT"));
    qint64 highest = 0;
    while (q.next()) {
      const QString code = q.value(0).toString();
      if (!code.startsWith(prefix) || code.size() <= prefix.size() || !isDigit(code.at(prefix.size())))
        continue;
      // The number is the digits after the prefix, wherever they stand ("KH12B3" counts 123).
      QString digits;
      for (int i = int(prefix.size()); i < code.size(); ++i)
        if (isDigit(code.at(i)))
          digits.append(code.at(i));
      highest = qMax(highest, digits.left(18).toLongLong());
    }
    next = highest + 1;
  }
  const int width = qMax(0, length - int(prefix.size()));
  return prefix + QString::number(next).rightJustified(width, QLatin1Char('0'));
}

bool ContactNewCode::CodeExists(const QString &code) {
  if (code.isEmpty())
    return false;
  return db::CountRows(QStringLiteral("SELECT code FROM contact WHERE linkcode = ?"), QStringLiteral("KIVO"), {code}) >
         0;
}

QString GetNewContactCode(const QString &prefix) {
  const QString code = ContactNewCode::NextCode(prefix);
  // A proposal longer than the field would be cut on saving and could then clash.
  if (code.size() > kLinkCodeWidth || ContactNewCode::CodeExists(code)) {
    showMessage(QStringLiteral("ERROR - could not generate uniquie code (this should not happen)"));
    return QString();
  }
  return code;
}

QString ShowNewTenantCode(const QString &text, bool upperCase) {
  Prompt p;
  p.kind = QString::fromLatin1(contactNewCodeKind);
  p.caption = QStringLiteral("New Code");
  p.text = QStringLiteral("Contact Code");
  p.value = text;
  p.fields.insert(QStringLiteral("NextCode"), !text.isEmpty());
  for (;;) {
    const Answer a = dialogs().ask(p);
    if (a.button != Ok)
      return QString();
    QString code = a.value.trimmed();
    if (upperCase)
      code = code.toUpper();
    if (code.isEmpty())
      return QString();
    // Checked whole before anything else: a longer code would be cut on saving and could then
    // be the code of another contact.
    if (code.size() > kLinkCodeWidth)
      showMessage(QStringLiteral("The code %1 is longer than %2 characters.").arg(code).arg(kLinkCodeWidth));
    else if (ContactNewCode::CodeExists(code))
      showMessage(QStringLiteral("This code is already taken!"));
    else
      return code;
    // Shown again as it was left, without a new proposal.
    p.value = a.value;
    p.fields.insert(QStringLiteral("NextCode"), false);
  }
}

}  // namespace kivo

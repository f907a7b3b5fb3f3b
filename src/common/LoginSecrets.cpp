// Password hashes, the master and support logins from the settings, and the per-user passwords.
#include "common/LoginSecrets.h"

#include "common/EncryptIt.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/schema/Tables.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QByteArray>
#include <QDebug>

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace kivo {

namespace {

const QString kSecurity = QStringLiteral("Security");
const QString kMasterPassword = QStringLiteral("MasterPassword");
const QString kSupportUser = QStringLiteral("SupportUser");
const QString kSupportPassword = QStringLiteral("SupportPassword");
const QString kAlterationsPassword = QStringLiteral("AlterationsPassword");
const QString kReportEditPassword = QStringLiteral("ReportEditPassword");
const QString kProtectedMaintPassword = QStringLiteral("ProtectedMaintPassword");

// The static is set to the interactive limits on first use. It is handed out by reference so that
// setPasswordHashLimits can assign through it.
PasswordHashLimits &limitsInForce() {
  static PasswordHashLimits limits = interactivePasswordHashLimits();
  return limits;
}

// sodium_init returns 1 when the library is already running, so only a negative result is a
// failure. When the lambda throws, call_once leaves the flag unset and the next call tries again.
void initSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0)
      throw std::runtime_error("The password library cannot start");
  });
}

// kivo.ini first (a present but empty value switches the login off), then the installation's
// defaults.
QString securitySetting(const QString &key) {
  TKivoIni &ini = kivoIni();
  if (ini.valueExists(kSecurity, key))
    return ini.readString(kSecurity, key);
  // With no defaults file or no such key the result is empty text, which is not a hash, so the
  // password checks built on it refuse every answer.
  const QString defaults = DefaultsIniFileName();
  return defaults.isEmpty() ? QString() : IniFile(defaults).readString(kSecurity, key);
}

}  // namespace

PasswordHashLimits interactivePasswordHashLimits() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashLimits minimalPasswordHashLimits() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

PasswordHashLimits passwordHashLimits() { return limitsInForce(); }

// Handing back the old limits lets a caller restore them afterwards. Hashes already stored still
// verify, since each carries its own cost.
PasswordHashLimits setPasswordHashLimits(PasswordHashLimits limits) {
  const PasswordHashLimits old = limitsInForce();
  limitsInForce() = limits;
  return old;
}

QString HashPassword(const QString &password) {
  initSodium();
  const QByteArray utf8 = password.toUtf8();
  // The library writes zero-terminated ASCII holding the algorithm, cost, random salt and hash.
  // Two hashes of one password therefore differ, and only VerifyPasswordHash can compare them.
  char out[crypto_pwhash_STRBYTES];
  const PasswordHashLimits limits = limitsInForce();
  // The length is in UTF-8 bytes, not characters: "é" counts as two.
  if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), limits.opsLimit,
                        limits.memLimit) != 0)
    throw std::runtime_error("Not enough memory to protect the password");
  return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

bool VerifyPasswordHash(const QString &hash, const QString &password) {
  // Empty or plain text stops here, which is how an empty setting switches a login off.
  if (!IsPasswordHash(hash))
    return false;
  initSodium();
  const QByteArray h = hash.toLatin1();
  const QByteArray utf8 = password.toUtf8();
  return crypto_pwhash_str_verify(h.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

bool MatchesLoginPassword(const QString &stored, const QString &answer) {
  const QString typed = answer.toUpper();
  if (IsPasswordHash(stored))
    return VerifyPasswordHash(stored, typed);
  // Both sides are folded, so a stored "Abc" accepts "aBC".
  return typed == stored.toUpper();
}

bool IsMasterPassword(const QString &answer) {
  return VerifyPasswordHash(securitySetting(kMasterPassword), answer.toUpper());
}

bool IsSupportLogin(const QString &user, const QString &password) {
  const QString supportUser = securitySetting(kSupportUser).trimmed();
  // An empty SupportUser turns the support login off whatever the password setting holds; without
  // this test an empty user code would equal it.
  if (supportUser.isEmpty() || user.toUpper() != supportUser.toUpper())
    return false;
  return VerifyPasswordHash(securitySetting(kSupportPassword), password.toUpper());
}

bool IsAlterationsPassword(const QString &answer) {
  return VerifyPasswordHash(securitySetting(kAlterationsPassword), answer.toLower());
}

bool SetAlterationsPassword(const QString &password) {
  // The folding must stay the same as in IsAlterationsPassword, or the stored hash would match no
  // answer. Once written, the kivo.ini value takes precedence over the installation's default.
  return kivoIni().writeString(kSecurity, kAlterationsPassword, HashPassword(password.toLower()));
}

bool IsProtectedMaintPassword(const QString &answer) {
  return VerifyPasswordHash(securitySetting(kProtectedMaintPassword), answer.toLower());
}

bool SetProtectedMaintPassword(const QString &password) {
  return kivoIni().writeString(kSecurity, kProtectedMaintPassword, HashPassword(password.toLower()));
}

// Plain text under the key counts as no password, in step with IsReportEditPassword, which could
// not match it either.
bool HasReportEditPassword() { return IsPasswordHash(kivoIni().readString(kSecurity, kReportEditPassword)); }

bool IsReportEditPassword(const QString &answer) {
  // Only kivo.ini: the installation ships no such word.
  return VerifyPasswordHash(kivoIni().readString(kSecurity, kReportEditPassword), answer.toLower());
}

bool SetReportEditPassword(const QString &password) {
  // The key is removed because a hash of the empty word would let an empty answer verify.
  if (password.isEmpty())
    return kivoIni().deleteKey(kSecurity, kReportEditPassword);
  return kivoIni().writeString(kSecurity, kReportEditPassword, HashPassword(password.toLower()));
}

QString OfficeLoginCode(const QString &user, const QString &password) {
  // Tested before the table is opened, so the support login does not depend on table Password and
  // wins over a row with the same user code.
  if (IsSupportLogin(user, password))
    return QStringLiteral("O");
  const QString code = user.toUpper();
  if (code.isEmpty())
    return QString();
  db::Table t(schema::kPassword);
  t.open();
  if (!t.locate(QStringLiteral("UserName"), code, {.caseInsensitive = true}))
    return QString();
  const QString stored = t.field(QStringLiteral("Password")).asString();
  const QString typed = password.toUpper();
  // A row that already holds a hash is decided here and is not written again.
  if (IsPasswordHash(stored))
    return VerifyPasswordHash(stored, typed) ? code : QString();
  // A row from an older copy: the one-way scramble, compared, never decoded. An empty stored
  // value is no password at all and never matches.
  if (stored.isEmpty() || stored != TrivialEncrypt(typed))
    return QString();
  // Closed first, because SetUserPassword opens the same table itself and may widen its columns.
  t.close();
  // The login stands even when the upgrade cannot be written; the next login tries again.
  try {
    SetUserPassword(code, typed);
  } catch (const std::exception &e) {
    qWarning().noquote() << "Password of" << code << "kept in its old form:" << e.what();
  }
  return code;
}

bool SetUserPassword(const QString &user, const QString &password) {
  const QString code = user.toUpper().trimmed();
  if (code.isEmpty())
    return false;
  // Hashing comes before any change to the table, so a failure to hash leaves the user's row as it
  // was.
  const QString hash = HashPassword(password.toUpper());
  // The columns must be wide enough before the hash is posted, and are widened while this function
  // has no table open.
  WidenLoginColumns();
  db::Table t(schema::kPassword);
  t.open();
  if (t.locate(QStringLiteral("UserName"), code, {.caseInsensitive = true})) {
    t.edit();
  } else {
    t.append();
    t.field(QStringLiteral("UserName")).setAsString(code);
  }
  t.field(QStringLiteral("Password")).setAsString(hash);
  return t.post();
}

void WidenLoginColumns() {
  // Both tables' columns in one look: every login asks, and a look is a round trip to a server.
  QList<db::TableDef> tables;
  // A table the registry does not know is left out of the list.
  for (QLatin1String table : {schema::kPassword, schema::kSystem})
    if (const db::TableDef *def = db::registry().find(table))
      tables << *def;
  db::widenTextColumns(tables);
}

}  // namespace kivo

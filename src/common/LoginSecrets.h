// Login secrets: password hashes, the built-in master and support logins, and the per-user
// passwords of table Password.
//
//   if (kivo::MatchesLoginPassword(system.LoginPassword, typed)) ...   // start-up password
//   QString code = kivo::OfficeLoginCode(user, password);              // "O", the user, or ""
//   kivo::SetUserPassword(QStringLiteral("KH"), newPassword);          // salesperson maintenance
//
// Login passwords are compared upper-cased, as the Windows copies did (the alterations password
// lower-cased, as that screen did). New passwords are stored as argon2id hashes (libsodium's
// crypto_pwhash_str text, starting "$argon2"). Rows written by older copies hold the one-way
// scramble TrivialEncrypt instead; they still log in, and a good login replaces the scramble by a
// hash.
//
// The master password, the support login and the alterations password are settings, never text
// in the program: kivo.ini [Security] MasterPassword, SupportUser, SupportPassword and
// AlterationsPassword, else the same keys of the installation's defaults.ini (which ships the old
// built-in values, hashed). An empty value in kivo.ini switches that password off. The password
// keys hold hashes only; a value that is not a hash never matches.
#pragma once

#include <QString>

#include <cstddef>

namespace kivo {

// Cost of new hashes. Verifying always uses the cost written in the hash itself.
struct PasswordHashLimits {
  unsigned long long opsLimit = 0;
  std::size_t memLimit = 0;
};
// libsodium's interactive limits (the default).
PasswordHashLimits interactivePasswordHashLimits();
// The smallest limits libsodium allows: tests set these so hashing costs nothing.
PasswordHashLimits minimalPasswordHashLimits();
PasswordHashLimits passwordHashLimits();
// Returns the limits in force before.
PasswordHashLimits setPasswordHashLimits(PasswordHashLimits limits);

// A hash of the text exactly as given (callers upper-case first). std::runtime_error when the
// hash cannot be made (out of memory).
QString HashPassword(const QString &password);
bool IsPasswordHash(const QString &stored);
// False for anything that is not a valid hash of `password`.
bool VerifyPasswordHash(const QString &hash, const QString &password);

// The start-up password check: the stored SYSTEM.LoginPassword is either a hash, verified
// against the upper-cased answer, or plain text compared upper-cased.
bool MatchesLoginPassword(const QString &stored, const QString &answer);
// The master password of the start-up prompt, the answer compared upper-cased.
bool IsMasterPassword(const QString &answer);
// The support login of the per-user login (user code and password compared upper-cased).
bool IsSupportLogin(const QString &user, const QString &password);

// The per-user login: "O" for the support login, the upper-cased user code when table Password
// holds that user (any case) with this password (a hash, or the old scramble, which is then
// replaced by a hash), else "". Raises DbError when the table cannot be read.
QString OfficeLoginCode(const QString &user, const QString &password);
// Stores the password of a user (code and password upper-cased) as a hash, adding the row when
// the user has none. False when the user code is empty.
bool SetUserPassword(const QString &user, const QString &password);

// The password that guards deleting listing alterations: [Security] AlterationsPassword, a hash
// of the lower-cased word, read like the built-in logins (kivo.ini, else the installation's
// defaults, which ship the old fixed word hashed; an empty value in kivo.ini lets no one delete).
// The answer is compared lower-cased.
bool IsAlterationsPassword(const QString &answer);
// Stores a hash of the lower-cased word in kivo.ini; false when it cannot be written.
bool SetAlterationsPassword(const QString &password);

// The password of System Maintenance's protected panel: [Security] ProtectedMaintPassword, a hash
// of the lower-cased word, read like the built-in logins (kivo.ini, else the installation's
// defaults, which ship the old fixed word hashed; an empty value in kivo.ini lets no one in). The
// answer is compared lower-cased.
bool IsProtectedMaintPassword(const QString &answer);
// Stores a hash of the lower-cased word in kivo.ini; false when it cannot be written.
bool SetProtectedMaintPassword(const QString &password);

// The password of the report chooser's hidden edit mode: [Security] ReportEditPassword in
// kivo.ini, a hash of the lower-cased word. Shipped unset: until an office sets one, no answer
// opens the edit mode. The answer is compared lower-cased.
bool HasReportEditPassword();
bool IsReportEditPassword(const QString &answer);
// Stores a hash of the lower-cased word; an empty word removes the setting. False when it cannot
// be written.
bool SetReportEditPassword(const QString &password);

// Widens an older data folder's Password.Password and SYSTEM.LoginPassword columns, which were
// too narrow for a hash (with any other text column of the two tables narrower than its
// description). One question to a server when nothing needs doing: the schema's upgrade runs it
// once (schema::kLoginColumnsVersion), and a password's write before it stores a hash.
void WidenLoginColumns();

}  // namespace kivo

// Reading the synchronisation servers' settings.
#include "sync/SynchroIniFile.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"

#include <QRegularExpression>

#include <memory>

namespace kivo {

namespace {

bool g_carriedOver = false;  // RunSynchroCarryOver ran in this run

// Returns the pointer itself by reference, so that SynchroIni() can fill it and resetSynchroIni()
// can empty it.
std::unique_ptr<TSynchroINI> &instance() {
  static std::unique_ptr<TSynchroINI> ini;
  return ini;
}

// A server's password: in the keyring, moved there from the file an older copy wrote it into.
StoredSecret unscrambledPassword(const QString &stored) { return StoredSecret{DecryptFromHexString(stored)}; }

// Serves both files. A read may also change the file, when the password moves from it to the
// keyring, hence the non-const reference.
QString readPassword(IniFile &ini, const QString &section) {
  return ReadSettingsSecret(ini, section, QStringLiteral("Password"), &unscrambledPassword);
}

// An empty password is stored as empty text, not as the cipher of an empty text. The error names
// the section and the file, never the password.
void writePassword(IniFile &ini, const QString &section, const QString &password) {
  if (!WriteSettingsSecret(ini, section, QStringLiteral("Password"), password, [](const QString &plain) {
        return plain.isEmpty() ? QString() : EncryptToHexString(plain);
      }))
    throw SettingsError(
        QStringLiteral("Cannot keep the password of %1 in %2").arg(section, ini.fileName()).toStdString());
}

// One server from a section of either file: both hold the same keys.
TSynchroServer readServer(IniFile &ini, const QString &section, const QString &name) {
  // The section and the server's name are separate because the older file keeps its server under
  // "SyncroServer" while callers know it as "Default".
  TSynchroServer s;
  s.Name = name;
  s.Host = ini.readString(section, QStringLiteral("Host"));
  s.ReferenceFilter = ini.readString(section, QStringLiteral("ReferenceFilter"));
  s.Category = ini.readString(section, QStringLiteral("Category"));
  // The fallback is worked out at each read: with no date stored, a read on 21 March gives 1 March
  // and one on 22 March gives 2 March, until a date is written.
  s.LastTransfer = ini.readDate(section, QStringLiteral("LastTransfer"), QDate::currentDate().addDays(-20));
  s.Password = readPassword(ini, section);
  // These defaults are repeated in TSynchroServer, in the getters of TSynchroINISetting and in the
  // table of SynchroCarryOver(). Change them together, or a missing key will mean different things
  // depending on who reads it.
  const auto flag = [&](const char *key, bool def) { return ini.readBool(section, QLatin1String(key), def); };
  s.ByDefaultReadinListings = flag("ByDefaultReadinListings", true);
  s.ByDefaultReadinAdverts = flag("ByDefaultReadinAdverts", true);
  s.ByDefaultReadinSales = flag("ByDefaultReadinSales", true);
  s.ByDefaultReadinPhotos = flag("ByDefaultReadinPhotos", true);
  s.ByDefaultReadinMedia = flag("ByDefaultReadinMedia", false);
  s.ByDefaultReadinActivity = flag("ByDefaultReadinActivity", false);
  s.ByDefaultReadinMaps = flag("ByDefaultReadinMaps", true);
  return s;
}

}  // namespace

TSynchroINI::TSynchroINI(const QString &fileName) : IniFile(fileName) {
  setOwnerOnly(true);  // the servers' passwords, enciphered
}

TSynchroINISetting TSynchroINI::Setting(const QString &name) const { return TSynchroINISetting(name); }

namespace {

// Reports the path and last error of the global SynchroIni(), so it fits only results of writes to
// that instance. SynchroCarryOver() has its own check because it is given its file.
void checkWritten(bool ok) {
  if (!ok)
    throw SettingsError(
        QStringLiteral("Cannot write %1: %2").arg(SynchroIni().fileName(), SynchroIni().lastError()).toStdString());
}

QString readText(const QString &section, const char *key) {
  return SynchroIni().readString(section, QLatin1String(key));
}

void writeText(const QString &section, const char *key, const QString &value) {
  checkWritten(SynchroIni().writeString(section, QLatin1String(key), value));
}

bool readFlag(const QString &section, const char *key, bool def) {
  return SynchroIni().readBool(section, QLatin1String(key), def);
}

void writeFlag(const QString &section, const char *key, bool value) {
  checkWritten(SynchroIni().writeBool(section, QLatin1String(key), value));
}

}  // namespace

// These accessors hold nothing but the section name and go to SynchroIni() on each call. Two
// objects with the same name therefore see each other's writes, and an object stays usable after
// resetSynchroIni().
QString TSynchroINISetting::Host() const { return readText(m_name, "Host"); }
void TSynchroINISetting::SetHost(const QString &value) { writeText(m_name, "Host", value); }
QString TSynchroINISetting::ReferenceFilter() const { return readText(m_name, "ReferenceFilter"); }
void TSynchroINISetting::SetReferenceFilter(const QString &value) { writeText(m_name, "ReferenceFilter", value); }
QString TSynchroINISetting::Category() const { return readText(m_name, "Category"); }
void TSynchroINISetting::SetCategory(const QString &value) { writeText(m_name, "Category", value); }
QDate TSynchroINISetting::LastTransfer() const {
  return SynchroIni().readDate(m_name, QStringLiteral("LastTransfer"), QDate::currentDate().addDays(-20));
}
void TSynchroINISetting::SetLastTransfer(const QDate &value) {
  checkWritten(SynchroIni().writeDate(m_name, QStringLiteral("LastTransfer"), value));
}
QString TSynchroINISetting::Password() const { return readPassword(SynchroIni(), m_name); }
void TSynchroINISetting::SetPassword(const QString &value) { writePassword(SynchroIni(), m_name, value); }
bool TSynchroINISetting::ByDefaultReadinListings() const { return readFlag(m_name, "ByDefaultReadinListings", true); }
void TSynchroINISetting::SetByDefaultReadinListings(bool v) { writeFlag(m_name, "ByDefaultReadinListings", v); }
bool TSynchroINISetting::ByDefaultReadinAdverts() const { return readFlag(m_name, "ByDefaultReadinAdverts", true); }
void TSynchroINISetting::SetByDefaultReadinAdverts(bool v) { writeFlag(m_name, "ByDefaultReadinAdverts", v); }
bool TSynchroINISetting::ByDefaultReadinSales() const { return readFlag(m_name, "ByDefaultReadinSales", true); }
void TSynchroINISetting::SetByDefaultReadinSales(bool v) { writeFlag(m_name, "ByDefaultReadinSales", v); }
bool TSynchroINISetting::ByDefaultReadinPhotos() const { return readFlag(m_name, "ByDefaultReadinPhotos", true); }
void TSynchroINISetting::SetByDefaultReadinPhotos(bool v) { writeFlag(m_name, "ByDefaultReadinPhotos", v); }
bool TSynchroINISetting::ByDefaultReadinMedia() const { return readFlag(m_name, "ByDefaultReadinMedia", false); }
void TSynchroINISetting::SetByDefaultReadinMedia(bool v) { writeFlag(m_name, "ByDefaultReadinMedia", v); }
bool TSynchroINISetting::ByDefaultReadinActivity() const { return readFlag(m_name, "ByDefaultReadinActivity", false); }
void TSynchroINISetting::SetByDefaultReadinActivity(bool v) { writeFlag(m_name, "ByDefaultReadinActivity", v); }
bool TSynchroINISetting::ByDefaultReadinMaps() const { return readFlag(m_name, "ByDefaultReadinMaps", true); }
void TSynchroINISetting::SetByDefaultReadinMaps(bool v) { writeFlag(m_name, "ByDefaultReadinMaps", v); }
// The fingerprint is not a field of TSynchroServer, so Server() does not return it; read it here.
QString TSynchroINISetting::CertificateSha256() const { return readText(m_name, "CertificateSha256"); }
void TSynchroINISetting::SetCertificateSha256(const QString &value) { writeText(m_name, "CertificateSha256", value); }

TSynchroServer TSynchroINI::Server(const QString &name) { return readServer(*this, name, name); }

QString SynchroIniFileName() { return kivoIni().GetUserSettingsDir() + QStringLiteral("Synchro.ini"); }

TSynchroINI &SynchroIni() {
  // The path is taken when the instance is made; a later change of the settings folder has no
  // effect until resetSynchroIni().
  if (!instance())
    instance() = std::make_unique<TSynchroINI>(SynchroIniFileName());
  return *instance();
}

// Destroys the instance, so a reference kept from an earlier SynchroIni() must not be used
// afterwards. The carry-over flag goes with it, so the next instance gets its own carry-over.
void resetSynchroIni() {
  instance().reset();
  g_carriedOver = false;
}

TSynchroServer LoadDefaultSynchroServer() {
  const QString name = QStringLiteral("Default");
  // The section's presence alone decides. A "Default" section that lacks keys gives the defaults
  // for them, not the values of the older file.
  if (SynchroIni().sectionExists(name))
    return SynchroIni().Server(name);
  return readServer(kivoIni(), QStringLiteral("SyncroServer"), name);
}

QDateTime ReadCarriedLastTransfer(const QString &text) {
  // Groups 1 to 3 are day, month and year, 4 to 6 hour, minute and second, and 7 the am or pm.
  // "5/3/2024 2:07pm" is thus 5 March 2024, 14:07.
  static const QRegularExpression own(QStringLiteral(
      "^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?\\s*$"));
  const QRegularExpressionMatch m = own.match(text);
  if (m.hasMatch()) {
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const QString ap = m.captured(7).toLower();
    // With am or pm the hour must be 1 to 12, and 12 counts as 0 before the half day is added:
    // 12am gives 0, 12pm gives 12, 2pm gives 14. Without it the hour is taken as a 24-hour one.
    if (!ap.isEmpty()) {
      if (h < 1 || h > 12)
        return QDateTime();
      h = h % 12 + (ap == QLatin1String("pm") ? 12 : 0);
    }
    // Parts left out are empty and convert to 0, so a date alone means midnight. A text of the
    // right shape but with impossible values, such as 31/02/2024, ends here as invalid and is not
    // tried as ISO.
    const QTime t(h, m.captured(5).toInt(), m.captured(6).toInt());
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
  }
  QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODate);
  if (!iso.isValid()) {
    const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (d.isValid())
      iso = QDateTime(d, QTime(0, 0));
  }
  return iso;
}

void SynchroCarryOver(TSynchroINI &ini, IniFile &kivo) {
  const QString def = QStringLiteral("Default"), old = QStringLiteral("SyncroServer");
  auto written = [&](bool ok) {
    if (!ok)
      throw SettingsError(QStringLiteral("Cannot write %1: %2").arg(ini.fileName(), ini.lastError()).toStdString());
  };
  // An existing "Default" keeps its values; at most its empty filter is filled. The hosts must
  // match because the old filter was meant for the old server.
  if (ini.sectionExists(def)) {
    const QString host = ini.readString(def, QStringLiteral("Host"));
    if (host.toLower() == kivo.readString(old, QStringLiteral("Host")).toLower() &&
        ini.readString(def, QStringLiteral("ReferenceFilter")).isEmpty()) {
      const QString filter = kivo.readString(old, QStringLiteral("ReferenceFilter"));
      if (!filter.isEmpty())
        written(ini.writeString(def, QStringLiteral("ReferenceFilter"), filter));
    }
    return;
  }
  // A key missing from the older section is written as empty text.
  for (const char *key : {"Host", "ReferenceFilter", "Category"})
    written(ini.writeString(def, QLatin1String(key), kivo.readString(old, QLatin1String(key))));
  // Written by older releases in their own formats; a text that is none of them counts as missing.
  const QDateTime last = ReadCarriedLastTransfer(kivo.readString(old, QStringLiteral("LastTransfer")));
  // Only the date is kept: a transfer at 5/3/2024 2:07pm is stored as 5 March 2024.
  written(ini.writeDate(def, QStringLiteral("LastTransfer"),
                        last.isValid() ? last.date() : QDate::currentDate().addDays(-20)));
  // The password is read in plain text from the older section's store and stored anew under
  // "Default", as each section has its own entry.
  writePassword(ini, def, readPassword(kivo, old));
  const struct {
    const char *key;
    bool def;
  } flags[] = {{"ByDefaultReadinPhotos", true},   {"ByDefaultReadinMedia", false},  {"ByDefaultReadinActivity", false},
               {"ByDefaultReadinListings", true}, {"ByDefaultReadinAdverts", true}, {"ByDefaultReadinSales", true},
               {"ByDefaultReadinMaps", true}};
  for (const auto &f : flags)
    written(ini.writeBool(def, QLatin1String(f.key), kivo.readBool(old, QLatin1String(f.key), f.def)));
  // Written last, so that the older file names "Default" only once its keys have been written.
  // This write goes to the other file, so it reports that file's error instead of using written().
  if (!kivo.writeString(old, QStringLiteral("DefaultServer"), def))
    throw SettingsError(QStringLiteral("Cannot write %1: %2").arg(kivo.fileName(), kivo.lastError()).toStdString());
}

void RunSynchroCarryOver() {
  if (g_carriedOver)
    return;
  SynchroCarryOver(SynchroIni(), kivoIni());
  // Reached only when nothing was thrown, so after a failure the next call runs the carry-over
  // again.
  g_carriedOver = true;
}

void RunSynchroCarryOverAtStart() {
  // Only SettingsError is turned into a message; other exceptions pass on to the caller. Its text
  // was made with toStdString(), which gives UTF-8, and is read back as such.
  try {
    RunSynchroCarryOver();
  } catch (const SettingsError &e) {
    showMessage(QStringLiteral("The synchronisation settings could not be carried over:\n") +
                QString::fromUtf8(e.what()));
  }
}

}  // namespace kivo

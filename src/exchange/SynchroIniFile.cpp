// Reading the synchronisation servers' settings.
#include "exchange/SynchroIniFile.h"

#include "common/KivoINIFile.h"
#include "common/Security.h"

#include <memory>

namespace kivo {

namespace {

// Returns the pointer itself by reference, so SynchroIni() can fill it and resetSynchroIni() can
// empty it.
std::unique_ptr<TSynchroINI> &instance() {
  static std::unique_ptr<TSynchroINI> ini;
  return ini;
}

// One server from a section of either file: both hold the same keys.
TSynchroServer readServer(const IniFile &ini, const QString &section, const QString &name) {
  TSynchroServer s;
  s.Name = name;
  s.Host = ini.readString(section, QStringLiteral("Host"));
  s.ReferenceFilter = ini.readString(section, QStringLiteral("ReferenceFilter"));
  s.Category = ini.readString(section, QStringLiteral("Category"));
  // A server without a stored date counts as last transferred 20 days ago; on the 21st of a month
  // that is the 1st.
  s.LastTransfer = ini.readDate(section, QStringLiteral("LastTransfer"), QDate::currentDate().addDays(-20));
  // The file holds the password encrypted as hex, while the returned struct carries it decrypted.
  s.Password = DecryptFromHexString(ini.readString(section, QStringLiteral("Password")));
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

TSynchroINI::TSynchroINI(const QString &fileName) : IniFile(fileName) {}

TSynchroServer TSynchroINI::Server(const QString &name) const { return readServer(*this, name, name); }

QString SynchroIniFileName() { return kivoIni().GetUserSettingsDir() + QStringLiteral("Synchro.ini"); }

// The path is worked out only when the object is made, so a changed settings directory takes
// effect after a reset.
TSynchroINI &SynchroIni() {
  if (!instance())
    instance() = std::make_unique<TSynchroINI>(SynchroIniFileName());
  return *instance();
}

// References obtained from SynchroIni() are invalid after this; callers must fetch a new one.
void resetSynchroIni() { instance().reset(); }

// The choice is made by section, not by key: once "Default" exists, its missing keys take the
// built-in defaults and not the values under "SyncroServer". Either way the server is named
// "Default".
TSynchroServer LoadDefaultSynchroServer() {
  const QString name = QStringLiteral("Default");
  if (SynchroIni().sectionExists(name))
    return SynchroIni().Server(name);
  return readServer(kivoIni(), QStringLiteral("SyncroServer"), name);
}

}  // namespace kivo

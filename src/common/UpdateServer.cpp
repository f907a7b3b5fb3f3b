// The maker's update server settings and the version check.
#include "common/UpdateServer.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"

namespace kivo {

qint64 BuildVersionNum(int major, int minor, int release, int build) {
  return qint64(major) * 1000000 + qint64(minor) * 10000 + qint64(release) * 100 + build;
}

TVersionParts VersionFromText(const QString &text) {
  // The parts start at 0, and that is what a part left unconverted keeps.
  TVersionParts v;
  // BreakVersionString stops at the first part that fails and leaves it and the rest as given.
  BreakVersionString(text, v.Major, v.Minor, v.Release, v.Build);
  return v;
}

TVersionParts RunningVersion() {
  quint16 major, minor, release, build;
  GetBuildInfo(major, minor, release, build);
  return {major, minor, release, build};
}

QString VersionText(const TVersionParts &v) {
  return QString::asprintf("%d.%d.%d.%d", v.Major, v.Minor, v.Release, v.Build);
}

QString UpgradeQuestion(const TVersionParts &own, const QString &webText) {
  // Equal versions are not newer, and neither is a text that does not convert, since it reads as
  // 0.0.0.0.
  const bool newer = own < VersionFromText(webText);
  return QStringLiteral("The version you are currently running is %1, the version available on the internet is %2")
             .arg(VersionText(own), webText.trimmed()) +
         QLatin1Char('\n') +
         QStringLiteral("Do you want to upgrade? %1")
             .arg(newer ? QStringLiteral("(Yes recommended)") : QStringLiteral("(Not recommended)"));
}

namespace {

QString joinUrl(QString base, const QString &path) {
  base = base.trimmed();
  while (base.endsWith(u'/'))
    base.chop(1);
  QString tail = path;
  tail.replace(u'\\', u'/');
  if (!tail.startsWith(u'/'))
    tail.prepend(u'/');
  return base + tail;
}

}  // namespace

QString TUpdateServer::Url(const QString &name) const {
  // An empty UpdatePath becomes "/", so the file is then looked for at the server's root.
  QString folder = UpdatePath;
  if (!folder.endsWith(u'/'))
    folder += u'/';
  return joinUrl(BaseUrl, folder + name);
}

QString TUpdateServer::RootUrl(const QString &path) const { return joinUrl(BaseUrl, path); }

TUpdateServer ReadUpdateServer() {
  const TKivoIni &ini = kivoIni();
  const QString section = QStringLiteral("Update");
  TUpdateServer s;
  // Each value is trimmed once here, so the addresses and the key are used without stray blanks.
  s.BaseUrl = ini.ReadCataloguedString(section, QStringLiteral("BaseUrl")).trimmed();
  s.UpdatePath = ini.ReadCataloguedString(section, QStringLiteral("UpdatePath")).trimmed();
  s.PackageName = ini.ReadCataloguedString(section, QStringLiteral("PackageName")).trimmed();
  s.PocketSetupPath = ini.ReadCataloguedString(section, QStringLiteral("PocketSetupPath")).trimmed();
  s.PublicKey = ini.ReadCataloguedString(section, QStringLiteral("PublicKey")).trimmed();
  return s;
}

QString NoUpdateServerMessage() {
  return QStringLiteral(
      "No update server is set: ask your support for the address and put it in kivo.ini, "
      "[Update] BaseUrl.");
}

QString SignatureFileName(const QString &file) { return file + QStringLiteral(".minisig"); }

}  // namespace kivo

// The maker's update server and the version check both programs share: where each download lies
// ([Update] of "kivo.ini"), and whether the version offered there is newer than the running one.
//
//   const TUpdateServer server = ReadUpdateServer();
//   if (!server.IsSet()) return showMessage(NoUpdateServerMessage());
//   const TVersionParts web = VersionFromText(text);   // "3.1.10.0"
//   if (RunningVersion() < web) ...                     // recommended
#pragma once

#include <QString>

#include <compare>

namespace kivo {

// A version a.b.c.d. Versions order part by part (3.1.2.150 is older than 3.1.3.0).
struct TVersionParts {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
  auto operator<=>(const TVersionParts &) const = default;
};

// The version as one integer: a * 1000000 + b * 10000 + c * 100 + d. Parts past 99 spill into
// the part before, so order versions by TVersionParts, not by this number.
qint64 BuildVersionNum(int major, int minor, int release, int build);
inline qint64 BuildVersionNum(const TVersionParts &v) { return BuildVersionNum(v.Major, v.Minor, v.Release, v.Build); }

// "a.b.c.d" split at its points: a part that does not convert, and every part after it, is 0.
TVersionParts VersionFromText(const QString &text);
// The running program's version (GetBuildInfo).
TVersionParts RunningVersion();
// "a.b.c.d".
QString VersionText(const TVersionParts &v);

// The question the update asks: both versions, and whether the upgrade is recommended (only when
// the web version is newer than the running one).
QString UpgradeQuestion(const TVersionParts &own, const QString &webText);

// [Update] of "kivo.ini".
struct TUpdateServer {
  QString BaseUrl;          // "https://host"; empty: no server set
  QString UpdatePath;       // the maker's update folder on it, "/varsk/vendara/"
  QString PackageName;      // the program's update in that folder
  QString PocketSetupPath;  // the handheld edition's setup
  QString PublicKey;        // the maker's minisign public key (base64 line); empty: nothing is run

  bool IsSet() const { return !BaseUrl.trimmed().isEmpty(); }
  // The address of a file in the update folder ("VendaraVersion.txt", "branding/x.bnd").
  QString Url(const QString &name) const;
  // The address of a path from the server's root ("/varsk/PocketVendaraSetup.exe").
  QString RootUrl(const QString &path) const;
};

TUpdateServer ReadUpdateServer();

// What a download button says while [Update] BaseUrl is empty.
QString NoUpdateServerMessage();

// The name of the signature file beside a download: file + ".minisig".
QString SignatureFileName(const QString &file);

}  // namespace kivo

/*
 * Reads, saves and names publishing profiles kept as .ipo settings files. IPOFactoryMethod reads
 * the portal kind from the file, creates the matching class and calls LoadProfile, which goes
 * through the virtual LoadFromIni so that a portal's own keys are read too. Titles, references and
 * ids pass IsSafePublishName before they become file names; the DataFile setting is returned
 * unchecked, so its user has to check it. Password problems found while loading collect in
 * Messages, while an unusable title or name raises EPublishProfileError.
 */
#include "data/publishing/PublishProfiles.h"

#include "common/IniFile.h"
#include "common/PrivateFolder.h"
#include "common/Security.h"
#include "common/Useful.h"
#include "db/BDESupport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kivo {

namespace PublishProfiles {

// Profile files hold a password: every write leaves them readable by their owner only.
class ProfileIni final : public IniFile {
public:
  explicit ProfileIni(const QString &fileName) : IniFile(fileName) { setOwnerOnly(true); }
};

// A name built from a reference or the portal's ids must stay one bare file name in the work
// folder: a "/" or ".." in a ref or an id would otherwise write outside it.
QString checkedName(const QString &name) {
  if (!IsSafePublishName(name))
    throw EPublishProfileError("\"" + name.toStdString() + "\" cannot be the name of a file to publish.");
  return name;
}

// Fills the number into a key pattern: "Pic%1Width" with slot 3 gives "Pic3Width".
QString slotKey(const char *pattern, int slot) { return QString::fromLatin1(pattern).arg(slot); }

// Raises instead of returning an empty path, because the caller joins the file name straight onto
// it and would otherwise get a path relative to the current directory.
QString aliasFolder() {
  const QString folder = db::GetBDEAliasPath(QStringLiteral("KIVO"));
  if (folder.isEmpty())
    throw EPublishProfileError("The data folder of the alias KIVO is not set up.");
  return folder;
}

}  // namespace PublishProfiles

using namespace PublishProfiles;

TKivoIPO::TKivoIPO() { Clear(); }
TKivoIPO::~TKivoIPO() = default;

// ProfileName ends up empty here, while loading a file without that key gives "NONE". Pictures
// return to TIPOPicture's own defaults, such as a thumbnail width of 100.
void TKivoIPO::Clear() {
  Section.clear();
  ProfileName.clear();
  Host.clear();
  UserName.clear();
  Password.clear();
  DataFile.clear();
  Subdirectory.clear();
  CustomField.fill(0);
  Pictures.fill(TIPOPicture{});
  ResampleAlgorithm = kResampleBest;
  Messages.clear();
}

// Assigns every field of the base class, with a default for a missing key, so nothing from an
// earlier load survives.
void TKivoIPO::LoadFromIni(const QString &section, const IniFile &ini) {
  Messages.clear();
  Section = section;
  ProfileName = ini.readString(section, QStringLiteral("ProfileName"), QStringLiteral("NONE"));
  Host = ini.readString(section, QStringLiteral("Host"));
  UserName = ini.readString(section, QStringLiteral("UserName"));
  Password = ini.readString(section, QStringLiteral("Password"));
  // Without the flag the value is taken as plain text; LoadProfile relies on that when it
  // scrambles a hand-written password.
  if (ini.readBool(section, QStringLiteral("EncryptedPassword"), false)) {
    bool ok = true;
    Password = DecryptFromHexString(Password, &ok);
    // A failed decryption is only reported, so the remaining settings are still loaded.
    if (!ok)
      Messages << QStringLiteral("The password of this profile cannot be read; enter it again.");
  }
  DataFile = ini.readString(section, QStringLiteral("DataFile"));
  ResampleAlgorithm = ini.readInteger(section, QStringLiteral("ResampleAlgorithm"), kResampleBest);
  Subdirectory = ini.readString(section, QStringLiteral("Subdirectory"));
  // Depends on ProfileName, so it has to come after that key has been read.
  const bool ils = IsILSProfile(*this);
  for (int slot = 1; slot <= kIPOPictureSlots; ++slot) {
    TIPOPicture &p = Pictures[slot - 1];
    if (ils) {
      // The ILS portals take one fixed picture size; the file's picture keys are not theirs to set.
      p = TIPOPicture{};
      p.UseThumb = false;
      p.UsePic = true;
      p.PicOptions = 2;
      // REALENZ gets 320 x 240 with at most 20000 bytes; NALVO gets 640 x 480 and keeps MaxPicSize
      // 0, which means no limit.
      if (ProfileName == QLatin1String("REALENZ")) {
        p.PicWidth = 320;
        p.PicHeight = 240;
        p.MaxPicSize = 20000;
      } else {
        p.PicWidth = 640;
        p.PicHeight = 480;
      }
      continue;
    }
    p.UseThumb = ini.readBool(section, slotKey("UseThumb%1", slot), false);
    p.UsePic = ini.readBool(section, slotKey("UsePic%1", slot), false);
    p.ThumbWidth = ini.readInteger(section, slotKey("Thumb%1Width", slot), 0);
    p.ThumbHeight = ini.readInteger(section, slotKey("Thumb%1Height", slot), 0);
    p.PicWidth = ini.readInteger(section, slotKey("Pic%1Width", slot), 0);
    p.PicHeight = ini.readInteger(section, slotKey("Pic%1Height", slot), 0);
    p.PicOptions = ini.readInteger(section, slotKey("Pic%1Options", slot), -1);
    p.MaxThumbSize = ini.readInteger(section, slotKey("Pic%1MaxThumbSize", slot), 0);
    p.MaxPicSize = ini.readInteger(section, slotKey("Pic%1MaxPicSize", slot), 0);
  }
  // The second field defaults to 4 when its key is missing, the other four to 0.
  for (int i = 1; i <= 5; ++i)
    CustomField[i - 1] = ini.readInteger(section, slotKey("CustomField%1", i), i == 2 ? 4 : 0);
}

bool TKivoIPO::SaveToIni(const QString &section, IniFile &ini) const {
  bool ok = true;
  auto str = [&](const char *key, const QString &value) {
    // The write stands before "&& ok", so an earlier failure does not keep later keys from being
    // written, yet a single failure still makes the result false. The two lambdas below work the
    // same way.
    ok = ini.writeString(section, QString::fromLatin1(key), value) && ok;
  };
  auto num = [&](const QString &key, int value) { ok = ini.writeInteger(section, key, value) && ok; };
  auto flag = [&](const QString &key, bool value) { ok = ini.writeBool(section, key, value) && ok; };
  str("ProfileName", ProfileName);
  str("Host", Host);
  str("UserName", UserName);
  // The scrambled password and its flag belong together: without the flag LoadFromIni would take
  // the hex text for the password itself.
  str("Password", EncryptToHexString(Password));
  flag(QStringLiteral("EncryptedPassword"), true);
  str("DataFile", DataFile);
  num(QStringLiteral("ResampleAlgorithm"), ResampleAlgorithm);
  str("Subdirectory", Subdirectory);
  for (int slot = 1; slot <= kIPOPictureSlots; ++slot) {
    // For a loaded ILS profile these are the fixed values set by LoadFromIni, whatever the file
    // held before.
    const TIPOPicture &p = Pictures[slot - 1];
    flag(slotKey("UseThumb%1", slot), p.UseThumb);
    flag(slotKey("UsePic%1", slot), p.UsePic);
    num(slotKey("Thumb%1Width", slot), p.ThumbWidth);
    num(slotKey("Thumb%1Height", slot), p.ThumbHeight);
    num(slotKey("Pic%1Width", slot), p.PicWidth);
    num(slotKey("Pic%1Height", slot), p.PicHeight);
    num(slotKey("Pic%1Options", slot), p.PicOptions);
    num(slotKey("Pic%1MaxThumbSize", slot), p.MaxThumbSize);
    num(slotKey("Pic%1MaxPicSize", slot), p.MaxPicSize);
  }
  for (int i = 1; i <= 5; ++i)
    num(slotKey("CustomField%1", i), CustomField[i - 1]);
  return ok;
}

QString TKivoIPO::DataFileName() const { return DataFile; }

QString TKivoIPO::PhotoFileName(int, const QString &, bool) const {
  throw EPublishProfileError("The profile kind " + ProfileName.toStdString() + " has no picture names.");
}

int TKivoIPO::MaxPhotos() const {
  throw EPublishProfileError("The profile kind " + ProfileName.toStdString() + " publishes no pictures.");
}

void TKivoIPO::LoadProfile(const QString &title) {
  const QString fileName = GetProfileFileName(title);
  ProfileIni ini(fileName);
  // A virtual call: for a TIPO_TradeMe it reads the company, office and provider ids as well.
  LoadFromIni(QStringLiteral("IPO"), ini);
  // A hand-written file may hold the password in the clear: scramble it in place now, so it does
  // not lie readable on disk until the next save. Only these two keys change.
  const QString section = QStringLiteral("IPO");
  // Password still holds the plain text here, since LoadFromIni decrypts only when the flag is
  // set. The flag is written only after the scrambled text went in, so a failed password write
  // cannot leave a plain password marked as scrambled.
  if (!ini.readBool(section, QStringLiteral("EncryptedPassword"), false) &&
      !ini.readString(section, QStringLiteral("Password")).isEmpty()) {
    if (!ini.writeString(section, QStringLiteral("Password"), EncryptToHexString(Password)) ||
        !ini.writeBool(section, QStringLiteral("EncryptedPassword"), true))
      Messages << QStringLiteral("The password in ") + fileName + QStringLiteral(" could not be scrambled: ") +
                      ini.lastError();
  }
}

bool TKivoIPO::SaveProfile(const QString &title) const {
  // An empty title is answered with false; any other unusable title raises in GetProfileFileName.
  if (title.isEmpty())
    return false;
  ProfileIni ini(GetProfileFileName(title));
  return SaveToIni(QStringLiteral("IPO"), ini);
}

// --- TradeMe ---

void TIPO_TradeMe::LoadFromIni(const QString &section, const IniFile &ini) {
  TKivoIPO::LoadFromIni(section, ini);
  CompanyID = ini.readString(section, QStringLiteral("TradeMeCompanyID"));
  OfficeID = ini.readString(section, QStringLiteral("TradeMeOfficeID"));
  ProviderID = ini.readString(section, QStringLiteral("TradeMeProviderID"), QStringLiteral("VDR"));
}

// The name comes from the provider and not from the DataFile key: the default provider VDR gives
// VDR.dat.
QString TIPO_TradeMe::DataFileName() const { return checkedName(ProviderID + QStringLiteral(".dat")); }

QString TIPO_TradeMe::PhotoFileName(int n, const QString &ref, bool) const {
  // The number is padded to two digits: provider VDR, company 12, reference R1234 and n = 3 give
  // VDR_12_R1234-03.jpg. A thumbnail gets no name of its own.
  return checkedName(ProviderID + u'_' + CompanyID + u'_' + ref + u'-' +
                     QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".jpg"));
}

int TIPO_TradeMe::MaxPhotos() const { return 19; }

// --- ILS ---

QString TIPO_RealENZ::PhotoFileName(int n, const QString &ref, bool) const {
  return checkedName(ref + u'-' + QString::number(n) + QStringLiteral(".jpg"));
}

int TIPO_RealENZ::MaxPhotos() const { return 10; }

// --- GLOBE ---

QString TIPO_Globe::PhotoFileName(int n, const QString &ref, bool thumb) const {
  const QString suffix = thumb ? QStringLiteral("_s.jpg") : QStringLiteral(".jpg");
  // Picture 6 is the agent's photo, filed under the agent's code in place of the reference, so
  // neither 1 nor 6 needs a number. R1234 with n = 2 gives R1234_2.jpg, and its thumbnail
  // R1234_2_s.jpg.
  if (n == 1 || n == 6)
    return checkedName(ref + suffix);
  return checkedName(ref + u'_' + QString::number(n) + suffix);
}

// The agent's photo in slot 6 is not counted.
int TIPO_Globe::MaxPhotos() const { return 5; }

// --- Kinds, titles, factory ---

bool IsILSProfile(const TKivoIPO &ipo) {
  return ipo.ProfileName == QLatin1String("REALENZ") || ipo.ProfileName == QLatin1String("NALVO");
}

bool IsAllvaneProfile(const TKivoIPO &ipo) {
  return ipo.ProfileName == QLatin1String("ALLVANE") || ipo.ProfileName == QLatin1String("NATIONWIDE");
}

bool IsGlobeProfile(const TKivoIPO &ipo) {
  return ipo.ProfileName == QLatin1String("GLOBE") || ipo.ProfileName == QLatin1String("PROPERTYSTUFF");
}

bool IsSafePublishName(const QString &name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F && ValidFileNameCharater(c); });
}

void GetListOfIPO(QStringList &titles) {
  titles.clear();
  const QString folder = db::GetBDEAliasPath(QStringLiteral("KIVO"));
  // Without a data folder the list is simply empty, whereas GetProfileFileName raises.
  if (folder.isEmpty())
    return;
  const QDir dir(folder);
  for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
    // completeBaseName cuts only the last extension, so "A.B.ipo" gives "A.B"; a file called just
    // ".ipo" has no title and is left out.
    if (fi.suffix().compare(QLatin1String("ipo"), Qt::CaseInsensitive) == 0 && !fi.completeBaseName().isEmpty())
      titles << fi.completeBaseName();
  }
  std::sort(titles.begin(), titles.end(), [](const QString &a, const QString &b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // std::sort does not keep the order of equal items, so titles that differ only in case get a
    // fixed order here: "Web" before "web".
    return c != 0 ? c < 0 : a < b;
  });
}

QString GetProfileFileName(const QString &title) {
  if (!IsSafePublishName(title))
    throw EPublishProfileError("\"" + title.toStdString() + "\" cannot be the title of a profile.");
  const QString folder = aliasFolder();
  const QString name = title + QStringLiteral(".ipo");
  // Looking without regard to case lets a save reuse the existing file; on a case-sensitive disk
  // it would otherwise create a second one beside it.
  const QString found = FindEntryNoCase(folder, name, false);
  return found.isEmpty() ? folder + name : found;
}

QString GetInternetPublishDir() { return PrivateWorkFolder(QStringLiteral("InternetPublish")); }

std::unique_ptr<TKivoIPO> IPOFactoryMethod(const QString &title) {
  // The kind is read first because it decides the class; LoadProfile then opens the file again to
  // fill the object.
  const ProfileIni ini(GetProfileFileName(title));
  const QString kind = ini.readString(QStringLiteral("IPO"), QStringLiteral("ProfileName"));
  std::unique_ptr<TKivoIPO> ipo;
  // Names are matched exactly. Kinds without a class of their own, ALLVANE among them, get
  // TKivoIPO, whose PhotoFileName and MaxPhotos raise.
  if (kind == QLatin1String("TRADEME"))
    ipo = std::make_unique<TIPO_TradeMe>();
  else if (kind == QLatin1String("REALENZ") || kind == QLatin1String("NALVO"))
    ipo = std::make_unique<TIPO_RealENZ>();
  else if (kind == QLatin1String("GLOBE"))
    ipo = std::make_unique<TIPO_Globe>();
  else if (kind == QLatin1String("PROPERTYSTUFF"))
    throw EPublishProfileError("PropertyStuff is now defunct!");
  else
    ipo = std::make_unique<TKivoIPO>();
  ipo->LoadProfile(title);
  return ipo;
}

}  // namespace kivo

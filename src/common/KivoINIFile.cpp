// The settings object on "kivo.ini", its catalogue, and the folders of the system.
#include "common/KivoINIFile.h"

#include "common/Dialogs.h"
#include "common/INISettingsEmail.h"
#include "common/PrivateFolder.h"
#include "common/Useful.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kivo {

namespace {

// An unset variable and one set to nothing both come back as an empty text, which the callers
// below test to choose their own fallback. Otherwise the path is normalised and given its closing
// separator, because callers append leaf names such as "Vendra/" directly to it.
QString envFolder(const char *name) {
  const QString v = qEnvironmentVariable(name);
  return v.isEmpty() ? QString() : CheckAppendBackSlash(QDir::cleanPath(v));
}

// `relative` below `base`, each part matching an existing entry without regard to case; parts
// that do not exist yet keep their spelling.
QString resolveUnder(const QString &base, const QString &relative) {
  // `base` must already end in a separator, since each part is glued straight onto the path built
  // so far. With no parts at all, as for the rest of "c:\", `base` comes back unchanged.
  QString path = base;
  const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
  for (const QString &part : parts) {
    // The part is dropped rather than applied, so "a/../b" becomes "a/b" below `base`, not "b".
    if (part == QLatin1String(".."))  // a drive path never climbs out of its root
      continue;
    QString found = part;
    // An exact spelling wins first, so where "Pics" and "pics" both exist each one stays
    // reachable. The folder is listed only when the exact name is absent, which also saves a
    // directory scan for each part that matches.
    if (!QFileInfo::exists(path + part)) {
      // When `path` itself does not exist the list is empty, so once one part is missing the parts
      // after it keep their spelling too. Hidden entries are listed so that names starting with a
      // dot can match as well.
      const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
      for (const QString &e : entries) {
        if (e.compare(part, Qt::CaseInsensitive) == 0) {
          found = e;
          break;
        }
      }
    }
    // The separator goes after the last part too, even when it names a file; MapWindowsPath takes
    // it off again when the caller's text had none.
    path += found + u'/';
  }
  return path;
}

}  // namespace

// KIVO_CONFIG_DIR names the settings folder itself, so nothing is added below it; "Kivo/" is
// appended only to the user's general configuration folder. The folder is only named here, not
// created.
QString ConfigDir() {
  const QString env = envFolder("KIVO_CONFIG_DIR");
  if (!env.isEmpty())
    return env;
  return CheckAppendBackSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
         QStringLiteral("Kivo/");
}

QString KivoIniFileName() { return ConfigDir() + QStringLiteral("kivo.ini"); }
QString ScreenIniFileName() { return ConfigDir() + QStringLiteral("Screen.ini"); }

// The root below which MapWindowsPath places drive paths. KIVO_DATA_ROOT replaces the whole path
// including "Kivo/", and it moves every catalogue default written with "c:\" or "{data}" along
// with it.
QString DataRootFolder() {
  const QString env = envFolder("KIVO_DATA_ROOT");
  return env.isEmpty() ? CheckAppendBackSlash(QDir::homePath()) + QStringLiteral("Kivo/") : env;
}

// Stands in for drive "a:" in MapWindowsPath. Without its own variable it lies below
// DataRootFolder, so setting KIVO_DATA_ROOT alone moves it as well.
QString RemovableMediaFolder() {
  const QString env = envFolder("KIVO_REMOVABLE_DIR");
  return env.isEmpty() ? DataRootFolder() + QStringLiteral("removable/") : env;
}

// Uses the same variable as ConfigDir, so redirecting the configuration also moves the Settings
// and Temp folders that userFolder creates below this one.
QString UserDataFolder() {
  const QString env = envFolder("KIVO_CONFIG_DIR");
  if (!env.isEmpty())
    return env + QStringLiteral("Vendra/");
  return CheckAppendBackSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
         QStringLiteral("Vendra/");
}

// The variable's value is returned without checking that the file exists. Otherwise the first
// candidate that is a regular file wins, and an empty text means there is none, so callers must be
// ready for that.
QString DefaultsIniFileName() {
  const QString env = qEnvironmentVariable("KIVO_DEFAULTS_FILE");
  if (!env.isEmpty())
    return env;
  const QString program = TKivoIni::GetProgramDir();
  // A file beside the program is preferred to the one in the shared folder. For a program in
  // "/usr/bin/" the second candidate is "/usr/bin/../share/kivo/defaults.ini", which cleanPath
  // turns into "/usr/share/kivo/defaults.ini".
  const QStringList candidates{program + QStringLiteral("defaults.ini"),
                               program + QStringLiteral("../share/kivo/defaults.ini")};
  for (const QString &candidate : candidates)
    if (QFileInfo(candidate).isFile())
      return QDir::cleanPath(candidate);
  return QString();
}

// Turns a stored Windows path into one on this system. With a data root of "/data/",
// "C:\Pics1\media" becomes "C:/Pics1/media", then letter "c" and rest "/Pics1/media", and finally
// "/data/pics1/media" if the folder on disk is spelled "pics1". A path without a drive letter only
// has its backslashes turned into slashes.
QString MapWindowsPath(const QString &path) {
  static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):(.*)$"));
  QString p = path;
  p.replace(u'\\', u'/');
  const auto m = drive.match(p);
  if (!m.hasMatch())
    return p;
  // Lowered so that "C:" and "c:" lead to the same place, and so that other drives get a
  // lower-case folder name: "D:\x" goes to "d/x" below the data root. The doubled slash this
  // builds, "d//x", does no harm because resolveUnder skips empty parts.
  const QChar letter = m.captured(1).at(0).toLower();
  const QString rest = m.captured(2);
  QString mapped;
  if (letter == u'c')
    mapped = resolveUnder(DataRootFolder(), rest);
  else if (letter == u'a')
    mapped = resolveUnder(RemovableMediaFolder(), rest);
  else
    mapped = resolveUnder(DataRootFolder(), QString(letter) + u'/' + rest);
  // Keep the caller's choice of a trailing separator.
  if (!rest.endsWith(u'/') && !rest.isEmpty() && mapped.endsWith(u'/'))
    mapped.chop(1);
  // A bare "c:" has an empty rest and therefore keeps the root's own separator, while "c:\pics1"
  // has lost the one resolveUnder added.
  return mapped;
}

// The mapping has to come first: it strips a separator the text did not have, and the append then
// guarantees one. The catalogue's folder defaults and the stored folder values both pass through
// here, so the two come out in the same form.
QString AsFolder(const QString &value) { return CheckAppendBackSlash(MapWindowsPath(value)); }

// --- Catalogue ---

namespace {

using T = IniType;

// Sections and keys as the main program reads them, with the reading part's default. Where two
// readers differ the main reader's default is given (the settings editor keeps its own).
constexpr IniEntry kCatalogue[] = {
    // [Setup]
    {"Setup", "DataDir", T::Folder, nullptr},
    {"Setup", "TmpDir", T::Folder, nullptr},
    {"setup", "AutoRefreshLookupLists", T::Bool, "0"},
    {"Setup", "ReportsDirFirst", T::Folder, ""},
    {"Setup", "ButtonsDir", T::Folder, "{program}buttons\\"},
    {"setup", "MediaDir", T::Folder, "c:\\pics1\\media\\"},
    {"setup", "PicturesDir", T::Folder, "c:\\pics1\\"},
    {"setup", "ReportsDir", T::Folder, "c:\\vendra\\reports\\"},
    {"Setup", "WPDir", T::Folder, "c:\\amipro\\docs\\"},
    {"Setup", "OfficeReportsDir", T::Folder, "c:\\vendra\\oreports\\"},
    {"Setup", "PresentationDir", T::Folder, "{data}Presentations\\"},
    {"Setup", "PresentationOptions", T::Text, ""},
    {"Setup", "MainMenuURL", T::Text, "https://www.vendara.co.nz/"},
    {"Setup", "TrainingWebFolder", T::Text, "https://www.vendara.com.au/training/"},
    {"Setup", "ShowHelpBalloons", T::Bool, "1"},
    {"Setup", "LongDateFormat", T::Text, "dddddd"},
    {"Setup", "WordProc", T::Text, "AmiPro"},
    {"Setup", "JPGQuality", T::Integer, "60"},
    {"setup", "IsJPGProgressive", T::TrueFalse, "TRUE"},
    {"Setup", "helpDir", T::Folder, "c:\\vendra\\help\\"},
    {"Setup", "UseCustomReports", T::TrueFalse, "FALSE"},
    {"Setup", "ReadInDir", T::Folder, nullptr},
    {"Setup", "GenVDTransferName", T::Text, ""},
    {"Setup", "TrnNumDaysGoBack", T::Integer, "5"},
    // [Email]
    {"Email", "Address", T::Text, ""},
    {"Email", "LetVendaraHandle", T::Bool, "0"},
    {"Email", "Password", T::Text, ""},
    {"Email", "Server", T::Text, nullptr},  // from the installation's defaults file
    {"Email", "UserID", T::Text, "Default"},
    {"Email", "ReplyTo", T::Text, ""},
    {"Email", "Port", T::Integer, "0"},  // 0: the security's usual port (25, or 465 with TLS)
    {"Email", "Security", T::Text, "STARTTLS"},
    {"Email", "CopyToSelf", T::Bool, "1"},
    {"email", "UesOutlook", T::Bool, "0"},
    {"Email", "nonames", T::Bool, "0"},
    // [TXT]: the gateway TXT messages go through (Secret scrambled like the e-mail password)
    {"TXT", "Gateway", T::Text, "None"},
    {"TXT", "EmailTemplate", T::Text, ""},
    {"TXT", "URL", T::Text, ""},
    {"TXT", "Fields", T::Text, "to={number}&message={text}"},
    {"TXT", "Format", T::Text, "Form"},
    {"TXT", "Auth", T::Text, "None"},
    {"TXT", "User", T::Text, ""},
    {"TXT", "Secret", T::Text, ""},
    {"TXT", "SuccessText", T::Text, ""},
    {"TXT", "TimeoutSeconds", T::Integer, "30"},
    // [Gallery]
    {"Gallery", "zoom", T::Integer, "100"},
    {"Gallery", "ImagesCollumn", T::Integer, "1"},
    {"Gallery", "ListingReferenceFilter", T::Text, ""},
    {"Gallery", "SalesGoBackMonths", T::Integer, "12"},
    {"Gallery", "SortOrderListings", T::Integer, "2"},
    {"Gallery", "SortOrderSales", T::Integer, "1"},
    {"Gallery", "PreferredClient", T::Text, "PREF"},
    {"Gallery", "AutoUpdatePhotos", T::Bool, "1"},
    {"Gallery", "SalesPhotoPrefix", T::Text, ""},
    {"Gallery", "HalventPhotoGet", T::Text, ""},
    {"Gallery", "KPXPhotoGet", T::Text, ""},
    {"Gallery", "RECOPhotoGet", T::Text, ""},
    {"Gallery", "PropertyStuffPhotoGet", T::Text, ""},
    {"Gallery", "RealENZSubLocationPhotoGet", T::Text, "ILS"},
    // [ListingEnquiry]
    {"ListingEnquiry", "RecordAlterations", T::Bool, "0"},
    {"ListingEnquiry", "DisableActivity", T::Bool, "0"},
    {"ListingEnquiry", "DisableLookupSalePrice", T::Bool, "0"},
    {"ListingEnquiry", "SendMediaTo", T::Folder, ""},
    {"ListingEnquiry", "SendMediaToDesc", T::Text, ""},
    {"ListingEnquiry", "MediaSource", T::Folder, "a:\\"},
    {"ListingEnquiry", "QuickConvertResolution", T::Integer, "2"},
    {"ListingEnquiry", "RealENZOfficeID", T::Text, ""},
    {"ListingEnquiry", "AdvertLiveSpell", T::Bool, "1"},
    {"ListingEnquiry", "PropertyStuffRegion_ID", T::Integer, "0"},
    {"ListingEnquiry", "PropertyStuffSuburb_ID", T::Integer, "0"},
    // [Options]
    {"Options", "OHContacts", T::Text, ""},
    {"Options", "ListingSelectButtonOne", T::Text, ""},
    {"Options", "ToDoOnStart", T::Integer, "0"},
    // [ContactEntry]
    {"ContactEntry", "LinkCodeLength", T::Integer, "8"},
    {"ContactEntry", "GenerateContactCodes", T::Bool, "0"},
    // [Reports]
    {"Reports", "PDFJPGQuality", T::Integer, "90"},
    {"Reports", "PDFJPG_DPI", T::Integer, "40"},
    {"Reports", "PrepareAutomatically", T::Bool, "1"},
    {"Reports", "ScaleReportToFit", T::Bool, "0"},
    {"Reports", "AutoRescaleImage", T::Bool, "0"},
    {"Reports", "CorrectAspectImages", T::Integer, "1"},
    {"Reports", "AddWhiteBorders", T::Text, "0"},
    // [Transfers]
    {"Transfers", "ReadInDataSource", T::Folder, "a:\\"},
    {"Transfers", "SuburbsAddY", T::Bool, "0"},
    {"Transfers", "DontUpdateContacts", T::Bool, "0"},
    {"Transfers", "UseControlForVNZ", T::Bool, "1"},
    {"Transfers", "VisionPhotoLocation", T::Folder, ""},
    {"Transfers", "VisionFields", T::Integer, "232"},
    {"Transfers", "BrackleyDays", T::Integer, "30"},
    {"Transfers", "BrackleyWebSite", T::Text, ""},
    {"Transfers", "KPX_UseAgentCodes", T::Bool, "1"},
    {"Transfers", "KPX_NoOverwriteVendor", T::Bool, "1"},
    {"Transfers", "KPX_AmmendCase", T::Bool, "1"},
    {"Transfers", "KPX_OverwriteListing", T::Integer, "1"},
    {"Transfers", "KPX_NoOverwriteAdverts", T::Bool, "0"},
    {"Transfers", "PartialVendor", T::Bool, "0"},
    {"Transfers", "ObeyControlFile", T::Bool, "0"},
    {"Transfers", "OverwriteListings", T::Bool, "1"},
    {"Transfers", "OverwriteAdvertising", T::Bool, "1"},
    // [SyncroServer]
    {"SyncroServer", "Host", T::Text, ""},
    {"SyncroServer", "ReferenceFilter", T::Text, nullptr},
    {"SyncroServer", "Category", T::Text, nullptr},
    {"SyncroServer", "LastTransfer", T::Text, nullptr},
    {"SyncroServer", "Password", T::Text, nullptr},
    {"SyncroServer", "ByDefaultReadinPhotos", T::Bool, "1"},
    {"SyncroServer", "ByDefaultReadinMedia", T::Bool, "0"},
    {"SyncroServer", "ByDefaultReadinActivity", T::Bool, "0"},
    {"SyncroServer", "ByDefaultReadinListings", T::Bool, "1"},
    {"SyncroServer", "ByDefaultReadinAdverts", T::Bool, "1"},
    {"SyncroServer", "ByDefaultReadinSales", T::Bool, "1"},
    {"SyncroServer", "ByDefaultReadinMaps", T::Bool, "1"},
    {"SyncroServer", "OneListing", T::Bool, nullptr},
    {"SyncroServer", "DontUpdateMyVendors", T::Bool, nullptr},
    {"SyncroServer", "SalesSuburbs", T::Integer, "2"},
    // [PocketVendaraExport]
    {"PocketVendaraExport", "Sales", T::Bool, "1"},
    {"PocketVendaraExport", "Listings", T::Bool, "1"},
    {"PocketVendaraExport", "Contacts", T::Integer, "0"},
    {"PocketVendaraExport", "SalesPeople", T::Bool, "0"},
    {"PocketVendaraExport", "ListingPhotos", T::Integer, "0"},
    {"PocketVendaraExport", "SalePhotos", T::Integer, "0"},
    {"PocketVendaraExport", "SaleMap", T::Bool, "0"},
    {"PocketVendaraExport", "ListingMap", T::Bool, "0"},
    // [KivoUtil]
    {"KivoUtil", "LastBackup", T::Date, nullptr},
    // [ILSReadIn], [RealENZ], [ContractPrinting]
    {"ILSReadIn", "DontChangeAdverts", T::Bool, "0"},
    {"ILSReadIn", "OverwriteIfPresent", T::Bool, "1"},
    {"RealENZ", "MaxPhotos", T::Integer, "10"},
    // [Allvane]: the REAXML portal's DTD address for the DOCTYPE line, and the agent server
    // that serves its list of regions and suburbs (host, optionally ":port").
    {"Allvane", "DoctypeURL", T::Text, "http://reaxml.realestate.com.au/propertyList.dtd"},
    {"Allvane", "RegionListHost", T::Text, ""},
    {"ContractPrinting", "DefaultDirectory", T::Folder, "{data}ContractPrinting\\"},
    // [BrackleyTransfer]
    {"BrackleyTransfer", "DontOverwriteAdverts", T::Bool, "1"},
    {"BrackleyTransfer", "DontOverwriteMyListings", T::Bool, "0"},
    {"BrackleyTransfer", "DontChangeAddress", T::Bool, "0"},
    {"BrackleyTransfer", "DontUpdateListings", T::Bool, "0"},
    {"BrackleyTransfer", "IgnoreInLast", T::Bool, "0"},
    // [cordale]
    {"cordale", "NewListingsOnly", T::Bool, "0"},
    {"cordale", "NewPhotosOnly", T::Bool, "0"},
    {"cordale", "IgnoreInLast", T::Bool, "0"},
    {"cordale", "FeedURL", T::Text, ""},
    // [Vision]
    {"Vision", "DontUpdateMyListings", T::Bool, "1"},
    {"Vision", "DontOverwriteListings", T::Bool, "0"},
    {"Vision", "IgnoreChanges", T::Bool, "0"},
    {"Vision", "IgnoreChangesDays", T::Integer, "30"},
    {"Vision", "ReferenceFilter", T::Text, ""},
    // [Update]: the maker's update server. BaseUrl is its address ("https://host"), empty until
    // the office sets one; the paths below it are the maker's folder layout. Downloads that run
    // (the program's update, the handheld setup) must carry a minisign signature beside them
    // (file + ".minisig") made with the key whose public half is PublicKey (the base64 line of a
    // minisign public key); without a key nothing is run.
    {"Update", "BaseUrl", T::Text, ""},
    {"Update", "UpdatePath", T::Text, "/varsk/vendara/"},
    {"Update", "PackageName", T::Text, "VendaraUpdate.exe"},
    {"Update", "PocketSetupPath", T::Text, "/varsk/PocketVendaraSetup.exe"},
    {"Update", "PublicKey", T::Text, ""},
};

}  // namespace

// The span looks at a constant table with static storage, so it and the entries in it stay valid
// for the whole run and must not be freed.
std::span<const IniEntry> IniCatalogue() { return kCatalogue; }

// Case is ignored because callers and the table mix spellings such as "setup" and "Setup", or
// "email" and "Email". The first matching row wins, so a second row for the same key would never
// be reached. An unlisted key gives nullptr.
const IniEntry *FindIniEntry(const QString &section, const QString &key) {
  for (const IniEntry &e : kCatalogue)
    if (section.compare(QLatin1String(e.section), Qt::CaseInsensitive) == 0 &&
        key.compare(QLatin1String(e.key), Qt::CaseInsensitive) == 0)
      return &e;
  return nullptr;
}

// An unlisted key and a listed one whose default is nullptr both give an empty text, so the result
// does not tell them apart. A Folder entry with "" as its default is different: it still goes
// through AsFolder and comes back as "/".
QString IniDefault(const QString &section, const QString &key) {
  const IniEntry *e = FindIniEntry(section, key);
  if (!e || !e->def)
    return QString();
  QString v = QString::fromLatin1(e->def);
  // The placeholders are recognised only at the start of the default, and the counts passed to
  // mid() are their lengths, 9 for "{program}" and 6 for "{data}". Both folders end in a
  // separator, so "{program}buttons\" becomes the program folder plus "buttons\", and AsFolder
  // then turns the backslash round.
  if (v.startsWith(QLatin1String("{program}")))
    v = TKivoIni::GetProgramDir() + v.mid(9);
  else if (v.startsWith(QLatin1String("{data}")))
    v = DataRootFolder() + v.mid(6);
  return e->type == IniType::Folder ? AsFolder(v) : v;
}

// --- TKivoIni ---

TKivoIni::TKivoIni(const QString &fileName)
    : IniFile(fileName), m_email(std::make_unique<TIniSettingsEmail>(*this, QStringLiteral("Email"))) {
  setOwnerOnly(true);  // it holds the scrambled database and e-mail passwords
}

// The e-mail settings go first: they refer to this file.
TKivoIni::~TKivoIni() { m_email.reset(); }

// Qt can give the program's folder only once an application object exists. Before that the link in
// /proc is resolved and its last part cut off, so "/usr/bin/app" gives "/usr/bin"; settings can
// thus be read early in start-up.
QString TKivoIni::GetProgramDir() {
  QString dir;
  if (QCoreApplication::instance())
    dir = QCoreApplication::applicationDirPath();
  else
    dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
  return CheckAppendBackSlash(dir);
}

// The readers below share this pattern: the stored value is used when there is one, else the
// catalogue's. A key missing from the catalogue is not an error here; its default is simply empty.
QString TKivoIni::ReadCataloguedString(const QString &section, const QString &key) const {
  return readString(section, key, IniDefault(section, key));
}

// A default that is empty or not a number counts as 0, since toInt() gives 0 when it cannot
// convert. An entry without a default therefore reads as 0 when the key is absent.
int TKivoIni::ReadCataloguedInteger(const QString &section, const QString &key) const {
  return readInteger(section, key, IniDefault(section, key).toInt());
}

// The default is judged as a number, so "1" is true while "0" and an empty one are false. This
// fits entries of type Bool; a TrueFalse default such as "TRUE" would convert to 0 and count as
// false, so those keys need another reader.
bool TKivoIni::ReadCataloguedBool(const QString &section, const QString &key) const {
  return readBool(section, key, IniDefault(section, key).toInt() != 0);
}

QString TKivoIni::ReadCataloguedFolder(const QString &section, const QString &key) const {
  // A key that is present, even empty, wins over the default (an empty one gives "/").
  if (valueExists(section, key))
    return AsFolder(readString(section, key));
  // IniDefault has already mapped a folder default, so it is returned as it is. It is empty only
  // for an unlisted key or a nullptr default, and AsFolder then supplies "/", so callers can
  // append a leaf name in every case.
  return IniDefault(section, key).isEmpty() ? AsFolder(QString()) : IniDefault(section, key);
}

bool TKivoIni::GetAutoRefreshLookupLists() const {
  return ReadCataloguedBool(QStringLiteral("setup"), QStringLiteral("AutoRefreshLookupLists"));
}
bool TKivoIni::SetAutoRefreshLookupLists(bool value) {
  return writeBool(QStringLiteral("setup"), QStringLiteral("AutoRefreshLookupLists"), value);
}
// The catalogue default is an empty text, which comes back as "/" when the key is absent. A caller
// that wants to know whether the folder was set cannot rely on isEmpty().
QString TKivoIni::GetReportsDirFirst() const {
  return ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("ReportsDirFirst"));
}
QString TKivoIni::GetButtonsDir() const {
  return ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"));
}
// Has no key of its own: it follows ReportsDir and relies on that ending in a separator. With the
// default this is "vendra/reports/custom/" below the data root.
QString TKivoIni::GetCustomReportsDir() const { return GetReportsDir() + QStringLiteral("custom/"); }
// The object belongs to this TKivoIni and refers back to it, so the reference must not be kept
// beyond the settings object's life, which for the shared instance ends at resetKivoIni().
TIniSettingsEmail &TKivoIni::GetEmail() const { return *m_email; }
bool TKivoIni::GetCopyToSelf() const {
  return ReadCataloguedBool(QStringLiteral("Email"), QStringLiteral("CopyToSelf"));
}
bool TKivoIni::SetCopyToSelf(bool value) {
  return writeBool(QStringLiteral("Email"), QStringLiteral("CopyToSelf"), value);
}
int TKivoIni::GetZoom() const { return ReadCataloguedInteger(QStringLiteral("Gallery"), QStringLiteral("zoom")); }
// The key is spelled "ImagesCollumn" in the catalogue too. The two spellings must stay equal, or
// the default of 1 is no longer found and an absent key reads as 0; changing both would leave
// values already stored under this name unread.
int TKivoIni::GetImagesColumn() const {
  return ReadCataloguedInteger(QStringLiteral("Gallery"), QStringLiteral("ImagesCollumn"));
}
bool TKivoIni::GetDontChangeAdverts() const {
  return ReadCataloguedBool(QStringLiteral("ILSReadIn"), QStringLiteral("DontChangeAdverts"));
}
bool TKivoIni::SetDontChangeAdverts(bool value) {
  return writeBool(QStringLiteral("ILSReadIn"), QStringLiteral("DontChangeAdverts"), value);
}
bool TKivoIni::GetOverwriteIfPresent() const {
  return ReadCataloguedBool(QStringLiteral("ILSReadIn"), QStringLiteral("OverwriteIfPresent"));
}
bool TKivoIni::SetOverwriteIfPresent(bool value) {
  return writeBool(QStringLiteral("ILSReadIn"), QStringLiteral("OverwriteIfPresent"), value);
}
QString TKivoIni::GetMediaDir() const {
  return ReadCataloguedFolder(QStringLiteral("setup"), QStringLiteral("MediaDir"));
}
QString TKivoIni::GetPicturesDir() const {
  return ReadCataloguedFolder(QStringLiteral("setup"), QStringLiteral("PicturesDir"));
}
int TKivoIni::GetRealENZMaxPhotos() const {
  return ReadCataloguedInteger(QStringLiteral("RealENZ"), QStringLiteral("MaxPhotos"));
}
bool TKivoIni::SetRealENZMaxPhotos(int value) {
  return writeInteger(QStringLiteral("RealENZ"), QStringLiteral("MaxPhotos"), value);
}
QString TKivoIni::GetAllvaneDoctypeURL() const {
  return ReadCataloguedString(QStringLiteral("Allvane"), QStringLiteral("DoctypeURL"));
}
QString TKivoIni::GetAllvaneRegionListHost() const {
  return ReadCataloguedString(QStringLiteral("Allvane"), QStringLiteral("RegionListHost"));
}
QString TKivoIni::GetReportsDir() const {
  return ReadCataloguedFolder(QStringLiteral("setup"), QStringLiteral("ReportsDir"));
}
// The key "UesOutlook" is matched as spelled here and in the catalogue, so a change of spelling
// would make stored choices read as absent, which means off.
bool TKivoIni::GetUseOutlook() const {
  return ReadCataloguedBool(QStringLiteral("email"), QStringLiteral("UesOutlook"));
}
QString TKivoIni::GetTrainingWebFolder() const {
  return ReadCataloguedString(QStringLiteral("Setup"), QStringLiteral("TrainingWebFolder"));
}
bool TKivoIni::GetShowHelpBalloons() const {
  return ReadCataloguedBool(QStringLiteral("Setup"), QStringLiteral("ShowHelpBalloons"));
}
bool TKivoIni::SetShowHelpBalloons(bool value) {
  return writeBool(QStringLiteral("Setup"), QStringLiteral("ShowHelpBalloons"), value);
}
int TKivoIni::GetSalesSuburbs() const {
  return ReadCataloguedInteger(QStringLiteral("SyncroServer"), QStringLiteral("SalesSuburbs"));
}
QString TKivoIni::GetWPDir() const { return ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("WPDir")); }

namespace {

// mkpath creates missing parents and also succeeds when the folder is already there, so repeated
// calls are harmless. A failure throws SettingsError, so a caller never gets the name of a folder
// that could not be made.
QString userFolder(const QString &leaf) {
  const QString dir = UserDataFolder() + leaf + u'/';
  if (!QDir().mkpath(dir))
    throw SettingsError("Cannot create the folder " + dir.toStdString());
  return dir;
}

}  // namespace

// Unlike the other folder getters, this one and the next touch the disk: they create the folder on
// demand and can throw.
QString TKivoIni::GetUserSettingsDir() const { return userFolder(QStringLiteral("Settings")); }
QString TKivoIni::GetUserTempDir() const { return userFolder(QStringLiteral("Temp")); }

// --- A settings file that cannot be read ---

SettingsFileCheck CheckSettingsFile(const QString &fileName) {
  using Result = SettingsFileCheck::Result;
  // Returned untouched when nothing is wrong. The outcomes set below differ in what happens to the
  // file: Unreadable and NotMovable leave it in place, KeptAside has renamed it.
  SettingsFileCheck check;
  const QFileInfo info(fileName);
  // An absent file is normal, as on a first start. exists() follows links and is false for a link
  // whose target is gone, so isSymLink() sends that case on to the open below, where it is
  // reported instead of passing for a first start.
  if (!info.exists() && !info.isSymLink())
    return check;
  const QString shown = QDir::toNativeSeparators(fileName);
  const QString caption = QStringLiteral("Settings file");
  QFile f(fileName);
  QByteArray bytes;
  // The folder test comes first so that a folder gets its own wording and is never opened.
  if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
    check.problem = info.isDir() ? QStringLiteral("it is a folder") : f.errorString();
  } else {
    bytes = f.readAll();
    // readAll() returns whatever it got even when reading broke off, so the error has to be asked
    // for separately. Without this, a half-read file would be judged by its text and might be
    // moved aside although its contents are sound.
    if (f.error() != QFileDevice::NoError)
      check.problem = f.errorString();
  }
  if (!check.problem.isEmpty()) {
    check.result = Result::Unreadable;
    // Both texts go into one arg() call, which fills the places in a single pass; a "%1" or "%2"
    // inside a file name is then not mistaken for a place to fill.
    check.message = QStringLiteral(
                        "Vendara cannot read its settings file\n%1\n(%2).\n\nGive your account the right "
                        "to read and write it, then start Vendara again.")
                        .arg(shown, check.problem);
    messageDlg(check.message, MsgType::Error, Ok, caption);
    return check;
  }
  // Only the contents are judged from here on. An empty answer means the text can be used, and the
  // file is left exactly as it is.
  check.problem = SettingsTextProblem(bytes);
  if (check.problem.isEmpty())
    return check;
  // The name gets ".bad-" and the local date and time appended to the full path, so the kept file
  // stays in the same folder and earlier ones are not replaced.
  const QString stem =
      fileName + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = stem;
  // A second file set aside within the same second gets "-2", the next "-3", and so on. The link
  // test matters because exists() does not see a link without a target, though its name is taken.
  for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
    target = stem + u'-' + QString::number(n);
  f.close();
  // The same QFile object does the renaming, so its errorString() gives the reason in the message
  // when the move fails. QFile::rename does not overwrite an existing file, so a name taken after
  // the loop above ends here too.
  if (!f.rename(target)) {
    check.result = Result::NotMovable;
    check.message = QStringLiteral(
                        "The settings file\n%1\ncannot be read as settings: %2.\n\nIt could not be moved aside "
                        "(%3). Move or repair it, then start Vendara again.")
                        .arg(shown, check.problem, f.errorString());
    messageDlg(check.message, MsgType::Error, Ok, caption);
    return check;
  }
  // From here on nothing is left under the original name, so the next settings object starts with
  // an absent file and every read falls back to its default.
  check.result = Result::KeptAside;
  check.keptAs = target;
  check.message = QStringLiteral(
                      "The settings file\n%1\ncannot be read as settings: %2.\n\nIt has been kept as\n%3\n"
                      "and Vendara starts with new settings: you will be asked for the data folder.")
                      .arg(shown, check.problem, QDir::toNativeSeparators(target));
  messageDlg(check.message, MsgType::Warning, Ok, caption);
  return check;
}

// True means that the start may go on, either with the file as it is or with new settings after a
// bad one was moved aside. False means the file is still in the way and the user has already been
// told, so the caller need not show another message.
bool CheckKivoIni() {
  const QString fileName = KivoIniFileName();
  const SettingsFileCheck check = CheckSettingsFile(fileName);
  if (check.result == SettingsFileCheck::Result::KeptAside)
    resetKivoIni();  // nothing of the old file may linger in the object
  // A file moved aside needs no look at its permissions, because none is left under that name;
  // only the Fine case goes on to that step.
  if (check.result != SettingsFileCheck::Result::Fine)
    return check.result == SettingsFileCheck::Result::KeptAside;
  // It holds the database password: a file a set-up script made readable to all is narrowed now,
  // not only at the first change of a setting.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // Permissions are changed only if group or others have some right: mode 0644 becomes 0600, while
  // 0600 or 0400 is left alone. A failure is only logged and does not stop the program from
  // starting.
  if (QFileInfo::exists(fileName) && (QFile::permissions(fileName) & others) &&
      !QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    qWarning("Cannot make %s private to its owner", qPrintable(fileName));
  return true;
}

// --- The one instance ---

namespace {
std::unique_ptr<TKivoIni> g_kivoIni;
}

// The object is made at the first call, and the file name is fixed then. A later change of
// KIVO_CONFIG_DIR has no effect until resetKivoIni() has dropped the object and the next call
// builds a new one.
TKivoIni &kivoIni() {
  if (!g_kivoIni)
    g_kivoIni = std::make_unique<TKivoIni>(KivoIniFileName());
  return *g_kivoIni;
}

// References obtained from kivoIni() or its GetEmail() are dangling after this, so callers must
// fetch them afresh. Calling it when no object exists does nothing.
void resetKivoIni() { g_kivoIni.reset(); }

}  // namespace kivo

// The settings object: defaults of every catalogued key, folder mapping, per-user folders.
#include "common/KivoINIFile.h"
#include "common/PrivateFolder.h"

#include "SettingsEnv.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

namespace {

using kivo::test::RowName;
using kivo::test::SettingsEnv;

// Expected values use "{root}", "{program}" and "{media}" for the test's data root, the program
// folder and the removable-media folder.
QString expand(QString text, const QString &root, const QString &media) {
  // The replacements work on the by-value copy, so the caller's text is untouched. Each of the
  // three folders ends with a separator, which is why the rows write "{root}pics1/" with nothing
  // in between; a folder passed in without one would give a wrong expectation.
  text.replace(QLatin1String("{root}"), root);
  text.replace(QLatin1String("{program}"), kivo::TKivoIni::GetProgramDir());
  text.replace(QLatin1String("{media}"), media);
  return text;
}

// --- The getters of the settings object with no "kivo.ini" at all ---

struct GetterRow {
  const char *name;
  // Each row's lambda turns its getter's result into text, so one comparison serves booleans,
  // numbers and folders alike.
  std::function<QString(kivo::TKivoIni &)> get;
  // Kept with placeholders because the rows are built before a test's temporary folder exists.
  // They are filled in inside the test body.
  const char *expected;
};
// Keeps failure output to the row's name, as GoogleTest would otherwise dump the bytes of the
// struct.
void PrintTo(const GetterRow &row, std::ostream *os) { *os << row.name; }

// These words serve the comparison in this table. They are not the stored form, which is "1" or
// "0" for the setters tested further down.
QString b(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

class KivoIniGetter : public SettingsEnv, public ::testing::WithParamInterface<GetterRow> {};

// Runs one getter per row on a fresh environment, where no kivo.ini has been written, so the
// answer can only be a default.
TEST_P(KivoIniGetter, GivesThePartsDefaultWithoutAFile) {
  const QString expected =
      expand(QString::fromUtf8(GetParam().expected), root(), tmp.filePath(QStringLiteral("media/")));
  EXPECT_EQ(GetParam().get(kivo::kivoIni()), expected);
  // Checked after the getter has run, so a read that made the file as a side effect would be
  // caught.
  EXPECT_FALSE(QFile::exists(kivo::KivoIniFileName())) << "reading must not create the file";
}

INSTANTIATE_TEST_SUITE_P(
    KivoIni, KivoIniGetter,
    ::testing::Values(
        GetterRow{"AutoRefreshLookupLists", [](kivo::TKivoIni &i) { return b(i.GetAutoRefreshLookupLists()); },
                  "false"},
        GetterRow{"ReportsDirFirst", [](kivo::TKivoIni &i) { return i.GetReportsDirFirst(); }, "/"},
        GetterRow{"ButtonsDir", [](kivo::TKivoIni &i) { return i.GetButtonsDir(); }, "{program}buttons/"},
        GetterRow{"TrainingWebFolder", [](kivo::TKivoIni &i) { return i.GetTrainingWebFolder(); },
                  "https://www.vendara.com.au/training/"},
        GetterRow{"CustomReportsDir", [](kivo::TKivoIni &i) { return i.GetCustomReportsDir(); },
                  "{root}vendra/reports/custom/"},
        GetterRow{"CopyToSelf", [](kivo::TKivoIni &i) { return b(i.GetCopyToSelf()); }, "true"},
        GetterRow{"Zoom", [](kivo::TKivoIni &i) { return QString::number(i.GetZoom()); }, "100"},
        GetterRow{"ImagesColumn", [](kivo::TKivoIni &i) { return QString::number(i.GetImagesColumn()); }, "1"},
        GetterRow{"DontChangeAdverts", [](kivo::TKivoIni &i) { return b(i.GetDontChangeAdverts()); }, "false"},
        GetterRow{"OverwriteIfPresent", [](kivo::TKivoIni &i) { return b(i.GetOverwriteIfPresent()); }, "true"},
        GetterRow{"MediaDir", [](kivo::TKivoIni &i) { return i.GetMediaDir(); }, "{root}pics1/media/"},
        GetterRow{"PicturesDir", [](kivo::TKivoIni &i) { return i.GetPicturesDir(); }, "{root}pics1/"},
        GetterRow{"RealENZMaxPhotos", [](kivo::TKivoIni &i) { return QString::number(i.GetRealENZMaxPhotos()); }, "10"},
        GetterRow{"ReportsDir", [](kivo::TKivoIni &i) { return i.GetReportsDir(); }, "{root}vendra/reports/"},
        GetterRow{"UseOutlook", [](kivo::TKivoIni &i) { return b(i.GetUseOutlook()); }, "false"},
        GetterRow{"ShowHelpBalloons", [](kivo::TKivoIni &i) { return b(i.GetShowHelpBalloons()); }, "true"},
        GetterRow{"SalesSuburbs", [](kivo::TKivoIni &i) { return QString::number(i.GetSalesSuburbs()); }, "2"},
        GetterRow{"WPDir", [](kivo::TKivoIni &i) { return i.GetWPDir(); }, "{root}amipro/docs/"},
        GetterRow{"EmailUserID", [](kivo::TKivoIni &i) { return i.Email().GetUserID(); }, "Default"},
        GetterRow{"EmailAddress", [](kivo::TKivoIni &i) { return i.Email().GetAddress(); }, ""}),
    RowName());

// --- Every catalogued key the main program reads, against the Part's tables ---

struct CatalogueRow {
  const char *name;
  // Keys keep their odd spellings, such as UesOutlook and ImagesCollumn. A corrected spelling
  // would name a different key, and values in existing files would no longer be found.
  const char *section, *key;
  // nullptr and "" are different claims: the first says the catalogue holds no default, the second
  // that the default is an empty text.
  const char *expected;  // in this system's terms; nullptr: the key has no default
};
void PrintTo(const CatalogueRow &row, std::ostream *os) { *os << row.name; }

// One row for each entry of the catalogue; a new key needs a row here or the coverage test below
// fails. Expected folders are written as already mapped. Boolean entries use "1" and "0", because
// the test counts nothing but "1" as true. A default spelled TRUE or FALSE, as for
// IsJPGProgressive, therefore suits only an entry that is read as text.
const CatalogueRow kCatalogueRows[] = {
    {"Setup_DataDir", "SETUP", "DataDir", nullptr},
    {"Setup_TmpDir", "Setup", "TmpDir", nullptr},
    {"Setup_AutoRefreshLookupLists", "Setup", "AutoRefreshLookupLists", "0"},
    {"Setup_ReportsDirFirst", "Setup", "ReportsDirFirst", "/"},
    {"Setup_ButtonsDir", "Setup", "ButtonsDir", "{program}buttons/"},
    {"Setup_MediaDir", "Setup", "MediaDir", "{root}pics1/media/"},
    {"Setup_PicturesDir", "Setup", "PicturesDir", "{root}pics1/"},
    {"Setup_ReportsDir", "Setup", "ReportsDir", "{root}vendra/reports/"},
    {"Setup_WPDir", "Setup", "WPDir", "{root}amipro/docs/"},
    {"Setup_OfficeReportsDir", "Setup", "OfficeReportsDir", "{root}vendra/oreports/"},
    {"Setup_PresentationDir", "Setup", "PresentationDir", "{root}Presentations/"},
    {"Setup_PresentationOptions", "Setup", "PresentationOptions", ""},
    {"Setup_MainMenuURL", "Setup", "MainMenuURL", "https://www.vendara.co.nz/"},
    {"Setup_TrainingWebFolder", "Setup", "TrainingWebFolder", "https://www.vendara.com.au/training/"},
    {"Setup_ShowHelpBalloons", "Setup", "ShowHelpBalloons", "1"},
    {"Setup_LongDateFormat", "Setup", "LongDateFormat", "dddddd"},
    {"Setup_WordProc", "Setup", "WordProc", "AmiPro"},
    {"Setup_JPGQuality", "Setup", "JPGQuality", "60"},
    {"Setup_IsJPGProgressive", "Setup", "IsJPGProgressive", "TRUE"},
    {"Setup_helpDir", "Setup", "helpDir", "{root}vendra/help/"},
    {"Setup_UseCustomReports", "Setup", "UseCustomReports", "FALSE"},
    {"Setup_ReadInDir", "Setup", "ReadInDir", nullptr},
    {"Setup_GenVDTransferName", "Setup", "GenVDTransferName", ""},
    {"Setup_TrnNumDaysGoBack", "Setup", "TrnNumDaysGoBack", "5"},
    {"Email_Address", "Email", "Address", ""},
    {"Email_LetVendaraHandle", "Email", "LetVendaraHandle", "0"},
    {"Email_Password", "Email", "Password", ""},
    {"Email_Server", "Email", "Server", nullptr},
    {"Email_UserID", "Email", "UserID", "Default"},
    {"Email_ReplyTo", "Email", "ReplyTo", ""},
    {"Email_Port", "Email", "Port", "0"},
    {"Email_Security", "Email", "Security", "STARTTLS"},
    {"Email_CopyToSelf", "Email", "CopyToSelf", "1"},
    {"Email_UesOutlook", "email", "UesOutlook", "0"},
    {"Email_nonames", "Email", "nonames", "0"},
    {"TXT_Gateway", "TXT", "Gateway", "None"},
    {"TXT_EmailTemplate", "TXT", "EmailTemplate", ""},
    {"TXT_URL", "TXT", "URL", ""},
    {"TXT_Fields", "TXT", "Fields", "to={number}&message={text}"},
    {"TXT_Format", "TXT", "Format", "Form"},
    {"TXT_Auth", "TXT", "Auth", "None"},
    {"TXT_User", "TXT", "User", ""},
    {"TXT_Secret", "TXT", "Secret", ""},
    {"TXT_SuccessText", "TXT", "SuccessText", ""},
    {"TXT_TimeoutSeconds", "TXT", "TimeoutSeconds", "30"},
    {"Gallery_zoom", "Gallery", "zoom", "100"},
    {"Gallery_ImagesCollumn", "Gallery", "ImagesCollumn", "1"},
    {"Gallery_ListingReferenceFilter", "Gallery", "ListingReferenceFilter", ""},
    {"Gallery_SalesGoBackMonths", "Gallery", "SalesGoBackMonths", "12"},
    {"Gallery_SortOrderListings", "Gallery", "SortOrderListings", "2"},
    {"Gallery_SortOrderSales", "Gallery", "SortOrderSales", "1"},
    {"Gallery_PreferredClient", "Gallery", "PreferredClient", "PREF"},
    {"Gallery_AutoUpdatePhotos", "Gallery", "AutoUpdatePhotos", "1"},
    {"Gallery_SalesPhotoPrefix", "Gallery", "SalesPhotoPrefix", ""},
    {"Gallery_HalventPhotoGet", "Gallery", "HalventPhotoGet", ""},
    {"Gallery_KPXPhotoGet", "Gallery", "KPXPhotoGet", ""},
    {"Gallery_RECOPhotoGet", "Gallery", "RECOPhotoGet", ""},
    {"Gallery_PropertyStuffPhotoGet", "Gallery", "PropertyStuffPhotoGet", ""},
    {"Gallery_RealENZSubLocationPhotoGet", "Gallery", "RealENZSubLocationPhotoGet", "ILS"},
    {"ListingEnquiry_RecordAlterations", "ListingEnquiry", "RecordAlterations", "0"},
    {"ListingEnquiry_DisableActivity", "ListingEnquiry", "DisableActivity", "0"},
    {"ListingEnquiry_DisableLookupSalePrice", "ListingEnquiry", "DisableLookupSalePrice", "0"},
    {"ListingEnquiry_SendMediaTo", "ListingEnquiry", "SendMediaTo", "/"},
    {"ListingEnquiry_SendMediaToDesc", "ListingEnquiry", "SendMediaToDesc", ""},
    {"ListingEnquiry_MediaSource", "ListingEnquiry", "MediaSource", "{media}"},
    {"ListingEnquiry_QuickConvertResolution", "ListingEnquiry", "QuickConvertResolution", "2"},
    {"ListingEnquiry_RealENZOfficeID", "ListingEnquiry", "RealENZOfficeID", ""},
    {"ListingEnquiry_AdvertLiveSpell", "ListingEnquiry", "AdvertLiveSpell", "1"},
    {"ListingEnquiry_PropertyStuffRegion_ID", "ListingEnquiry", "PropertyStuffRegion_ID", "0"},
    {"ListingEnquiry_PropertyStuffSuburb_ID", "ListingEnquiry", "PropertyStuffSuburb_ID", "0"},
    {"Options_OHContacts", "Options", "OHContacts", ""},
    {"Options_ListingSelectButtonOne", "Options", "ListingSelectButtonOne", ""},
    {"Options_ToDoOnStart", "Options", "ToDoOnStart", "0"},
    {"ContactEntry_LinkCodeLength", "ContactEntry", "LinkCodeLength", "8"},
    {"ContactEntry_GenerateContactCodes", "ContactEntry", "GenerateContactCodes", "0"},
    {"Reports_PDFJPGQuality", "reports", "PDFJPGQuality", "90"},
    {"Reports_PDFJPG_DPI", "Reports", "PDFJPG_DPI", "40"},
    {"Reports_PrepareAutomatically", "Reports", "PrepareAutomatically", "1"},
    {"Reports_ScaleReportToFit", "Reports", "ScaleReportToFit", "0"},
    {"Reports_AutoRescaleImage", "Reports", "AutoRescaleImage", "0"},
    {"Reports_CorrectAspectImages", "Reports", "CorrectAspectImages", "1"},
    {"Reports_AddWhiteBorders", "Reports", "AddWhiteBorders", "0"},
    {"Transfers_ReadInDataSource", "transfers", "ReadInDataSource", "{media}"},
    {"Transfers_SuburbsAddY", "Transfers", "SuburbsAddY", "0"},
    {"Transfers_DontUpdateContacts", "Transfers", "DontUpdateContacts", "0"},
    {"Transfers_UseControlForVNZ", "Transfers", "UseControlForVNZ", "1"},
    {"Transfers_VisionPhotoLocation", "Transfers", "VisionPhotoLocation", "/"},
    {"Transfers_VisionFields", "Transfers", "VisionFields", "232"},
    {"Transfers_BrackleyDays", "Transfers", "BrackleyDays", "30"},
    {"Transfers_BrackleyWebSite", "Transfers", "BrackleyWebSite", ""},
    {"Transfers_KPX_UseAgentCodes", "Transfers", "KPX_UseAgentCodes", "1"},
    {"Transfers_KPX_NoOverwriteVendor", "Transfers", "KPX_NoOverwriteVendor", "1"},
    {"Transfers_KPX_AmmendCase", "Transfers", "KPX_AmmendCase", "1"},
    {"Transfers_KPX_OverwriteListing", "Transfers", "KPX_OverwriteListing", "1"},
    {"Transfers_KPX_NoOverwriteAdverts", "Transfers", "KPX_NoOverwriteAdverts", "0"},
    {"Transfers_PartialVendor", "Transfers", "PartialVendor", "0"},
    {"Transfers_ObeyControlFile", "Transfers", "ObeyControlFile", "0"},
    {"Transfers_OverwriteListings", "Transfers", "OverwriteListings", "1"},
    {"Transfers_OverwriteAdvertising", "Transfers", "OverwriteAdvertising", "1"},
    {"SyncroServer_Host", "SyncroServer", "Host", ""},
    {"SyncroServer_ReferenceFilter", "SyncroServer", "ReferenceFilter", nullptr},
    {"SyncroServer_Category", "SyncroServer", "Category", nullptr},
    {"SyncroServer_LastTransfer", "SyncroServer", "LastTransfer", nullptr},
    {"SyncroServer_Password", "SyncroServer", "Password", nullptr},
    {"SyncroServer_ByDefaultReadinPhotos", "SyncroServer", "ByDefaultReadinPhotos", "1"},
    {"SyncroServer_ByDefaultReadinMedia", "SyncroServer", "ByDefaultReadinMedia", "0"},
    {"SyncroServer_ByDefaultReadinActivity", "SyncroServer", "ByDefaultReadinActivity", "0"},
    {"SyncroServer_ByDefaultReadinListings", "SyncroServer", "ByDefaultReadinListings", "1"},
    {"SyncroServer_ByDefaultReadinAdverts", "SyncroServer", "ByDefaultReadinAdverts", "1"},
    {"SyncroServer_ByDefaultReadinSales", "SyncroServer", "ByDefaultReadinSales", "1"},
    {"SyncroServer_ByDefaultReadinMaps", "SyncroServer", "ByDefaultReadinMaps", "1"},
    {"SyncroServer_OneListing", "SyncroServer", "OneListing", nullptr},
    {"SyncroServer_DontUpdateMyVendors", "SyncroServer", "DontUpdateMyVendors", nullptr},
    {"SyncroServer_SalesSuburbs", "SyncroServer", "SalesSuburbs", "2"},
    {"PocketVendaraExport_Sales", "PocketVendaraExport", "Sales", "1"},
    {"PocketVendaraExport_Listings", "PocketVendaraExport", "Listings", "1"},
    {"PocketVendaraExport_Contacts", "PocketVendaraExport", "Contacts", "0"},
    {"PocketVendaraExport_SalesPeople", "PocketVendaraExport", "SalesPeople", "0"},
    {"PocketVendaraExport_ListingPhotos", "PocketVendaraExport", "ListingPhotos", "0"},
    {"PocketVendaraExport_SalePhotos", "PocketVendaraExport", "SalePhotos", "0"},
    {"PocketVendaraExport_SaleMap", "PocketVendaraExport", "SaleMap", "0"},
    {"PocketVendaraExport_ListingMap", "PocketVendaraExport", "ListingMap", "0"},
    {"KivoUtil_LastBackup", "KivoUtil", "LastBackup", nullptr},
    {"ILSReadIn_DontChangeAdverts", "ILSReadIn", "DontChangeAdverts", "0"},
    {"ILSReadIn_OverwriteIfPresent", "ILSReadIn", "OverwriteIfPresent", "1"},
    {"RealENZ_MaxPhotos", "RealENZ", "MaxPhotos", "10"},
    {"Allvane_DoctypeURL", "Allvane", "DoctypeURL", "http://reaxml.realestate.com.au/propertyList.dtd"},
    {"Allvane_RegionListHost", "Allvane", "RegionListHost", ""},
    {"ContractPrinting_DefaultDirectory", "ContractPrinting", "DefaultDirectory", "{root}ContractPrinting/"},
    {"BrackleyTransfer_DontOverwriteAdverts", "BrackleyTransfer", "DontOverwriteAdverts", "1"},
    {"BrackleyTransfer_DontOverwriteMyListings", "BrackleyTransfer", "DontOverwriteMyListings", "0"},
    {"BrackleyTransfer_DontChangeAddress", "BrackleyTransfer", "DontChangeAddress", "0"},
    {"BrackleyTransfer_DontUpdateListings", "BrackleyTransfer", "DontUpdateListings", "0"},
    {"BrackleyTransfer_IgnoreInLast", "BrackleyTransfer", "IgnoreInLast", "0"},
    {"cordale_NewListingsOnly", "cordale", "NewListingsOnly", "0"},
    {"cordale_NewPhotosOnly", "cordale", "NewPhotosOnly", "0"},
    {"cordale_IgnoreInLast", "cordale", "IgnoreInLast", "0"},
    {"cordale_FeedURL", "cordale", "FeedURL", ""},
    {"Vision_DontUpdateMyListings", "Vision", "DontUpdateMyListings", "1"},
    {"Vision_DontOverwriteListings", "Vision", "DontOverwriteListings", "0"},
    {"Vision_IgnoreChanges", "Vision", "IgnoreChanges", "0"},
    {"Vision_IgnoreChangesDays", "Vision", "IgnoreChangesDays", "30"},
    {"Vision_ReferenceFilter", "Vision", "ReferenceFilter", ""},
    {"Update_BaseUrl", "Update", "BaseUrl", ""},
    {"Update_UpdatePath", "Update", "UpdatePath", "/varsk/vendara/"},
    {"Update_PackageName", "Update", "PackageName", "VendaraUpdate.exe"},
    {"Update_PocketSetupPath", "Update", "PocketSetupPath", "/varsk/PocketVendaraSetup.exe"},
    {"Update_PublicKey", "Update", "PublicKey", ""},
};

class KivoIniCatalogue : public SettingsEnv, public ::testing::WithParamInterface<CatalogueRow> {};

// Checks each key at three levels: the entry exists, its raw default agrees with the row on being
// present or absent, and both IniDefault and the reader for the entry's type give the expected
// value with no file behind them.
TEST_P(KivoIniCatalogue, DefaultIsThePartsAndTypedReadsApplyIt) {
  const CatalogueRow &r = GetParam();
  const QString section = QString::fromLatin1(r.section);
  const QString key = QString::fromLatin1(r.key);
  const kivo::IniEntry *e = kivo::FindIniEntry(section, key);
  // An ASSERT, because the entry is dereferenced on the next line and a null one would crash the
  // test program.
  ASSERT_NE(e, nullptr);
  // Compares whether the two are null, not the pointers themselves, which would differ even for
  // equal texts.
  EXPECT_EQ(e->def == nullptr, r.expected == nullptr);
  // Keys without a default end here. fromLatin1 turns nullptr into a null string, which compares
  // equal to "", so going on would blur the difference between no default and an empty one.
  if (!r.expected)
    return;
  const QString expected = expand(QString::fromLatin1(r.expected), root(), tmp.filePath(QStringLiteral("media/")));
  // IniDefault is expected to give folders in mapped form, so the same expanded text serves here
  // and in the Folder case below.
  EXPECT_EQ(kivo::IniDefault(section, key), expected);
  kivo::TKivoIni &ini = kivo::kivoIni();
  // The reader must fit the entry's type, since each one converts in its own way. Types without a
  // case of their own are read as text.
  switch (e->type) {
  case kivo::IniType::Folder: EXPECT_EQ(ini.ReadCataloguedFolder(section, key), expected); break;
  // For CopyToSelf the row says "1", so the read must give true; for nonames it says "0", so it
  // must give false.
  case kivo::IniType::Bool: EXPECT_EQ(ini.ReadCataloguedBool(section, key), expected == QLatin1String("1")); break;
  // toInt() gives 0 for text that is no number. A row with such a text would already have to match
  // the default in the comparison above.
  case kivo::IniType::Integer: EXPECT_EQ(ini.ReadCataloguedInteger(section, key), expected.toInt()); break;
  default: EXPECT_EQ(ini.ReadCataloguedString(section, key), expected);
  }
}

// ValuesIn takes the rows from the array, so a new row becomes a test of its own without a change
// here.
INSTANTIATE_TEST_SUITE_P(KivoIni, KivoIniCatalogue, ::testing::ValuesIn(kCatalogueRows), RowName());

TEST(KivoIniCatalogueCoverage, EveryCataloguedKeyHasARowAbove) {
  // Compares counts only. As each row must also find its entry, equal counts mean full coverage
  // provided that no two rows name the same key; a duplicate row could hide a missing one.
  EXPECT_EQ(kivo::IniCatalogue().size(), std::size(kCatalogueRows));
}

// --- Stored values ---

TEST_F(SettingsEnv, StoredValuesWinAndFoldersGetTheirSeparator) {
  // The folder must be there before a file can be written into it.
  QDir().mkpath(config());
  // Section names in other cases and Windows line ends are part of the test: [SETUP] and [gallery]
  // must still be found, and no carriage return may end up in a value.
  writeFile(config() + QStringLiteral("kivo.ini"),
            "[SETUP]\r\nPicturesDir=d:\\photos\r\nReportsDir=/srv/reports\r\nWPDir=\r\n"
            "[gallery]\r\nzoom=abc\r\nImagesCollumn=3\r\n[Email]\r\nCopyToSelf=0\r\n");
  kivo::TKivoIni &ini = kivo::kivoIni();
  // A drive other than c: becomes a folder named after its letter below the data root, so
  // d:\photos gives d/photos, and the missing separator is added.
  EXPECT_EQ(ini.GetPicturesDir(), root() + QStringLiteral("d/photos/"));
  // A path that starts with "/" is not moved below the data root; it just gains its separator.
  EXPECT_EQ(ini.GetReportsDir(), QStringLiteral("/srv/reports/"));
  // Derived from the stored ReportsDir, not from its default, so moving the reports moves the
  // custom ones too.
  EXPECT_EQ(ini.GetCustomReportsDir(), QStringLiteral("/srv/reports/custom/"));
  EXPECT_EQ(ini.GetWPDir(), QStringLiteral("/"));  // present but empty: the lone separator
  // "abc" is no number, so the read falls back to the default of 100 and not to 0.
  EXPECT_EQ(ini.GetZoom(), 100);
  EXPECT_EQ(ini.GetImagesColumn(), 3);
  // The default is true, so false can only have come from the file.
  EXPECT_FALSE(ini.GetCopyToSelf());
}

TEST_F(SettingsEnv, SettersWriteThroughAndBooleansAsOneOrZero) {
  kivo::TKivoIni &ini = kivo::kivoIni();
  // Each value set here is the opposite of its default, or 20 in place of 10 for the photos. A
  // write that got lost would therefore show up in the reads at the end.
  ASSERT_TRUE(ini.SetShowHelpBalloons(false));
  ASSERT_TRUE(ini.SetRealENZMaxPhotos(20));
  ASSERT_TRUE(ini.SetOverwriteIfPresent(false));
  ASSERT_TRUE(ini.SetDontChangeAdverts(true));
  ASSERT_TRUE(ini.SetCopyToSelf(false));
  ASSERT_TRUE(ini.SetAutoRefreshLookupLists(true));
  // A second object on the same file, which sees only what has really reached the disk. Its reads
  // use other letter cases than the catalogue, as names are matched without regard to case.
  kivo::IniFile other(kivo::KivoIniFileName());
  EXPECT_EQ(other.readString(QStringLiteral("setup"), QStringLiteral("showhelpballoons")), QStringLiteral("0"));
  EXPECT_EQ(other.readString(QStringLiteral("realenz"), QStringLiteral("maxphotos")), QStringLiteral("20"));
  EXPECT_EQ(other.readString(QStringLiteral("ILSReadIn"), QStringLiteral("DontChangeAdverts")), QStringLiteral("1"));
  // A change by another program is seen by the next read: nothing is cached.
  ASSERT_TRUE(other.writeInteger(QStringLiteral("Gallery"), QStringLiteral("zoom"), 125));
  // 125 was written through the other object, so a cached 100 would fail here.
  EXPECT_EQ(ini.GetZoom(), 125);
  EXPECT_FALSE(ini.GetShowHelpBalloons());
  EXPECT_EQ(ini.GetRealENZMaxPhotos(), 20);
  EXPECT_FALSE(ini.GetOverwriteIfPresent());
  EXPECT_TRUE(ini.GetDontChangeAdverts());
  EXPECT_FALSE(ini.GetCopyToSelf());
  EXPECT_TRUE(ini.GetAutoRefreshLookupLists());
}

// --- Mapping Windows folders ---

struct MapRow {
  const char *name;
  // The path as an old Windows settings file would hold it.
  const char *windows;
  const char *expected;
};
void PrintTo(const MapRow &row, std::ostream *os) { *os << row.name; }

class WindowsPath : public SettingsEnv, public ::testing::WithParamInterface<MapRow> {};

// Checks the mapping alone. MapWindowsPath does not add a missing trailing separator, as the row
// NoTrailingSeparator shows; that is left to AsFolder.
TEST_P(WindowsPath, MapsUnderTheDataRoot) {
  EXPECT_EQ(kivo::MapWindowsPath(QString::fromLatin1(GetParam().windows)),
            expand(QString::fromLatin1(GetParam().expected), root(), tmp.filePath(QStringLiteral("media/"))));
}

INSTANTIATE_TEST_SUITE_P(KivoIni, WindowsPath,
                         ::testing::Values(MapRow{"Pictures", "c:\\pics1\\", "{root}pics1/"},
                                           MapRow{"Media", "c:\\pics1\\media\\", "{root}pics1/media/"},
                                           MapRow{"Reports", "c:\\vendra\\reports\\", "{root}vendra/reports/"},
                                           MapRow{"Letters", "C:\\AMIPRO\\DOCS\\", "{root}AMIPRO/DOCS/"},
                                           MapRow{"NoTrailingSeparator", "c:\\vendra\\help", "{root}vendra/help"},
                                           MapRow{"ForwardSlashes", "c:/pics1/x/", "{root}pics1/x/"},
                                           MapRow{"OtherDrive", "D:\\Photos\\", "{root}d/Photos/"},
                                           MapRow{"Floppy", "a:\\", "{media}"},
                                           MapRow{"CannotClimbOut", "c:\\..\\..\\etc\\", "{root}etc/"},
                                           MapRow{"LinuxPathUnchanged", "/srv/pics/", "/srv/pics/"},
                                           MapRow{"RelativeSeparators", "sub\\dir", "sub/dir"}),
                         RowName());

TEST_F(SettingsEnv, MappedPartsFollowAnExistingFolderWhateverItsCase) {
  // Just these two levels exist, so the expectations below can tell matched parts from unmatched
  // ones.
  ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("vendra/reports")));
  // "Vendra" takes the spelling of the existing vendra folder. "Buttons" has nothing to match and
  // stays as typed.
  EXPECT_EQ(kivo::MapWindowsPath(QStringLiteral("c:\\Vendra\\Buttons\\")), root() + QStringLiteral("vendra/Buttons/"));
  // Both parts match existing folders, and AsFolder adds the separator that the text lacks.
  EXPECT_EQ(kivo::AsFolder(QStringLiteral("C:\\VENDRA\\REPORTS")), root() + QStringLiteral("vendra/reports/"));
  EXPECT_EQ(kivo::AsFolder(QString()), QStringLiteral("/"));
  // An empty text becomes "/", as the line above shows, so code must ask IsUnsetFolder instead of
  // testing for an empty string; otherwise an unset folder would be taken for the root of the file
  // system.
  EXPECT_TRUE(kivo::IsUnsetFolder(kivo::kivoIni().GetReportsDirFirst()));
}

// --- Where files live ---

TEST_F(SettingsEnv, FilesLiveInTheConfiguredFolders) {
  // File names are appended directly to the folder, so config() and ConfigDir() both have to end
  // with a separator.
  EXPECT_EQ(kivo::ConfigDir(), config());
  EXPECT_EQ(kivo::KivoIniFileName(), config() + QStringLiteral("kivo.ini"));
  EXPECT_EQ(kivo::ScreenIniFileName(), config() + QStringLiteral("Screen.ini"));
  EXPECT_EQ(kivo::DataRootFolder(), root());
  EXPECT_EQ(kivo::kivoIni().fileName(), config() + QStringLiteral("kivo.ini"));
  // The program folder depends on where the test binary was built, so only its form is checked.
  // The rows with "{program}buttons/" rely on this trailing separator.
  EXPECT_TRUE(kivo::TKivoIni::GetProgramDir().endsWith(u'/'));
  EXPECT_TRUE(QFileInfo(kivo::TKivoIni::GetProgramDir()).isDir());
}

// The per-user folders (Synchro.ini, read-in logs, grid layouts, temporary files, private work
// folders) lie below the config folder when KIVO_CONFIG_DIR moves it, so a workstation started
// on settings of its own (`make run`, a test, a service) keeps them there too, never in the
// home of whoever runs it; without it, in the user's application-data folder.
struct UserFolderCase {
  const char *name;
  // False makes SetUp take KIVO_CONFIG_DIR away again, which leaves the user's application-data
  // folder as the place to use.
  bool configDirSet;
  // Given without a trailing separator, which base() adds.
  const char *base;  // below the temporary folder
};

// Runs each test once for both places the per-user folders can be in. The tests below build their
// expectations on base() and need not know which case they are in.
class UserFolders : public SettingsEnv, public ::testing::WithParamInterface<UserFolderCase> {
protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    if (!GetParam().configDirSet) {
      // Done after the base SetUp, which prepares the environment for all settings tests; in the
      // other order its work could undo this.
      unset("KIVO_CONFIG_DIR");
      // The shared settings object keeps the folders it was opened on, so it has to be reopened
      // after the change of environment.
      kivo::resetKivoIni();
    }
  }
  QString base() const { return tmp.filePath(QString::fromLatin1(GetParam().base)) + u'/'; }
};

TEST_P(UserFolders, AreCreatedWhenAbsent) {
  // The getters make the folder as well as name it. These calls must therefore stay ahead of the
  // isDir() checks below, which would fail without them.
  EXPECT_EQ(kivo::kivoIni().GetUserSettingsDir(), base() + QStringLiteral("Vendra/Settings/"));
  EXPECT_EQ(kivo::kivoIni().GetUserTempDir(), base() + QStringLiteral("Vendra/Temp/"));
  // Work folders get the name they are asked for, next to Settings and Temp below the same Vendra
  // folder.
  EXPECT_EQ(kivo::PrivateWorkFolder(QStringLiteral("InternetPublish")),
            base() + QStringLiteral("Vendra/InternetPublish/"));
  EXPECT_TRUE(QFileInfo(base() + QStringLiteral("Vendra/Settings")).isDir());
  EXPECT_TRUE(QFileInfo(base() + QStringLiteral("Vendra/Temp")).isDir());
  // The place that was not chosen: share when the config folder is set, the config folder when it
  // is not. A Vendra folder there would mean that files were spread over both.
  const QString other = GetParam().configDirSet ? tmp.filePath(QStringLiteral("share")) : config();
  EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/Vendra"))) << "only one place is used";
}

TEST_P(UserFolders, ThatCannotBeCreatedRaise) {
  // A file where the product folder should be: no user, root included, can create below it.
  ASSERT_TRUE(QDir().mkpath(base()));
  // Permission bits would not do to provoke the failure, because root ignores them. A plain file
  // in the way stops mkdir for root too.
  writeFile(base() + QStringLiteral("Vendra"), "x");
  // Each of the three must raise and not return a path that does not exist, as a caller would
  // otherwise fail later when it tries to write there.
  EXPECT_THROW(kivo::kivoIni().GetUserSettingsDir(), kivo::SettingsError);
  EXPECT_THROW(kivo::kivoIni().GetUserTempDir(), kivo::SettingsError);
  EXPECT_THROW(kivo::PrivateWorkFolder(QStringLiteral("InternetPublish")), kivo::SettingsError);
}

// The bases "config" and "share" are names below the test's temporary folder, so neither case
// touches the real home of whoever runs the tests.
INSTANTIATE_TEST_SUITE_P(KivoIni, UserFolders,
                         ::testing::Values(UserFolderCase{"BelowTheConfigFolderWhenItIsMoved", true, "config"},
                                           UserFolderCase{"InTheUsersApplicationDataOtherwise", false, "share"}),
                         RowName());

TEST_F(SettingsEnv, TheSettingsFileIsCreatedPrivateToItsOwner) {
  // It holds the scrambled database password: no other account may read it, whatever the umask.
  const mode_t oldMask = ::umask(0);
  // With the mask at 0 the system strips no permission bits, so a private mode can only come from
  // the code that creates the file. The result is kept in a variable so that the mask, which holds
  // for the whole process, is put back before an ASSERT can leave the test.
  const bool written =
      kivo::kivoIni().writeString(QStringLiteral("Database"), QStringLiteral("Password"), QStringLiteral("3F2A"));
  ::umask(oldMask);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(kivo::KivoIniFileName()).constData(), &st), 0);
  // The mask 0777 drops the file-type bits that st_mode also carries. 0600 lets the owner read and
  // write and gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsEnv, ResetReopensOnTheCurrentFolders) {
  // Kept to show that repeated calls give the same object. The pointer is not used after the reset
  // below, which may replace what it points to.
  kivo::TKivoIni *first = &kivo::kivoIni();
  EXPECT_EQ(first, &kivo::kivoIni());
  set("KIVO_CONFIG_DIR", tmp.filePath(QStringLiteral("other")));
  // Callers that change the environment must call this, as the object already open belongs to the
  // old folder.
  kivo::resetKivoIni();
  // The variable was set without a trailing separator, so one is added before the file name. Only
  // the name is checked; the test does not create the folder.
  EXPECT_EQ(kivo::kivoIni().fileName(), tmp.filePath(QStringLiteral("other/kivo.ini")));
}

}  // namespace

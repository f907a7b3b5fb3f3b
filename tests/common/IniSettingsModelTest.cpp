// The settings editor's model: what it shows for absent keys, what OK writes, folders, secrets.
#include "common/IniSettingsModel.h"

#include "IniAnswers.h"
#include "SettingsEnv.h"

#include "common/Security.h"

#include <QDir>
#include <QFileInfo>

namespace {

using kivo::IniSettingsModel;
using kivo::kivoIni;
using kivo::test::IniAnswers;
using kivo::test::IniAnswersDiff;
using kivo::test::RowName;
using kivo::test::SettingsEnv;

// Fixture for the editor model's tests. SetUp writes no kivo.ini, so a test that wants stored
// settings writes one before Load. A test then loads the model from the shared kivoIni(), may
// change values by control name, saves to the same object and reads the keys back.
class IniSettingsModelTest : public SettingsEnv {
protected:
  // The base SetUp comes first because the lines after it use paths the base class supplies. The
  // config folder has to exist before a test can put a kivo.ini in it.
  void SetUp() override {
    SettingsEnv::SetUp();
    ASSERT_TRUE(QDir().mkpath(config()));
    // The mail server comes from this file and not from kivo.ini, so the tests can tell a value
    // that is shown from one that is stored.
    writeFile(tmp.filePath(QStringLiteral("defaults.ini")), "[Email]\nServer=mail.example.net\n");
  }
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
  // recorded. root() already ends with a separator, so the relative path needs none in front.
  void mkdir(const QString &relative) { ASSERT_TRUE(QDir().mkpath(root() + relative)); }
  // A press on OK without an edit. The result is the list of folders Save did not find.
  QStringList loadAndSave(IniSettingsModel &m) {
    m.Load(kivoIni());
    return m.Save(kivoIni());
  }
};

TEST_F(IniSettingsModelTest, EverySettingHasTheProgramsDefaultOrTheEditorsOwn) {
  for (const kivo::IniSetting &s : kivo::IniSettingsCatalogue()) {
    const kivo::IniEntry *entry = kivo::FindIniEntry(QString::fromLatin1(s.section), QString::fromLatin1(s.key));
    ASSERT_NE(entry, nullptr) << s.control << ": key not in the catalogue of kivo.ini";
    // This leans on the order of the enum: EmailAddress and the kinds with higher values are
    // excused from having a default. A plain kind added after EmailAddress would escape the check
    // below.
    const bool ownedByAnObject = s.kind >= kivo::IniSettingKind::EmailAddress;
    EXPECT_TRUE(ownedByAnObject || entry->def || s.editorDefault) << s.control << " has no default at all";
    // Together with the line above, a setting not owned by an object has exactly one default,
    // either the program's or the editor's.
    EXPECT_FALSE(entry->def && s.editorDefault) << s.control << " would shadow the program's default";
  }
}

TEST_F(IniSettingsModelTest, AbsentKeysShowWhatTheProgramUses) {
  IniSettingsModel m;
  m.Load(kivoIni());
  const kivo::TKivoIni &ini = kivoIni();
  EXPECT_EQ(m.value("seGalleryZoom").toInt(), ini.GetZoom());
  EXPECT_EQ(m.value("seGalleryZoom").toInt(), 100);  // not the 125 a first OK used to store
  EXPECT_EQ(m.value("rgGalleryImages").toInt(), ini.GetImagesColumn());
  EXPECT_EQ(m.value("sePDFJpegQuality").toInt(), 90);
  EXPECT_EQ(m.value("eWPDir").toString(), QStringLiteral("c:\\amipro\\docs\\"));  // stays a drive path
  // The model keeps the Windows text for display, and AsFolder turns it into the folder the getter
  // gives.
  EXPECT_EQ(kivo::AsFolder(m.value("eWPDir").toString()), ini.GetWPDir());
  EXPECT_EQ(m.value("eButtonsDir").toString(), ini.GetButtonsDir());
  EXPECT_EQ(m.value("eVisionPhotoLocation").toString(), QString());  // not set, not "/"
  EXPECT_EQ(m.value("cbEmailSMTP").toString(), QStringLiteral("mail.example.net"));
  EXPECT_EQ(m.value("eEmailUser").toString(), QStringLiteral("Default"));
  EXPECT_FALSE(m.value("cbOHContacts").toBool());
  EXPECT_EQ(m.value("seRealENZPhotos").toInt(), 10);
  EXPECT_EQ(m.value("eRealENZSubLocation").toString(), QStringLiteral("ILS"));
  EXPECT_EQ(m.ProposedBrandedFolder(), QStringLiteral("c:\\vendra\\reports\\branded\\"));
  // Load may only propose the branded folder. Making it and writing the file are left to Save, so
  // leaving the editor without OK must leave no trace.
  EXPECT_FALSE(QFileInfo::exists(ini.GetReportsDir())) << "nothing is created before OK";
  EXPECT_FALSE(QFile::exists(kivo::KivoIniFileName()));
}

TEST_F(IniSettingsModelTest, LoadThenSaveChangesNoAnswerOfAFilledFile) {
  mkdir("pics");
  writeFile(kivo::KivoIniFileName(),
            "[Setup]\r\nPicturesDir=c:\\Pics\r\nWordProc=Notepad\r\nReportsDirFirst=c:\\nowhere\\\r\n"
            "[Gallery]\r\nzoom=20\r\nImagesCollumn=7\r\nSortOrderListings=x\r\n"
            "[Options]\r\nOHContacts=true\r\n[Email]\r\nPassword=" +
                kivo::EncryptToHexString(QStringLiteral("s3cret")).toLatin1() +
                "\r\nLetVendaraHandle=1\r\n[KivoUtil]\r\nLastBackup=01/02/2026\r\n");
  // Taken before the round trip, as Save writes to the same settings object. Answers are compared
  // instead of file text, so a value may be respelled as long as the program reads the same from
  // it.
  const auto before = IniAnswers(kivoIni());
  IniSettingsModel m;
  const QStringList missing = loadAndSave(m);
  EXPECT_EQ(IniAnswersDiff(before, IniAnswers(kivoIni())), "");
  EXPECT_TRUE(missing.contains(QStringLiteral("c:\\nowhere\\"))) << missing.join(u',').toStdString();
  EXPECT_EQ(kivoIni().readString("KivoUtil", "LastBackup"), QStringLiteral("01/02/2026"));
}

TEST_F(IniSettingsModelTest, SaveOnAnEmptyFileChangesNoAnswerButTheBrandedFolder) {
  const auto before = IniAnswers(kivoIni());
  IniSettingsModel m;
  const QStringList missing = loadAndSave(m);
  auto after = IniAnswers(kivoIni());
  const QString branded = kivoIni().GetReportsDir() + "branded/";
  EXPECT_TRUE(QFileInfo(branded).isDir()) << "made on OK";
  // take() returns the entry and also removes it. With the key gone from the expected map too, the
  // comparison below covers all other answers.
  EXPECT_EQ(after.take("setup/reportsdirfirst"), branded);
  auto expected = before;
  expected.remove("setup/reportsdirfirst");
  EXPECT_EQ(IniAnswersDiff(expected, after), "");
  EXPECT_EQ(missing, QStringList({"c:\\pics1\\", "c:\\amipro\\docs\\"}));
  EXPECT_FALSE(kivoIni().valueExists("setup", "PicturesDir")) << "a missing folder is not written";
  EXPECT_FALSE(kivoIni().valueExists("Email", "Password"));
  EXPECT_FALSE(kivoIni().valueExists("KivoUtil", "LastBackup"));
  // Defaults that belong to the installation are not pinned.
  EXPECT_FALSE(kivoIni().valueExists("Email", "Server"));
  // The default lies below the program folder. A stored copy would win over it and go stale if the
  // program moved.
  EXPECT_FALSE(kivoIni().valueExists("setup", "ButtonsDir"));
  EXPECT_FALSE(kivoIni().valueExists("setup", "PresentationDir"));
}

TEST_F(IniSettingsModelTest, ChangedValuesAreWrittenWithTheirTypes) {
  mkdir("photos");
  IniSettingsModel m;
  m.Load(kivoIni());
  m.setValue("ePicturesDir", QString(root() + "photos"));  // stored with a trailing "/"
  m.setValue("eMediaDir", QString(root() + "media"));      // as typed
  m.setValue("seGalleryZoom", 150);
  // Two settings given as bool are stored differently: this one as the word TRUE,
  // cbAutoUpdatePhotos as 0.
  m.setValue("cbOHContacts", true);
  m.setValue("cbAutoUpdatePhotos", false);
  m.setValue("rgToDoOnStart", 2);
  m.Save(kivoIni());
  EXPECT_EQ(kivoIni().readString("setup", "PicturesDir"), root() + "photos/");
  EXPECT_EQ(kivoIni().readString("setup", "MediaDir"), root() + "media");
  EXPECT_EQ(kivoIni().GetZoom(), 150);
  EXPECT_EQ(kivoIni().readString("Options", "OHContacts"), QStringLiteral("TRUE"));
  EXPECT_EQ(kivoIni().readString("Gallery", "AutoUpdatePhotos"), QStringLiteral("0"));
  EXPECT_EQ(kivoIni().readString("Options", "ToDoOnStart"), QStringLiteral("2"));
}

TEST_F(IniSettingsModelTest, AMissingFolderKeepsTheOldValue) {
  writeFile(kivo::KivoIniFileName(), "[setup]\nPicturesDir=c:\\old\\\n");
  IniSettingsModel m;
  m.Load(kivoIni());
  m.setValue("ePicturesDir", QString(root() + "gone"));
  const QStringList missing = m.Save(kivoIni());
  EXPECT_EQ(kivoIni().readString("setup", "PicturesDir"), QStringLiteral("c:\\old\\"));
  // The folder is reported with the separator already added: "gone" was typed, "gone/" is listed.
  EXPECT_TRUE(missing.contains(root() + "gone/"));
  EXPECT_TRUE(kivo::MissingFoldersMessage(missing).contains(root() + "gone/"));
}

TEST_F(IniSettingsModelTest, ThePasswordIsWrittenOnlyWhenANewOneIsSet) {
  const QString stored = kivo::EncryptToHexString(QStringLiteral("old"));
  writeFile(kivo::KivoIniFileName(), ("[Email]\nPassword=" + stored + "\n").toLatin1());
  IniSettingsModel m;
  m.Load(kivoIni());
  EXPECT_TRUE(m.PasswordStored());
  // An invalid value, not an empty text, so the editor can tell "not loaded" from "blank".
  EXPECT_FALSE(m.value("eEmailPassword").isValid()) << "the stored password is never read into the model";
  // Without SetNewPassword, Save must leave the stored text exactly as it was.
  m.Save(kivoIni());
  EXPECT_EQ(kivoIni().readString("Email", "Password"), stored);

  m.SetNewPassword(QStringLiteral("n3w-pass"));
  m.Save(kivoIni());
  EXPECT_EQ(kivoIni().GetEmail().GetPassword(), QStringLiteral("n3w-pass"));
  EXPECT_FALSE(readFile(kivo::KivoIniFileName()).contains("n3w-pass")) << "stored scrambled";
}

TEST_F(IniSettingsModelTest, ClearingTheLastBackupDeletesTheKey) {
  writeFile(kivo::KivoIniFileName(), "[KivoUtil]\nLastBackup=03/04/2026\n");
  IniSettingsModel m;
  m.Load(kivoIni());
  EXPECT_EQ(m.LastBackup(), QStringLiteral("03/04/2026"));
  // The call gets no settings object, so the key is checked after Save.
  m.ClearLastBackup();
  m.Save(kivoIni());
  EXPECT_FALSE(kivoIni().valueExists("KivoUtil", "LastBackup"));
}

TEST_F(IniSettingsModelTest, ASetBrandedFolderIsNeitherProposedNorMade) {
  writeFile(kivo::KivoIniFileName(), "[setup]\nReportsDirFirst=c:\\mine\\\n");
  IniSettingsModel m;
  m.Load(kivoIni());
  EXPECT_TRUE(m.ProposedBrandedFolder().isEmpty());
  m.Save(kivoIni());
  EXPECT_FALSE(QFileInfo::exists(kivoIni().GetReportsDir() + "branded"));
  EXPECT_EQ(kivoIni().readString("setup", "ReportsDirFirst"), QStringLiteral("c:\\mine\\"));
}

TEST(IniSettingsBoolean2String, GivesTrueOrFalse) {
  EXPECT_EQ(kivo::Boolean2String(true), QStringLiteral("TRUE"));
  EXPECT_EQ(kivo::Boolean2String(false), QStringLiteral("FALSE"));
}

// --- DirOK ---

struct DirOKRow {
  const char *name;
  const char *typed;  // "{root}" and "{media}" stand for the data root and the removable folder
  const char *after;  // the text DirOK leaves
  bool exists;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the row's namespace.
// Without it, failures would show the struct's raw bytes.
void PrintTo(const DirOKRow &row, std::ostream *os) { *os << row.name; }

class IniSettingsDirOK : public SettingsEnv, public ::testing::WithParamInterface<DirOKRow> {};

TEST_P(IniSettingsDirOK, AppendsTheSeparatorAndListsMissingFolders) {
  ASSERT_TRUE(QDir().mkpath(root() + "Pics1"));
  ASSERT_TRUE(QDir().mkpath(tmp.filePath("media")));
  writeFile(root() + "afile", "x");
  auto expand = [this](QString t) {
    return t.replace("{root}", root()).replace("{media}", tmp.filePath("media") + "/");
  };
  QString dir = expand(QString::fromUtf8(GetParam().typed));
  // The entry already present shows that DirOK adds to the list and does not clear it.
  QStringList missing{QStringLiteral("earlier")};
  EXPECT_EQ(kivo::DirOK(dir, missing), GetParam().exists);
  EXPECT_EQ(dir, expand(QString::fromUtf8(GetParam().after)));
  const QStringList expected =
      GetParam().exists ? QStringList{"earlier"} : QStringList{"earlier", expand(QString::fromUtf8(GetParam().after))};
  EXPECT_EQ(missing, expected);
}

// The separator follows the style of the text: a drive path gets a backslash, other text a "/". An
// empty text or a lone separator means no folder was chosen, so it passes and is not reported as
// missing.
INSTANTIATE_TEST_SUITE_P(Folders, IniSettingsDirOK,
                         ::testing::Values(DirOKRow{"ExistingWithoutSeparator", "{root}Pics1", "{root}Pics1/", true},
                                           DirOKRow{"ExistingWithSeparator", "{root}Pics1/", "{root}Pics1/", true},
                                           DirOKRow{"Missing", "{root}nope", "{root}nope/", false},
                                           DirOKRow{"MissingUnderAFile", "{root}afile/sub", "{root}afile/sub/", false},
                                           DirOKRow{"AFileIsNoFolder", "{root}afile", "{root}afile/", false},
                                           DirOKRow{"DrivePathMapped", "c:\\pics1", "c:\\pics1\\", true},
                                           DirOKRow{"DrivePathOtherCase", "C:\\PICS1\\", "C:\\PICS1\\", true},
                                           DirOKRow{"DrivePathMissing", "c:\\pics2", "c:\\pics2\\", false},
                                           DirOKRow{"RemovableMedia", "a:\\", "a:\\", true},
                                           DirOKRow{"EmptyMeansNoFolder", "", "/", true},
                                           DirOKRow{"LoneBackslashMeansNoFolder", "\\", "\\", true}),
                         RowName());

}  // namespace

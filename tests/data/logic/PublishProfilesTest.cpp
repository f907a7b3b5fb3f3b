// Publishing profiles on disk: the file round trip, the scrambled password and the rewrite of a
// plain one, keys the class does not own, the portal kinds and their picture names, the title
// list and the private work folder.
#include "KivoFolderFixture.h"
#include "TempSettings.h"

#include "common/IniFile.h"
#include "common/PrivateFolder.h"
#include "common/Security.h"
#include "data/publishing/PublishProfiles.h"
#include "db/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kivo;

namespace PublishProfilesTest {

// Returns an empty array for a file that cannot be opened as well as for an empty one, so callers
// that must tell these apart check existence separately.
QByteArray readAll(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. The QFile closes when the function ends, so the bytes are flushed
// before the code under test reads them.
void writeAll(const QString &file, const QByteArray &bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Tests append file names straight to the inherited folder path, so that path must end in a slash.
class ProfileFiles : public kivo::test::KivoFolderFixture {
protected:
  ProfileFiles() : KivoFolderFixture(QStringLiteral("data")) {}
};

TEST_F(ProfileFiles, EveryFieldSurvivesSaveAndLoadAndThePasswordIsStoredScrambled) {
  TKivoIPO out;
  out.ProfileName = QStringLiteral("GLOBE");
  out.Host = QStringLiteral("ftp.example.test:2121");
  out.UserName = QStringLiteral("agent");
  out.Password = QStringLiteral("s3cret pass");
  out.DataFile = QStringLiteral("globe.dat");
  out.Subdirectory = QStringLiteral("upload/photos");
  out.ResampleAlgorithm = kResampleMedium;
  out.CustomField = {1, 3, 7, 8, 9};
  // The numbers differ from slot to slot, so a key written for the wrong slot or dimension shows
  // up. The first four slots cover all four combinations of UseThumb and UsePic, and PicOptions
  // runs from -1 to 3 and then starts over.
  for (int i = 0; i < kIPOPictureSlots; ++i) {
    TIPOPicture &p = out.Pictures[i];
    p.UseThumb = i % 2 == 0;
    p.UsePic = i % 3 != 0;
    p.ThumbWidth = 80 + i;
    p.ThumbHeight = 60 + i;
    p.PicWidth = 640 + i;
    p.PicHeight = 480 + i;
    p.PicOptions = i % 5 - 1;
    p.MaxThumbSize = 1000 * i;
    p.MaxPicSize = 20000 + i;
  }
  ASSERT_TRUE(out.SaveProfile(QStringLiteral("Main Site")));

  const QString file = folder + QStringLiteral("Main Site.ipo");
  const QByteArray bytes = readAll(file);
  EXPECT_FALSE(bytes.contains("s3cret")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("EncryptedPassword=1"));
  // This comparison needs the scrambling to be repeatable: the same password must give the same
  // hex text on each call.
  const QByteArray stored = QByteArray("Password=") + EncryptToHexString(out.Password).toLatin1();
  EXPECT_TRUE(bytes.contains(stored));
  // The stored password can be turned back into plain text, so the file must not be readable by
  // the group or by others.
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

  // A fresh object is loaded, so the values compared below come from the file and not from the
  // object that saved it.
  TKivoIPO in;
  in.LoadProfile(QStringLiteral("main site"));  // titles name files without regard to case
  EXPECT_EQ(in.Section, QStringLiteral("IPO"));
  EXPECT_EQ(in.ProfileName, out.ProfileName);
  EXPECT_EQ(in.Host, out.Host);
  EXPECT_EQ(in.UserName, out.UserName);
  EXPECT_EQ(in.Password, out.Password);
  EXPECT_EQ(in.DataFile, out.DataFile);
  EXPECT_EQ(in.Subdirectory, out.Subdirectory);
  EXPECT_EQ(in.ResampleAlgorithm, out.ResampleAlgorithm);
  EXPECT_EQ(in.CustomField, out.CustomField);
  for (int i = 0; i < kIPOPictureSlots; ++i)
    EXPECT_EQ(in.Pictures[i], out.Pictures[i]) << "slot " << i + 1;
  EXPECT_TRUE(in.Messages.isEmpty());
}

TEST_F(ProfileFiles, KeysAreWrittenInTheirFixedOrder) {
  TKivoIPO ipo;
  ipo.ProfileName = QStringLiteral("GLOBE");
  ASSERT_TRUE(ipo.SaveProfile(QStringLiteral("Order")));
  const IniFile ini(folder + QStringLiteral("Order.ipo"));
  const QStringList keys = ini.readSection(QStringLiteral("IPO"));
  // Eight general keys, nine for each picture slot and five custom fields. A key added to or
  // removed from SaveProfile changes this sum and the offsets below.
  ASSERT_EQ(keys.size(), 8 + 9 * kIPOPictureSlots + 5);
  EXPECT_EQ(keys.mid(0, 8), (QStringList{"ProfileName", "Host", "UserName", "Password", "EncryptedPassword", "DataFile",
                                         "ResampleAlgorithm", "Subdirectory"}));
  EXPECT_EQ(keys.mid(8, 9), (QStringList{"UseThumb1", "UsePic1", "Thumb1Width", "Thumb1Height", "Pic1Width",
                                         "Pic1Height", "Pic1Options", "Pic1MaxThumbSize", "Pic1MaxPicSize"}));
  // The sixth slot starts after the general keys and five blocks of nine, at index 53.
  EXPECT_EQ(keys.at(8 + 9 * 5), QStringLiteral("UseThumb6"));
  EXPECT_EQ(keys.last(), QStringLiteral("CustomField5"));
}

TEST_F(ProfileFiles, APlainPasswordIsReadThenRewrittenScrambledKeepingEveryOtherLine) {
  const QString file = folder + QStringLiteral("Hand.IPO");
  // The comment line, the CRLF endings and the TradeMeCompanyID key are there to be preserved.
  // With no EncryptedPassword key, the password counts as plain text.
  writeAll(file,
           "; written by hand\r\n[IPO]\r\nProfileName=TRADEME\r\nHost=ftp.portal.test\r\n"
           "Password=plain-pw\r\nTradeMeCompanyID=77\r\nUserName=me\r\n");
  // Loading has a side effect here: it rewrites the file once the plain password has been read.
  // The title "Hand" also has to find the upper-case .IPO extension.
  auto ipo = IPOFactoryMethod(QStringLiteral("Hand"));
  EXPECT_EQ(ipo->Password, QStringLiteral("plain-pw"));
  EXPECT_TRUE(ipo->Messages.isEmpty()) << ipo->Messages.join(u'\n').toStdString();

  const QByteArray after = readAll(file);
  EXPECT_FALSE(after.contains("plain-pw")) << after.constData();
  // The password is replaced on its own line, while the missing EncryptedPassword key is added at
  // the end of the section. Everything else stays byte for byte, including the line endings.
  const QByteArray expected =
      QByteArray("; written by hand\r\n[IPO]\r\nProfileName=TRADEME\r\nHost=ftp.portal.test\r\nPassword=") +
      EncryptToHexString(QStringLiteral("plain-pw")).toLatin1() +
      "\r\nTradeMeCompanyID=77\r\nUserName=me\r\nEncryptedPassword=1\r\n";
  EXPECT_EQ(after, expected);

  // Read again: the scrambled form gives the same password and the file is left as it is.
  auto again = IPOFactoryMethod(QStringLiteral("Hand"));
  // EncryptedPassword=1 now tells the loader to unscramble the value. Without that flag the hex
  // text would be taken for a plain password and scrambled a second time.
  EXPECT_EQ(again->Password, QStringLiteral("plain-pw"));
  EXPECT_EQ(readAll(file), expected);
}

TEST_F(ProfileFiles, SavingThroughTheBaseClassKeepsTheTradeMeKeys) {
  writeAll(folder + QStringLiteral("TM.ipo"),
           "[IPO]\nProfileName=TRADEME\nTradeMeCompanyID=4411\n"
           "TradeMeOfficeID=12\nTradeMeProviderID=ABC\n");
  // This is the base type, not TIPO_TradeMe, so its save must update the existing file and leave
  // keys it does not handle in place. Writing a new file from its own fields would lose the three
  // ids.
  TKivoIPO editor;  // the profile editor's object
  editor.LoadProfile(QStringLiteral("TM"));
  editor.Host = QStringLiteral("ftp.trademe.test");
  ASSERT_TRUE(editor.SaveProfile(QStringLiteral("TM")));

  auto ipo = IPOFactoryMethod(QStringLiteral("TM"));
  // The factory returns a base pointer, although ProfileName made it build a TIPO_TradeMe. The
  // cast gives access to the ids while ipo keeps ownership.
  auto *tm = dynamic_cast<TIPO_TradeMe *>(ipo.get());
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->Host, QStringLiteral("ftp.trademe.test"));
  EXPECT_EQ(tm->CompanyID, QStringLiteral("4411"));
  EXPECT_EQ(tm->OfficeID, QStringLiteral("12"));
  EXPECT_EQ(tm->ProviderID, QStringLiteral("ABC"));
  EXPECT_EQ(tm->DataFileName(), QStringLiteral("ABC.dat"));
  // The thumb flag is true, yet the name carries no thumb mark. It is built from provider, company
  // and reference, then the number padded to two digits, so 3 becomes "03".
  EXPECT_EQ(tm->PhotoFileName(3, QStringLiteral("LH123"), true), QStringLiteral("ABC_4411_LH123-03.jpg"));
}

TEST_F(ProfileFiles, AMissingFileReadsAsDefaults) {
  auto ipo = IPOFactoryMethod(QStringLiteral("Nowhere"));
  ASSERT_TRUE(ipo);
  // typeid on a reference to a polymorphic object gives its real type, so this check also rules
  // out a derived class, which a dynamic_cast would let through.
  const auto &made = *ipo;
  EXPECT_EQ(typeid(made), typeid(TKivoIPO));
  EXPECT_EQ(ipo->ProfileName, QStringLiteral("NONE"));
  EXPECT_EQ(ipo->ResampleAlgorithm, kResampleBest);
  // The second custom field starts at 4 and the others at 0, so a plain zero fill is not a correct
  // default.
  EXPECT_EQ(ipo->CustomField, (std::array<int, 5>{0, 4, 0, 0, 0}));
  EXPECT_EQ(ipo->Pictures[0].PicOptions, -1);
  EXPECT_EQ(ipo->Pictures[0].ThumbWidth, 0);
  // Loading a title that has no file must not create one.
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Nowhere.ipo")));
  // The kind NONE has no picture limit to report, so asking for it throws instead of returning a
  // number.
  EXPECT_THROW(ipo->MaxPhotos(), EPublishProfileError);
}

TEST_F(ProfileFiles, IlsKindsIgnoreThePictureKeysOfTheFile) {
  for (const char *kind : {"REALENZ", "NALVO"}) {
    // Each value differs from the fixed one expected below, for example width 999 against 320 or
    // 640, so a picture key that was read by mistake would show.
    writeAll(folder + QStringLiteral("Ils.ipo"), QByteArray("[IPO]\nProfileName=") + kind +
                                                     "\nUseThumb1=1\nPic1Width=999\nPic1Options=0\nPic6MaxPicSize=5\n");
    auto ipo = IPOFactoryMethod(QStringLiteral("Ils"));
    // Both kinds must come back as a TIPO_RealENZ or a class derived from it; the fixed sizes then
    // depend on the kind.
    ASSERT_NE(dynamic_cast<TIPO_RealENZ *>(ipo.get()), nullptr) << kind;
    const bool realenz = QByteArray(kind) == "REALENZ";
    for (const TIPOPicture &p : ipo->Pictures) {
      EXPECT_FALSE(p.UseThumb) << kind;
      EXPECT_TRUE(p.UsePic) << kind;
      EXPECT_EQ(p.PicOptions, 2) << kind;
      EXPECT_EQ(p.PicWidth, realenz ? 320 : 640) << kind;
      EXPECT_EQ(p.PicHeight, realenz ? 240 : 480) << kind;
      // Only REALENZ gets a size limit of 20000; NALVO has 0 here.
      EXPECT_EQ(p.MaxPicSize, realenz ? 20000 : 0) << kind;
    }
  }
}

TEST_F(ProfileFiles, PropertyStuffCannotBeUsed) {
  writeAll(folder + QStringLiteral("Old.ipo"), "[IPO]\nProfileName=PROPERTYSTUFF\n");
  // The message is checked as well as the type, so the exception is caught by hand. FAIL is
  // reached only when the factory returns normally.
  try {
    IPOFactoryMethod(QStringLiteral("Old"));
    FAIL() << "no exception";
  } catch (const EPublishProfileError &e) {
    EXPECT_STREQ(e.what(), "PropertyStuff is now defunct!");
  }
}

TEST_F(ProfileFiles, TitlesAreTheIpoFilesInAnyCaseSorted) {
  writeAll(folder + QStringLiteral("zeta.ipo"), "");
  writeAll(folder + QStringLiteral("Alpha.IPO"), "");
  writeAll(folder + QStringLiteral("beta.Ipo"), "");
  writeAll(folder + QStringLiteral("notes.txt"), "");
  writeAll(folder + QStringLiteral("gamma.ipo.bak"), "");
  // A directory with a matching name must not be listed as a profile.
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("folder.ipo")));
  // The old entry shows that GetListOfIPO replaces the content of the list instead of adding to
  // it.
  QStringList titles{QStringLiteral("stale")};
  GetListOfIPO(titles);
  // The extension is cut off in whatever case it was written, and "gamma.ipo.bak" is left out
  // because .ipo is not its last extension.
  EXPECT_EQ(titles, (QStringList{"Alpha", "beta", "zeta"}));
}

// Titles become file names, so separators, "..", control characters and "?" are refused with an
// exception before any path is used.
TEST_F(ProfileFiles, ATitleThatIsNotAFileNameIsRefused) {
  for (const QString &bad : {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral(".."),
                             QStringLiteral(""), QStringLiteral("tab\there"), QStringLiteral("what?")}) {
    EXPECT_THROW(GetProfileFileName(bad), EPublishProfileError) << bad.toStdString();
    TKivoIPO ipo;
    // The empty title is tried only through GetProfileFileName, not through SaveProfile.
    if (!bad.isEmpty()) {
      EXPECT_THROW(ipo.SaveProfile(bad), EPublishProfileError) << bad.toStdString();
    }
  }
  // "../escape" would have landed one level above the profile folder, so that is where a stray
  // file is looked for.
  EXPECT_FALSE(QFile::exists(settings.path() + QStringLiteral("/escape.ipo")));
}

// Expected answers of the three kind tests for one profile name. A row may have all three false,
// as TRADEME and NONE do.
struct KindRow {
  const char *name;
  const char *profile;
  bool ils, allvane, globe;
};

class ProfileKinds : public ::testing::TestWithParam<KindRow> {};

TEST_P(ProfileKinds, KindTests) {
  TKivoIPO ipo;
  // The kind is set directly on the object; no file is needed, because the tests depend on
  // ProfileName.
  ipo.ProfileName = QString::fromLatin1(GetParam().profile);
  EXPECT_EQ(IsILSProfile(ipo), GetParam().ils);
  EXPECT_EQ(IsAllvaneProfile(ipo), GetParam().allvane);
  EXPECT_EQ(IsGlobeProfile(ipo), GetParam().globe);
}

// NATIONWIDE counts as an Allvane profile. PROPERTYSTUFF still counts as Globe here, although the
// factory refuses to create it. The comparison is case-sensitive, so "globe" belongs to no kind.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileKinds,
                         ::testing::Values(KindRow{"TradeMe", "TRADEME", false, false, false},
                                           KindRow{"RealEnz", "REALENZ", true, false, false},
                                           KindRow{"Nalvo", "NALVO", true, false, false},
                                           KindRow{"Globe", "GLOBE", false, false, true},
                                           KindRow{"Allvane", "ALLVANE", false, true, false},
                                           KindRow{"Nationwide", "NATIONWIDE", false, true, false},
                                           KindRow{"PropertyStuff", "PROPERTYSTUFF", false, false, true},
                                           KindRow{"None", "NONE", false, false, false},
                                           KindRow{"LowerCaseIsNoKind", "globe", false, false, false}),
                         [](const auto &row) { return std::string(row.param.name); });

struct NameRow {
  const char *name;
  int kind;  // 0 Globe, 1 ILS, 2 TradeMe
  int n;
  bool thumb;
  const char *expected;
};

class PictureNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(PictureNames, NameOfEachSlot) {
  // The name is asked for through a base pointer, so the call has to reach the PhotoFileName of
  // the class that was created.
  std::unique_ptr<TKivoIPO> ipo;
  if (GetParam().kind == 0)
    ipo = std::make_unique<TIPO_Globe>();
  else if (GetParam().kind == 1)
    ipo = std::make_unique<TIPO_RealENZ>();
  else {
    // The ids are set while the pointer still has the derived type; ownership then moves to the
    // base pointer.
    auto tm = std::make_unique<TIPO_TradeMe>();
    tm->ProviderID = QStringLiteral("VDR");
    tm->CompanyID = QStringLiteral("9");
    ipo = std::move(tm);
  }
  EXPECT_EQ(ipo->PhotoFileName(GetParam().n, QStringLiteral("AB12"), GetParam().thumb),
            QString::fromLatin1(GetParam().expected));
}

// Globe leaves out the number for slot 1 and for the agent slot 6, so both give "AB12.jpg". The
// ILS class ignores the thumb flag and does not pad, while TradeMe pads to two digits: 7 becomes
// "07" and 19 stays.
INSTANTIATE_TEST_SUITE_P(Profiles, PictureNames,
                         ::testing::Values(NameRow{"GlobeFirst", 0, 1, false, "AB12.jpg"},
                                           NameRow{"GlobeFirstThumb", 0, 1, true, "AB12_s.jpg"},
                                           NameRow{"GlobeAgent", 0, 6, false, "AB12.jpg"},
                                           NameRow{"GlobeThird", 0, 3, false, "AB12_3.jpg"},
                                           NameRow{"GlobeThirdThumb", 0, 3, true, "AB12_3_s.jpg"},
                                           NameRow{"IlsThumbIgnored", 1, 4, true, "AB12-4.jpg"},
                                           NameRow{"IlsTenth", 1, 10, false, "AB12-10.jpg"},
                                           NameRow{"TradeMeTwoDigits", 2, 7, false, "VDR_9_AB12-07.jpg"},
                                           NameRow{"TradeMeNineteenth", 2, 19, false, "VDR_9_AB12-19.jpg"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(PictureNameCheck, ARefOrIdThatLeavesTheFolderIsRefused) {
  TIPO_Globe globe;
  TIPO_RealENZ ils;
  TIPO_TradeMe tm;
  tm.ProviderID = QStringLiteral("VDR");
  tm.CompanyID = QStringLiteral("9");
  // Each reference goes through all three classes, since each builds its own name and must do the
  // check itself or share it.
  for (const QString &ref : {QStringLiteral("../AB12"), QStringLiteral("a/b"), QStringLiteral("x:y")}) {
    EXPECT_THROW(globe.PhotoFileName(1, ref, false), EPublishProfileError) << ref.toStdString();
    EXPECT_THROW(ils.PhotoFileName(2, ref, false), EPublishProfileError) << ref.toStdString();
    EXPECT_THROW(tm.PhotoFileName(3, ref, false), EPublishProfileError) << ref.toStdString();
  }
  // The ids are part of the names too. Each is made bad while the other is good, so the exception
  // can come only from the one under test.
  tm.ProviderID = QStringLiteral("../up");
  EXPECT_THROW(tm.DataFileName(), EPublishProfileError);
  tm.ProviderID = QStringLiteral("VDR");
  tm.CompanyID = QStringLiteral("a/b");
  EXPECT_THROW(tm.PhotoFileName(1, QStringLiteral("AB12"), false), EPublishProfileError);
}

TEST(PublishWorkFolder, IsPrivateAndEmptyingLeavesLinksAndTheirTargetsAlone) {
  // The temporary settings must exist before the folder is asked for, so that the work folder is
  // created below the test's own path.
  kivo::test::TempSettings settings;
  ASSERT_TRUE(settings.isValid());
  const QString dir = GetInternetPublishDir();
  ASSERT_TRUE(dir.endsWith(u'/'));
  EXPECT_TRUE(dir.startsWith(settings.path()));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits: full access for
  // the owner, none for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder someone widened is narrowed again.
  ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
  // Asking for the folder again gives the same path and also resets its permissions, so callers
  // get a private folder even if it existed before.
  EXPECT_EQ(GetInternetPublishDir(), dir);
  ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const QString outside = settings.path() + QStringLiteral("/keep.jpg");
  writeAll(outside, "precious");
  writeAll(dir + QStringLiteral("a.jpg"), "x");
  writeAll(dir + QStringLiteral(".hidden"), "x");
  ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("link.jpg")));
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("sub")));
  writeAll(dir + QStringLiteral("sub/inner.jpg"), "x");

  // True is returned although the link and the subfolder stay behind: entries left on purpose do
  // not count as a failure. Hidden files are removed like the rest.
  EXPECT_TRUE(EmptyPrivateFolder(dir));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("a.jpg")));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral(".hidden")));
  EXPECT_EQ(readAll(outside), QByteArray("precious"));
  EXPECT_TRUE(QFileInfo(dir + QStringLiteral("link.jpg")).isSymLink());
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("sub/inner.jpg")));
  // A folder that does not exist counts as empty already, so callers need not check for it first.
  EXPECT_TRUE(EmptyPrivateFolder(settings.path() + QStringLiteral("/not-there")));
}

TEST(PublishWorkFolder, ALinkInPlaceOfTheFolderIsRefused) {
  kivo::test::TempSettings settings;
  ASSERT_TRUE(settings.isValid());
  const QString target = settings.path() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(target));
  // This guard comes before anything is created, so the test stops if the user data folder is not
  // below the temporary path.
  ASSERT_TRUE(UserDataFolder().startsWith(settings.path()));
  ASSERT_TRUE(QDir().mkpath(UserDataFolder()));
  // The link takes the work folder's name before GetInternetPublishDir has run, so the function
  // finds it in place of a folder it made itself.
  ASSERT_TRUE(QFile::link(target, UserDataFolder() + QStringLiteral("InternetPublish")));
  // The link leads to a real, usable directory and is still refused, because published files would
  // otherwise end up wherever it points. The type is SettingsError, not the EPublishProfileError
  // used for bad names.
  EXPECT_THROW(GetInternetPublishDir(), SettingsError);
}

}  // namespace PublishProfilesTest

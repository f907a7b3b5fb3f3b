// The INI file: Windows matching rules, round trips, kept content, damaged files, atomic writes.
#include "common/IniFile.h"

#include "SettingsEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

using kivo::test::RowName;

// Runs the INI reader and writer against a real file in a temporary folder and checks both the
// values that read back and the exact bytes left on disk. A test typically puts raw bytes in
// place, changes them through one IniFile, then looks at content() or opens another IniFile on the
// same path, so that the answer comes from the disk and not from the first object's memory.
// Parameterised tests derive from the same fixture and add a row struct and a table. The last
// groups need no file and call the text checks and codecs directly.
class IniFixture : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("kivo.ini")); }
  void put(const QByteArray &bytes) const {
    QFile f(path());
    // A failed ASSERT leaves put() but not the test that called it, which then goes on with
    // whatever file is there. Without the Text flag, line ends reach the disk exactly as given.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray content() const {
    QFile f(path());
    // A file that is missing or cannot be opened gives the same empty result as an empty one;
    // tests that care about the difference ask QFile::exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

// --- One section whatever the case of its name or key ---

struct CaseRow {
  const char *name;
  const char *writeSection, *writeKey, *readSection, *readKey;
};
void PrintTo(const CaseRow &row, std::ostream *os) { *os << row.name; }

class IniCase : public IniFixture, public ::testing::WithParamInterface<CaseRow> {};

TEST_P(IniCase, SectionsAndKeysMatchWithoutRegardToCase) {
  const CaseRow &r = GetParam();
  {
    // The inner scope ends this object's life before the next one opens the file, so the value
    // read below must have passed through the disk.
    kivo::IniFile ini(path());
    ASSERT_TRUE(
        ini.writeString(QString::fromLatin1(r.writeSection), QString::fromLatin1(r.writeKey), QStringLiteral("v1")));
  }
  kivo::IniFile ini(path());
  EXPECT_EQ(ini.readString(QString::fromLatin1(r.readSection), QString::fromLatin1(r.readKey)), QStringLiteral("v1"));
  EXPECT_TRUE(ini.sectionExists(QString::fromLatin1(r.readSection)));
  // A second write under the other spelling replaces the value instead of adding a section or key.
  ASSERT_TRUE(
      ini.writeString(QString::fromLatin1(r.readSection), QString::fromLatin1(r.readKey), QStringLiteral("v2")));
  // Both writes used different spellings, so a count of one for the sections here and for the keys
  // below proves that the second write found the first one's line.
  EXPECT_EQ(ini.readSections().size(), 1);
  EXPECT_EQ(ini.readSection(QString::fromLatin1(r.writeSection)).size(), 1);
  EXPECT_EQ(ini.readString(QString::fromLatin1(r.writeSection), QString::fromLatin1(r.writeKey)), QStringLiteral("v2"));
}

INSTANTIATE_TEST_SUITE_P(Ini, IniCase,
                         ::testing::Values(CaseRow{"SetupToLower", "Setup", "PicturesDir", "setup", "picturesdir"},
                                           CaseRow{"UpperToMixed", "SETUP", "PICTURESDIR", "Setup", "PicturesDir"},
                                           CaseRow{"LowerToUpper", "email", "uesoutlook", "EMAIL", "UesOutlook"}),
                         RowName());

// --- Values round-trip through the file ---

struct ValueRow {
  const char *name;
  QString value;
  QString expected;  // what reads back (differs only where a line break cannot be stored)
};
void PrintTo(const ValueRow &row, std::ostream *os) { *os << row.name; }

class IniValue : public IniFixture, public ::testing::WithParamInterface<ValueRow> {};

TEST_P(IniValue, RoundTripsThroughANewObject) {
  {
    kivo::IniFile ini(path());
    ASSERT_TRUE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("Key"), GetParam().value));
    // A neighbour written after the value under test: if the value spilled past its line or
    // swallowed the next one, this key would change or disappear.
    ASSERT_TRUE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("After"), QStringLiteral("x")));
  }
  kivo::IniFile ini(path());
  // The default is a word no row stores, so the Empty row shows that a stored empty value reads as
  // empty and is not mistaken for a missing key.
  EXPECT_EQ(ini.readString(QStringLiteral("Setup"), QStringLiteral("Key"), QStringLiteral("default")),
            GetParam().expected);
  EXPECT_EQ(ini.readString(QStringLiteral("Setup"), QStringLiteral("After")), QStringLiteral("x"));
  // The list of keys, in order, also shows that no extra key was planted by the value.
  EXPECT_EQ(ini.readSection(QStringLiteral("Setup")), (QStringList{QStringLiteral("Key"), QStringLiteral("After")}));
}

// The rows hold characters that mean something in an INI file. Blanks at the ends need protection
// because a plain value is trimmed when read, and quotes that belong to the value must survive
// that protection. In the line break row each break becomes one blank, so "x", "[Setup]" and
// "DataDir=/evil" stay on a single line and remain part of the value.
INSTANTIATE_TEST_SUITE_P(
    Ini, IniValue,
    ::testing::Values(ValueRow{"Percent", QStringLiteral("50% of %1 %%"), QStringLiteral("50% of %1 %%")},
                      ValueRow{"Backslash", QStringLiteral("c:\\pics1\\media\\"), QStringLiteral("c:\\pics1\\media\\")},
                      ValueRow{"Equals", QStringLiteral("a=b==c="), QStringLiteral("a=b==c=")},
                      ValueRow{"Empty", QString(), QString()},
                      ValueRow{"PaddedBlanks", QStringLiteral("  both ends "), QStringLiteral("  both ends ")},
                      ValueRow{"OwnQuotes", QStringLiteral("\"quoted\""), QStringLiteral("\"quoted\"")},
                      ValueRow{"SingleQuotes", QStringLiteral("'x'"), QStringLiteral("'x'")},
                      ValueRow{"Semicolon", QStringLiteral(";not a comment"), QStringLiteral(";not a comment")},
                      ValueRow{"Bracket", QStringLiteral("[NotASection]"), QStringLiteral("[NotASection]")},
                      ValueRow{"NonAscii", QStringLiteral(u"Caf\u00e9 \u20ac \u0141\u00f3d\u017a \u4e2d"),
                               QStringLiteral(u"Caf\u00e9 \u20ac \u0141\u00f3d\u017a \u4e2d")},
                      ValueRow{"LineBreakCannotPlantAKey", QStringLiteral("x\n[Setup]\nDataDir=/evil"),
                               QStringLiteral("x [Setup] DataDir=/evil")}),
    RowName());

// --- What the file keeps ---

TEST_F(IniFixture, CommentsUnknownLinesAndOrderAreKept) {
  // The hand-written file holds one of each thing a writer might lose: comments outside and inside
  // a section, a line that is no key, an empty line and a section the program does not know.
  put("; written by hand\r\n"
      "[Setup]\r\n"
      "PicturesDir=c:\\pics1\\\r\n"
      "; a comment inside\r\n"
      "garbage line without equals\r\n"
      "\r\n"
      "[Unknown Section]\r\n"
      "Whatever = kept as is \r\n");
  kivo::IniFile ini(path());
  ASSERT_TRUE(ini.writeString(QStringLiteral("SETUP"), QStringLiteral("picturesdir"), QStringLiteral("d:\\photos\\")));
  // A new key goes after the last line of its section that is not empty, here the garbage line, so
  // the empty line still separates the section from the next one.
  ASSERT_TRUE(ini.writeString(QStringLiteral("setup"), QStringLiteral("NewKey"), QStringLiteral("1")));
  // A new section goes to the end of the file with an empty line before it. The added lines take
  // the CRLF ends the file already uses.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Gallery"), QStringLiteral("zoom"), QStringLiteral("125")));
  EXPECT_EQ(content(), QByteArray("; written by hand\r\n"
                                  "[Setup]\r\n"
                                  "PicturesDir=d:\\photos\\\r\n"
                                  "; a comment inside\r\n"
                                  "garbage line without equals\r\n"
                                  "NewKey=1\r\n"
                                  "\r\n"
                                  "[Unknown Section]\r\n"
                                  "Whatever = kept as is \r\n"
                                  "\r\n"
                                  "[Gallery]\r\n"
                                  "zoom=125\r\n"));
  // Blanks around the equals sign and at the end are trimmed for the reader only; the bytes
  // compared above still have them.
  EXPECT_EQ(ini.readString(QStringLiteral("unknown section"), QStringLiteral("whatever")),
            QStringLiteral("kept as is"));
}

TEST_F(IniFixture, SectionListsKeysAndErasing) {
  // [A] and [a] are two blocks of one section: it is listed once, under its first spelling, and
  // its keys are gathered from both. "k2=two=2" splits at the first equals sign, so its key is k2.
  put("[A]\nk1=1\nk2=two=2\n[B]\nx=\"  spaced  \"\n[a]\nk3=3\n");
  kivo::IniFile ini(path());
  EXPECT_EQ(ini.readSections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  EXPECT_EQ(ini.readSection(QStringLiteral("a")),
            (QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}));
  // The quotes that guard the blanks are taken off here as well, while the blanks stay.
  EXPECT_EQ(ini.readSectionValues(QStringLiteral("b")), QStringList{QStringLiteral("x=  spaced  ")});
  EXPECT_TRUE(ini.valueExists(QStringLiteral("A"), QStringLiteral("K2")));
  EXPECT_FALSE(ini.valueExists(QStringLiteral("A"), QStringLiteral("missing")));
  EXPECT_FALSE(ini.sectionExists(QStringLiteral("C")));

  ASSERT_TRUE(ini.deleteKey(QStringLiteral("a"), QStringLiteral("K1")));
  EXPECT_FALSE(ini.valueExists(QStringLiteral("A"), QStringLiteral("k1")));
  // Erasing has to remove both blocks; if the second were left, k3 would keep the section alive.
  ASSERT_TRUE(ini.eraseSection(QStringLiteral("A")));
  EXPECT_FALSE(ini.sectionExists(QStringLiteral("a")));
  // What remains is the untouched [B] block, its quotes included.
  EXPECT_EQ(content(), QByteArray("[B]\nx=\"  spaced  \"\n"));
}

// --- Conversions ---

struct NumberRow {
  const char *name;
  const char *stored;  // nullptr: key missing
  // No row stores 7, so a 7 can only be the default. The boolean is less telling: its default is
  // true, and only the Zero row reads false.
  int integer;         // readInteger with default 7
  bool boolean;        // readBool with default true
};
void PrintTo(const NumberRow &row, std::ostream *os) { *os << row.name; }

class IniNumber : public IniFixture, public ::testing::WithParamInterface<NumberRow> {};

TEST_P(IniNumber, IntegersAndBooleansFallBackToTheirDefault) {
  const NumberRow &r = GetParam();
  // The Missing row puts no file at all, so it covers an absent file along with an absent key.
  if (r.stored)
    put(QByteArray("[Gallery]\nzoom=") + r.stored + "\n");
  kivo::IniFile ini(path());
  EXPECT_EQ(ini.readInteger(QStringLiteral("Gallery"), QStringLiteral("zoom"), 7), r.integer);
  EXPECT_EQ(ini.readBool(QStringLiteral("Gallery"), QStringLiteral("zoom"), true), r.boolean);
}

// A number is taken whole or not at all: "12px" falls back to 7 instead of giving 12, and
// 99999999999 falls back because it exceeds the 2147483647 an int can hold. Hexadecimal is read in
// both notations: $1F is 16 + 15 = 31 and 0x10 is 16. For booleans any number but zero is true, so
// -15 is true, while the word "true" is no number and gives the default.
INSTANTIATE_TEST_SUITE_P(Ini, IniNumber,
                         ::testing::Values(NumberRow{"Missing", nullptr, 7, true}, NumberRow{"Empty", "", 7, true},
                                           NumberRow{"NotANumber", "abc", 7, true},
                                           NumberRow{"TrueIsNotANumber", "true", 7, true},
                                           NumberRow{"Zero", "0", 0, false}, NumberRow{"Two", "2", 2, true},
                                           NumberRow{"Negative", "-15", -15, true},
                                           NumberRow{"DollarHex", "$1F", 31, true}, NumberRow{"CHex", "0x10", 16, true},
                                           NumberRow{"TrailingText", "12px", 7, true},
                                           NumberRow{"TooBig", "99999999999", 7, true}),
                         RowName());

TEST_F(IniFixture, BooleansAreWrittenAsOneAndZeroDatesAsDayMonthYear) {
  kivo::IniFile ini(path());
  ASSERT_TRUE(ini.writeBool(QStringLiteral("Setup"), QStringLiteral("On"), true));
  ASSERT_TRUE(ini.writeBool(QStringLiteral("Setup"), QStringLiteral("Off"), false));
  ASSERT_TRUE(ini.writeDate(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QDate(2024, 2, 29)));
  ASSERT_TRUE(ini.writeFloat(QStringLiteral("Setup"), QStringLiteral("F"), 2.5));
  // F was written after [KivoUtil] had been added, yet it stands in [Setup]: a key joins its own
  // section, not the end of the file.
  EXPECT_EQ(content(), QByteArray("[Setup]\nOn=1\nOff=0\nF=2.5\n\n[KivoUtil]\nLastBackup=29/02/2024\n"));
  EXPECT_EQ(ini.readDate(QStringLiteral("kivoutil"), QStringLiteral("lastbackup"), QDate()), QDate(2024, 2, 29));
  EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("setup"), QStringLiteral("f"), 0), 2.5);
  // This replaces the file behind the back of the open object, whose next read must pick up the
  // new content. Day comes first and leading zeros are optional, so 3/7/2023 is 3 July.
  put("[KivoUtil]\nLastBackup=3/7/2023\nBad=31/02/2023\n");
  EXPECT_EQ(ini.readDate(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QDate()), QDate(2023, 7, 3));
  // 31 February matches the pattern but is no date, so the caller's default comes back instead of
  // a day in March.
  EXPECT_EQ(ini.readDate(QStringLiteral("KivoUtil"), QStringLiteral("Bad"), QDate(2000, 1, 1)), QDate(2000, 1, 1));
}

// --- Damaged and unreadable files ---

struct DamageRow {
  const char *name;
  QByteArray bytes;
  const char *zoom;  // what [Gallery] zoom reads with default "100"
};
void PrintTo(const DamageRow &row, std::ostream *os) { *os << row.name; }

class IniDamaged : public IniFixture, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(IniDamaged, ReadsWhatSurvivedAndDefaultsTheRest) {
  put(GetParam().bytes);
  kivo::IniFile ini(path());
  EXPECT_EQ(ini.readString(QStringLiteral("Gallery"), QStringLiteral("zoom"), QStringLiteral("100")),
            QString::fromLatin1(GetParam().zoom));
  EXPECT_EQ(ini.readInteger(QStringLiteral("Setup"), QStringLiteral("Missing"), 60), 60);
  // Damage must not block writing. A fresh object then has to find the new key, which would fail
  // if the broken tail ran into the added lines.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("Added"), QStringLiteral("yes")));
  kivo::IniFile again(path());
  EXPECT_EQ(again.readString(QStringLiteral("setup"), QStringLiteral("added")), QStringLiteral("yes"));
}

// A cut file gives what is there: "zoom=1" reads as 1, with no sign that more digits may have
// followed, and "zo" without an equals sign is no key. A header without its closing bracket still
// opens the section, so zoom=80 is found. The noise row passes its length of 10 because the bytes
// start with a zero, where a plain C string would end.
INSTANTIATE_TEST_SUITE_P(Ini, IniDamaged,
                         ::testing::Values(DamageRow{"Empty", QByteArray(), "100"},
                                           DamageRow{"TruncatedInHeader", QByteArray("[Gallery]\nzoom=90\n[Set"), "90"},
                                           DamageRow{"TruncatedInKey", QByteArray("[Gallery]\nzo"), "100"},
                                           DamageRow{"TruncatedInValue", QByteArray("[Gallery]\nzoom=1"), "1"},
                                           DamageRow{"BinaryNoise", QByteArray("\x00\xff\xfe[\x01=\x02\n\x00\x00", 10),
                                                     "100"},
                                           DamageRow{"HeaderWithoutBracket", QByteArray("[Gallery\nzoom=80\n"), "80"}),
                         RowName());

TEST_F(IniFixture, AnUnreadableFileGivesDefaultsAndIsNeverOverwritten) {
  // A folder where the file should be cannot be opened for reading, even by root.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("kivo.ini")));
  kivo::IniFile ini(path());
  EXPECT_EQ(ini.readInteger(QStringLiteral("Gallery"), QStringLiteral("zoom"), 100), 100);
  // The write must fail here: if an unreadable file were taken for an empty one, saving would
  // replace all its settings with this single key.
  EXPECT_FALSE(ini.writeString(QStringLiteral("Gallery"), QStringLiteral("zoom"), QStringLiteral("50")));
  EXPECT_FALSE(ini.lastError().isEmpty());
  EXPECT_TRUE(QFileInfo(path()).isDir());
  // The refused 50 must not linger in memory either, so the default is read again.
  EXPECT_EQ(ini.readInteger(QStringLiteral("Gallery"), QStringLiteral("zoom"), 100), 100);
}

// Fails the write of the temporary file halfway, as a crash or a full disk would.
class FailingIniFile : public kivo::IniFile {
public:
  using kivo::IniFile::IniFile;

protected:
  // Overrides the step that fills the temporary file. Half the content really is written before
  // the failure is reported, so leftovers would show if the caller did not discard them.
  bool writeContent(QIODevice &out, const QByteArray &content) override {
    out.write(content.left(content.size() / 2));
    return false;
  }
};

TEST_F(IniFixture, AnInterruptedWriteLeavesTheOldFileWhole) {
  const QByteArray old("[Setup]\nPicturesDir=c:\\pics1\\\nWPDir=c:\\amipro\\docs\\\n");
  put(old);
  FailingIniFile ini(path());
  EXPECT_FALSE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), QStringLiteral("/new/")));
  EXPECT_EQ(content(), old);
  // Hidden files are listed too, so a temporary file left behind is noticed even if its name
  // starts with a dot.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kivo.ini")});
  // The failed value is not reported as stored.
  EXPECT_EQ(ini.readString(QStringLiteral("Setup"), QStringLiteral("PicturesDir")), QStringLiteral("c:\\pics1\\"));
}

// --- The mode of the file ---

// A file for secrets: created private to its owner.
class PrivateIniFile : public kivo::IniFile {
public:
  // The flag is set in the constructor, ahead of any write, so the first file this object creates
  // is private already.
  explicit PrivateIniFile(const QString &fileName) : kivo::IniFile(fileName) { setOwnerOnly(true); }
};

struct ModeRow {
  const char *name;
  bool ownerOnly;
  int existingMode;  // -1: no file yet
  int expectedMode;  // with a umask of 0, so the umask cannot make the expected mode by chance
};
void PrintTo(const ModeRow &row, std::ostream *os) { *os << row.name; }

class IniMode : public IniFixture, public ::testing::WithParamInterface<ModeRow> {
protected:
  // The umask belongs to the whole process. ::umask returns the old value while setting the new
  // one, and that value is kept for TearDown; otherwise files of later tests would be open to
  // everyone.
  void SetUp() override { savedUmask = ::umask(0); }
  void TearDown() override { ::umask(savedUmask); }
  int modeOf(const QString &file) const {
    struct stat st {};
    // The mask keeps the permission bits and drops the file type, which st_mode also holds. The
    // result is -1 when stat fails, a value no mode can have.
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
  mode_t savedUmask = 0;
};

TEST_P(IniMode, NewFilesAndReplacementsGetTheRightMode) {
  const ModeRow &r = GetParam();
  if (r.existingMode >= 0) {
    put("[Setup]\nDataDir=/data/\n");
    // The mode is set explicitly after the file is made, because the mode put() leaves comes from
    // the umask and not from the row.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), mode_t(r.existingMode)), 0);
  }
  std::unique_ptr<kivo::IniFile> ini =
      r.ownerOnly ? std::make_unique<PrivateIniFile>(path()) : std::make_unique<kivo::IniFile>(path());
  // Saving replaces the file by a new one, so the old mode does not carry over by itself; the
  // writer has to copy it or narrow it.
  ASSERT_TRUE(ini->writeString(QStringLiteral("Database"), QStringLiteral("Password"), QStringLiteral("3F2A")));
  EXPECT_EQ(modeOf(path()), r.expectedMode);
  // A second replacement keeps what the first left.
  ASSERT_TRUE(ini->writeString(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("kivo")));
  EXPECT_EQ(modeOf(path()), r.expectedMode);
  EXPECT_EQ(ini->readString(QStringLiteral("Database"), QStringLiteral("Password")), QStringLiteral("3F2A"));
}

// With a umask of 0 a plain new file gets the full 0666, and a private one 0600 although nothing
// masks it. An ordinary object keeps an existing 0640 as it is, while a private one brings 0660
// and 0644 down to 0600.
INSTANTIATE_TEST_SUITE_P(Ini, IniMode,
                         ::testing::Values(ModeRow{"NewFileFollowsTheUmask", false, -1, 0666},
                                           ModeRow{"NewPrivateFileIsOwnerOnly", true, -1, 0600},
                                           ModeRow{"ReplacedFileKeepsItsMode", false, 0640, 0640},
                                           ModeRow{"ReplacedOwnerOnlyFileStaysSo", false, 0600, 0600},
                                           // It holds a password: no wider mode survives a write.
                                           ModeRow{"PrivateObjectNarrowsAGroupMode", true, 0660, 0600},
                                           ModeRow{"PrivateObjectNarrowsASetUpScriptsFile", true, 0644, 0600}),
                         RowName());

// --- Sharing the file ---

TEST_F(IniFixture, EachReadSeesTheLastWriteOfAnyWriter) {
  kivo::IniFile a(path());
  kivo::IniFile b(path());
  // Reading while no file exists gives an empty answer, which the object must not hold on to: the
  // next read has to see what b wrote.
  EXPECT_EQ(a.readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup")), QString());
  ASSERT_TRUE(b.writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QStringLiteral("01/02/2024")));
  EXPECT_EQ(a.readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup")), QStringLiteral("01/02/2024"));
  // This write must build on the file as it now stands. If a saved from an older copy, b's
  // LastBackup would be lost, which the last line of the test checks.
  ASSERT_TRUE(a.writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), QStringLiteral("/data/")));
  EXPECT_EQ(b.readString(QStringLiteral("setup"), QStringLiteral("datadir")), QStringLiteral("/data/"));
  EXPECT_EQ(b.readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup")), QStringLiteral("01/02/2024"));
}

// A value the file already holds is not written again: the file is neither replaced nor synced.
// Another writer's value in between is written over as before.
TEST_F(IniFixture, WritingTheValueTheFileHoldsLeavesTheFileAlone) {
  // The inode number tells whether the file was replaced: a new file renamed over the old one has
  // another number, and an untouched file keeps its own. Zero stands for no file.
  const auto inode = [this] {
    struct stat st {};
    return ::stat(QFile::encodeName(path()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  kivo::IniFile ini(path());
  ASSERT_TRUE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), QStringLiteral("/srv/data/")));
  const ino_t written = inode();
  ASSERT_NE(written, ino_t(0));
  // The other spelling of section and key makes sure that the comparison is by the same rules as a
  // lookup, not by the text of the line.
  ASSERT_TRUE(ini.writeString(QStringLiteral("setup"), QStringLiteral("DATADIR"), QStringLiteral("/srv/data/")));
  EXPECT_EQ(inode(), written) << "the same value replaced the file";
  kivo::IniFile other(path());
  ASSERT_TRUE(other.writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), QStringLiteral("/mnt/data/")));
  const ino_t changed = inode();
  EXPECT_NE(changed, written);
  // The value equals the last one this object wrote, but the file holds another by now. Comparing
  // with memory instead of the file would skip a write that is needed.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), QStringLiteral("/srv/data/")));
  // The comparison is with the file just replaced, not with the first one, whose inode number the
  // file system may have given out again.
  EXPECT_NE(inode(), changed);
  EXPECT_EQ(kivo::IniFile(path()).readString(QStringLiteral("Setup"), QStringLiteral("DataDir")),
            QStringLiteral("/srv/data/"));
}

TEST_F(IniFixture, DeferredWritesAreReplayedOnTheCurrentFile) {
  kivo::IniFile editor(path());
  // From here on writes are held in the object until updateFile().
  editor.setAutoFlush(false);
  ASSERT_TRUE(editor.writeInteger(QStringLiteral("Gallery"), QStringLiteral("zoom"), 125));
  // The object's own reads already include its pending writes, although the disk has no file yet.
  EXPECT_EQ(editor.readInteger(QStringLiteral("Gallery"), QStringLiteral("zoom"), 100), 125);
  EXPECT_FALSE(QFile::exists(path()));
  kivo::IniFile other(path());
  ASSERT_TRUE(
      other.writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QStringLiteral("05/05/2024")));
  // Both sources are merged on reading: the pending zoom is kept while the line another object has
  // just saved is visible.
  EXPECT_EQ(editor.readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup")), QStringLiteral("05/05/2024"));
  // The pending changes are applied to the file as it is now, not to the state the editor started
  // from. A save of the whole old state would drop LastBackup, which came in between.
  ASSERT_TRUE(editor.updateFile());
  kivo::IniFile check(path());
  EXPECT_EQ(check.readInteger(QStringLiteral("gallery"), QStringLiteral("zoom"), 100), 125);
  EXPECT_EQ(check.readString(QStringLiteral("kivoutil"), QStringLiteral("lastbackup")), QStringLiteral("05/05/2024"));
}

TEST_F(IniFixture, InvalidNamesAreRefusedRatherThanCorruptingTheFile) {
  kivo::IniFile ini(path());
  // The first equals sign ends a key, so the line "a=b=1" would read back as key a with the value
  // "b=1".
  EXPECT_FALSE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("a=b"), QStringLiteral("1")));
  // The bracket would close the header early and the section would go by another name.
  EXPECT_FALSE(ini.writeString(QStringLiteral("Set]up"), QStringLiteral("k"), QStringLiteral("1")));
  // A break in a value becomes a blank, but a name is refused: written as given, this one would
  // plant a line "DataDir=1".
  EXPECT_FALSE(ini.writeString(QStringLiteral("Setup"), QStringLiteral("k\nDataDir"), QStringLiteral("1")));
  EXPECT_FALSE(ini.writeString(QString(), QStringLiteral("k"), QStringLiteral("1")));
  // Refusal comes before anything is saved, so not even an empty file is left.
  EXPECT_FALSE(QFile::exists(path()));
}

// --- Legacy 8-bit files ---

TEST_F(IniFixture, AWindows1252FileKeepsItsBytesAndAddedLinesReadBack) {
  // \xe9 and \x80 are é and the euro sign in Windows-1252. Together with the @ after them they are
  // not valid UTF-8, which is how the value is known to be in the old encoding.
  put("[Email]\r\nAddress=Ren\xe9\x80@example.com\r\n");
  kivo::IniFile ini(path());
  EXPECT_EQ(ini.readString(QStringLiteral("Email"), QStringLiteral("Address")),
            QStringLiteral(u"Ren\u00e9\u20ac@example.com"));
  // The added line follows the encoding of the file: ü is written as the single byte \xfc, not as
  // the two bytes of UTF-8.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Email"), QStringLiteral("UserID"), QStringLiteral(u"J\u00fcrgen")));
  // Outside the code page: that one line goes as UTF-8 and still reads back.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Email"), QStringLiteral("Server"), QStringLiteral(u"\u4e2d.example")));
  EXPECT_EQ(content(), QByteArray("[Email]\r\nAddress=Ren\xe9\x80@example.com\r\nUserID=J\xfcrgen\r\n"
                                  "Server=\xe4\xb8\xad.example\r\n"));
  // A new object has to tell the encodings apart from the bytes alone, in a file that now mixes
  // both.
  kivo::IniFile again(path());
  EXPECT_EQ(again.readString(QStringLiteral("Email"), QStringLiteral("Address")),
            QStringLiteral(u"Ren\u00e9\u20ac@example.com"));
  EXPECT_EQ(again.readString(QStringLiteral("Email"), QStringLiteral("UserID")), QStringLiteral(u"J\u00fcrgen"));
  EXPECT_EQ(again.readString(QStringLiteral("Email"), QStringLiteral("Server")), QStringLiteral(u"\u4e2d.example"));
}

// --- Every byte not changed is written back as it came ---

struct BytesRow {
  const char *name;
  QByteArray before;
  const char *section, *key;
  QString value;
  // The whole file as it must be afterwards, so that any byte changed outside the one line makes
  // the row fail.
  QByteArray after;
};
void PrintTo(const BytesRow &row, std::ostream *os) { *os << row.name; }

class IniBytes : public IniFixture, public ::testing::WithParamInterface<BytesRow> {};

TEST_P(IniBytes, OnlyTheChangedLineDiffers) {
  const BytesRow &r = GetParam();
  put(r.before);
  kivo::IniFile ini(path());
  ASSERT_TRUE(ini.writeString(QString::fromLatin1(r.section), QString::fromLatin1(r.key), r.value));
  EXPECT_EQ(content(), r.after);
  kivo::IniFile again(path());
  // Exact bytes are not enough: the value must also read back through a new object, which has to
  // work out the encoding again.
  EXPECT_EQ(again.readString(QString::fromLatin1(r.section), QString::fromLatin1(r.key)), r.value);
}

// The letter a is written as \x61 because a hex escape takes in every hex digit that follows, so
// "\xe7a" would be one overlong escape.
const QByteArray kFrench(
    "[Setup]\r\nWPDir=c:\\Lettres\\Fran\xe7\x61is\\\r\n; commentaire \xab\x80\xbb\r\n"
    "[Gallery]\r\nzoom=100\r\n");

// An added line fits in with what surrounds it. Added=1 stands at the end of its section and uses
// LF like its neighbours, while the last line of that file still has no end. In the row with the
// byte order mark, A keeps its own LF although other lines end in CRLF, and é goes in as UTF-8
// like the rest. When a new section follows a last line without an end, that line is closed first,
// then comes the empty line.
INSTANTIATE_TEST_SUITE_P(
    Ini, IniBytes,
    ::testing::Values(
        BytesRow{"Windows1252LinesUntouched", kFrench, "Gallery", "zoom", QStringLiteral("90"),
                 QByteArray(kFrench).replace("zoom=100", "zoom=90")},
        // Rewriting a legacy value as it stands gives the same bytes: the file never grows.
        BytesRow{"SameLegacyValueSameBytes", kFrench, "setup", "wpdir", QStringLiteral(u"c:\\Lettres\\Fran\u00e7ais\\"),
                 kFrench},
        BytesRow{"UnknownBytesAndNoLastLineEnd", QByteArray("[Setup]\nNote=\x81\x8d\xff\xfe\n[Gallery]\nzoom=100"),
                 "Setup", "Added", QStringLiteral("1"),
                 QByteArray("[Setup]\nNote=\x81\x8d\xff\xfe\nAdded=1\n[Gallery]\nzoom=100")},
        BytesRow{"ByteOrderMarkAndMixedLineEnds", QByteArray("\xEF\xBB\xBF[Setup]\r\nA=1\nB=\xc3\xa9\r\n"), "Setup",
                 "A", QStringLiteral(u"\u00e9"), QByteArray("\xEF\xBB\xBF[Setup]\r\nA=\xc3\xa9\nB=\xc3\xa9\r\n")},
        BytesRow{"NewSectionAfterALastLineWithoutEnd", QByteArray("[Setup]\r\nA=\xe9"), "Gallery", "zoom",
                 QStringLiteral("90"), QByteArray("[Setup]\r\nA=\xe9\r\n\r\n[Gallery]\r\nzoom=90\r\n")}),
    RowName());

// --- What cannot be a settings file ---

struct ProblemRow {
  const char *name;
  QByteArray bytes;
  const char *problem;  // part of the reason given; "" when the bytes can be settings
};
void PrintTo(const ProblemRow &row, std::ostream *os) { *os << row.name; }

class IniProblem : public ::testing::TestWithParam<ProblemRow> {};

TEST_P(IniProblem, BinaryDataAndTextWithoutSectionsAreNotSettings) {
  const QString problem = kivo::SettingsTextProblem(GetParam().bytes);
  // The empty text needs its own branch: every string contains the empty string, so the check
  // below would pass whatever problem was reported.
  if (*GetParam().problem == '\0')
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
  else
    EXPECT_TRUE(problem.contains(QLatin1String(GetParam().problem))) << problem.toStdString();
}

// Zero bytes and most control characters mark binary data, but a single \x1a at the very end is
// accepted. The missing section counts only when there is other text: an empty file and one of
// comments alone pass. Rows with zero bytes give their length, as 8 + 4 + 3 = 15 for NulBytes,
// because the array would otherwise stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Ini, IniProblem,
    ::testing::Values(ProblemRow{"Empty", QByteArray(), ""},
                      ProblemRow{"CommentsOnly", QByteArray("; none yet\n\n"), ""},
                      ProblemRow{"Settings", QByteArray("[Setup]\nDataDir=/data/\n"), ""},
                      ProblemRow{"Windows1252", QByteArray("[Setup]\r\nWPDir=Fran\xe7\x61is\x80\r\n"), ""},
                      ProblemRow{"OldEndOfFileMark", QByteArray("[Setup]\r\nA=1\r\n\x1a"), ""},
                      ProblemRow{"NulBytes", QByteArray("[Setup]\nA=1\n\0\0\0", 15), "binary data"},
                      ProblemRow{"PngPicture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "binary data"},
                      ProblemRow{"ControlCharacters", QByteArray("\x01\x02[Setup]\x03\n"), "binary data"},
                      ProblemRow{"TextWithoutSection", QByteArray("Dear John,\nthe key is under the mat.\n"),
                                 "no [section]"}),
    RowName());

struct CodecRow {
  const char *name;
  QString text;
  QByteArray bytes;  // what encode8BitText gives
};
void PrintTo(const CodecRow &row, std::ostream *os) { *os << row.name; }

class LegacyText : public ::testing::TestWithParam<CodecRow> {};

// Encoding and decoding are checked against the same row, so the decoder has to recognise which of
// the two encodings was used without being told.
TEST_P(LegacyText, EncodesAsTheCodePageWhereItCanAndAlwaysRoundTrips) {
  EXPECT_EQ(kivo::encode8BitText(GetParam().text), GetParam().bytes);
  EXPECT_EQ(kivo::decode8BitText(GetParam().bytes), GetParam().text);
}

// The choice depends on how the code-page bytes would be read back. For the CodePage row
// \x80\xe9\x99 is not valid UTF-8, so these short bytes can be used as they are. Byte \x81 has no
// character in the code page; it stands for U+0081, so even such bytes survive a round trip.
INSTANTIATE_TEST_SUITE_P(
    Codec, LegacyText,
    ::testing::Values(CodecRow{"Ascii", QStringLiteral("m3k8wqpb"), QByteArray("m3k8wqpb")},
                      CodecRow{"Empty", QString(), QByteArray()},
                      CodecRow{"CodePage", QStringLiteral(u"\u20ac\u00e9\u2122"), QByteArray("\x80\xe9\x99")},
                      // Bytes that happen to be UTF-8 (U+9019) are not used for the code-page text.
                      CodecRow{"CodePageLooksLikeUtf8", QStringLiteral(u"\u00e9\u20ac\u2122"),
                               QByteArray("\xc3\xa9\xe2\x82\xac\xe2\x84\xa2")},
                      CodecRow{"OutsideCodePage", QStringLiteral(u"\u4e2d"), QByteArray("\xe4\xb8\xad")},
                      // These code-page bytes would read as UTF-8 ("é"), so the text goes as UTF-8.
                      CodecRow{"LooksLikeUtf8", QStringLiteral(u"\u00c3\u00a9"), QByteArray("\xc3\x83\xc2\xa9")},
                      CodecRow{"UndefinedByte", QStringLiteral(u"\u0081"), QByteArray("\x81")}),
    RowName());

TEST(LegacyText, EveryByteDecodesAndEncodesBack) {
  QByteArray all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  // Starts as false so that the check below passes only if the encoder sets it.
  bool ok = false;
  // Decoding first and then encoding covers all 256 bytes, the undefined ones too. It uses the
  // plain code-page functions, since the choice of encoding made by encode8BitText plays no part
  // here.
  EXPECT_EQ(kivo::encodeWindows1252(kivo::decodeWindows1252(all), &ok), all);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(kivo::isValidUtf8(QByteArray("\xc0\xaf")));      // overlong "/"
  EXPECT_FALSE(kivo::isValidUtf8(QByteArray("\xed\xa0\x80")));  // surrogate
  // A four-byte sequence, for a character above U+FFFF, must be accepted; a check that stopped at
  // three bytes would take such text for the old encoding.
  EXPECT_TRUE(kivo::isValidUtf8(QByteArray("\xf0\x9f\x98\x80")));
}

}  // namespace

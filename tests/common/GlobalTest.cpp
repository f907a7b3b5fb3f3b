// INI helpers by name and by executable, JPEG settings and the comma-separated field reader.
#include "common/Global.h"

#include "SettingsEnv.h"
#include "common/IniFile.h"

#include <QBuffer>
#include <QDir>

namespace {

using kivo::test::RowName;
using kivo::test::SettingsEnv;

// Checks the settings helpers that sit above the INI class, then the field reader and the date and
// time conversions. The INI tests run in SettingsEnv, whose config() folder holds the files named
// without a path, and compare either the answer of a getter or the bytes a setter leaves. Tables
// of rows drive the repeated cases, and RowName turns the first field of a row into the test's
// name. The date and time formats belong to the whole process, so a test that sets them puts the
// defaults back before the next one runs.
struct ExeRow {
  const char *name;
  const char *exe;
  const char *section, *key;
  const char *file;                   // file read (a bare name: the config folder)
  const char *readSection, *readKey;  // what is read there
  const char *writeFile;              // file WriteExeIniString chooses
};
void PrintTo(const ExeRow &row, std::ostream *os) { *os << row.name; }

class ExeIni : public ::testing::TestWithParam<ExeRow> {};

TEST_P(ExeIni, ChoosesTheFileByTheExecutable) {
  const ExeRow &r = GetParam();
  QString section = QString::fromLatin1(r.section);
  QString key = QString::fromLatin1(r.key);
  // Section and key go in as variables because the call may rewrite them. For /opt/Rentals/kivo,
  // setup and PicturesDir come back as Pictures and PicsDir, while /opt/myrentals.exe with
  // IsJPGProgressive keeps both names.
  EXPECT_EQ(kivo::ExeIniFileForRead(QString::fromLatin1(r.exe), section, key), QString::fromLatin1(r.file));
  EXPECT_EQ(section, QString::fromLatin1(r.readSection));
  EXPECT_EQ(key, QString::fromLatin1(r.readKey));
  // The file to write is chosen apart from the file to read: both rentals rows read an INI file
  // beside the executable but write to kivo.ini.
  EXPECT_EQ(kivo::ExeIniFileName(QString::fromLatin1(r.exe)), QString::fromLatin1(r.writeFile));
}

INSTANTIATE_TEST_SUITE_P(
    Global, ExeIni,
    ::testing::Values(
        ExeRow{"Kivo", "/usr/bin/kivo", "Setup", "PicturesDir", "kivo.ini", "Setup", "PicturesDir", "kivo.ini"},
        ExeRow{"KivoUtil", "/usr/bin/kivoutil", "setup", "WPDir", "kivo.ini", "setup", "WPDir", "kivo.ini"},
        ExeRow{"Talvorex", "/opt/x/TALVOREX.EXE", "Setup", "WPDir", "talvkivo.ini", "Setup", "WPDir", "talvkivo.ini"},
        ExeRow{"TalvorexLinux", "/opt/x/talvorex", "Setup", "WPDir", "talvkivo.ini", "Setup", "WPDir", "talvkivo.ini"},
        ExeRow{"Pellix", "/opt/Pellix", "Setup", "WPDir", "pellix.ini", "Setup", "WPDir", "pellix.ini"},
        ExeRow{"RentalsPictures", "/opt/Rentals/kivo", "setup", "PicturesDir", "/opt/Rentals/kivo.ini", "Pictures",
               "PicsDir", "kivo.ini"},
        ExeRow{"RentalsOtherKey", "/opt/myrentals.exe", "setup", "IsJPGProgressive", "/opt/myrentals.ini", "setup",
               "IsJPGProgressive", "kivo.ini"}),
    RowName());

TEST_F(SettingsEnv, BareIniNamesResolveInTheConfigFolderWithoutRegardToCase) {
  ASSERT_TRUE(kivo::WriteIniString(QStringLiteral("RollingPictures.ini"), QStringLiteral("Show"),
                                   QStringLiteral("Delay"), QStringLiteral("5")));
  EXPECT_TRUE(QFile::exists(config() + QStringLiteral("RollingPictures.ini")));
  // File, section and key are all spelled differently from the write, so the name has to be
  // matched against the files in the folder even where the file system tells case apart.
  EXPECT_EQ(kivo::ReadIniString(QStringLiteral("rollingpictures.INI"), QStringLiteral("show"), QStringLiteral("delay"),
                                QString()),
            QStringLiteral("5"));
  // An existing file answers with its own spelling, not the caller's; otherwise a later write
  // would make a second file that differs only in case.
  EXPECT_EQ(kivo::ResolveIniFileName(QStringLiteral("ROLLINGPICTURES.ini")),
            config() + QStringLiteral("RollingPictures.ini"));
  // With no match in the folder, the name is kept as given and placed in the config folder.
  EXPECT_EQ(kivo::ResolveIniFileName(QStringLiteral("new.ini")), config() + QStringLiteral("new.ini"));
  // A full path bypasses the config folder, but its last part is still matched without regard to
  // case.
  const QString full = tmp.filePath(QStringLiteral("elsewhere/Own.ini"));
  ASSERT_TRUE(kivo::WriteIniString(full, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_EQ(kivo::ReadIniString(tmp.filePath(QStringLiteral("elsewhere/OWN.INI")), QStringLiteral("a"),
                                QStringLiteral("K"), QString()),
            QStringLiteral("v"));
}

struct QualityRow {
  const char *name;
  const char *stored;  // nullptr: no key
  int expected;
};
void PrintTo(const QualityRow &row, std::ostream *os) { *os << row.name; }

// SettingsEnv already is a test fixture, so the rows come in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class JpgQuality : public SettingsEnv, public ::testing::WithParamInterface<QualityRow> {};

TEST_P(JpgQuality, FallsBackToSixtyOnEmptyOrNonNumber) {
  if (GetParam().stored) {
    // The folder must exist before a file can be created in it. The Missing row skips this block
    // and stores nothing.
    QDir().mkpath(config());
    writeFile(config() + QStringLiteral("kivo.ini"), QByteArray("[Setup]\nJPGQuality=") + GetParam().stored + "\n");
  }
  EXPECT_EQ(kivo::GetJPGQuality(), GetParam().expected);
}

// A value counts only if the whole text is an integer: "7.5" gives 60, not 7.
INSTANTIATE_TEST_SUITE_P(Global, JpgQuality,
                         ::testing::Values(QualityRow{"Missing", nullptr, 60}, QualityRow{"Empty", "", 60},
                                           QualityRow{"Number", "85", 85}, QualityRow{"NotANumber", "high", 60},
                                           QualityRow{"Fraction", "7.5", 60}),
                         RowName());

TEST_F(SettingsEnv, SetJpgQualityStoresOnlyTenToHundred) {
  // 9 and 101 lie just outside the range and 10 and 100 just inside, so an error of one at either
  // end shows. A refused value must not even create the file.
  EXPECT_FALSE(kivo::SetJPGQuality(9));
  EXPECT_FALSE(kivo::SetJPGQuality(101));
  EXPECT_FALSE(QFile::exists(kivo::KivoIniFileName()));
  EXPECT_TRUE(kivo::SetJPGQuality(10));
  EXPECT_EQ(kivo::GetJPGQuality(), 10);
  EXPECT_TRUE(kivo::SetJPGQuality(100));
  // The 100 replaced the 10 stored before it; a second JPGQuality line would show here.
  EXPECT_EQ(readFile(kivo::KivoIniFileName()), QByteArray("[Setup]\nJPGQuality=100\n"));
}

TEST_F(SettingsEnv, JpgProgressiveIsTrueUnlessFalse) {
  EXPECT_TRUE(kivo::GetJPGProgressive());
  ASSERT_TRUE(kivo::SetJPGProgressive(false));
  // The bytes fix the spelling of a new file: this setter writes [setup] and FALSE in capitals.
  EXPECT_EQ(readFile(kivo::KivoIniFileName()), QByteArray("[setup]\nIsJPGProgressive=FALSE\n"));
  EXPECT_FALSE(kivo::GetJPGProgressive());
  writeFile(kivo::KivoIniFileName(), "[SETUP]\nIsJPGProgressive=false\n");
  EXPECT_FALSE(kivo::GetJPGProgressive());
  // Only the word FALSE, in either case, switches it off. Any other text, "no" included, counts as
  // true.
  writeFile(kivo::KivoIniFileName(), "[SETUP]\nIsJPGProgressive=no\n");
  EXPECT_TRUE(kivo::GetJPGProgressive());
  ASSERT_TRUE(kivo::SetJPGProgressive(true));
  EXPECT_EQ(kivo::kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("IsJPGProgressive")),
            QStringLiteral("TRUE"));
}

TEST(ReadCsvField, SplitsAtCommasAndLineEndsAndDropsQuotes) {
  // Either character of a line end closes a field by itself: CR ends "d" and LF then ends an empty
  // field. The comma after the next LF likewise ends an empty one before "last". Quotes vanish
  // even inside a word, and \xe9 is read as the single character U+00E9.
  QByteArray data("a,\"b c\",d\r\nx\"y\"z,\xe9t\xe9\n,last");
  QBuffer buf(&data);
  ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
  QStringList fields;
  // The loop ends because each call takes at least the separator from the buffer, even for an
  // empty field.
  while (!buf.atEnd())
    fields << kivo::ReadCsvField(buf);
  EXPECT_EQ(fields,
            (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d"), QString(),
                         QStringLiteral("xyz"), QStringLiteral(u"\u00e9t\u00e9"), QString(), QStringLiteral("last")}));
  EXPECT_EQ(kivo::ReadCsvField(buf), QString());  // at the end: an empty field, no failure
}

TEST(ReadCsvField, KeepsBlanksAndTakesQuotesAsNoProtection) {
  // The comma inside the quotes still separates, which gives " a" and " b ". Dropping the quotes
  // does not trim the blanks around them.
  QByteArray data(" \"a, b\" ,x\n");
  QBuffer buf(&data);
  ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
  EXPECT_EQ(kivo::ReadCsvField(buf), QStringLiteral(" a"));
  EXPECT_EQ(kivo::ReadCsvField(buf), QStringLiteral(" b "));
  EXPECT_EQ(kivo::ReadCsvField(buf), QStringLiteral("x"));
  EXPECT_TRUE(buf.atEnd());
}

// ---- The process's date formats

struct DateRow {
  const char *name;
  const char *text;
  QDate expected;  // invalid: no date
};
void PrintTo(const DateRow &row, std::ostream *os) { *os << row.name; }

class StrToDateTest : public ::testing::TestWithParam<DateRow> {
protected:
  // StrToDate reads by the process's current format settings, so day-month-year has to be set
  // before each row.
  void SetUp() override { kivo::UseMainMenuFormats(); }
  void TearDown() override { kivo::SetFormatSettings(kivo::TFormatSettings{}); }
};

TEST_P(StrToDateTest, ReadsDayMonthYearWithTheCenturyWindow) {
  // The second argument stands in for today, so the two-digit years do not depend on the day the
  // test runs. With 2026 the window covers 1996 to 2095: 96 becomes 1996 and 95 becomes 2095.
  EXPECT_EQ(kivo::StrToDate(QString::fromLatin1(GetParam().text), QDate(2026, 6, 1)), GetParam().expected);
}

// The invalid rows show that nothing is reinterpreted: 03/31/2024 is not turned round to month
// first, and 31/02/2024 does not roll over into March.
INSTANTIATE_TEST_SUITE_P(Texts, StrToDateTest,
                         ::testing::Values(DateRow{"FullDate", "07/03/2024", QDate(2024, 3, 7)},
                                           DateRow{"OneDigitDayAndMonth", "7/3/2024", QDate(2024, 3, 7)},
                                           DateRow{"SurroundingBlanks", " 07/03/2024 ", QDate(2024, 3, 7)},
                                           DateRow{"TwoDigitYearAtWindowStart", "01/01/96", QDate(1996, 1, 1)},
                                           DateRow{"TwoDigitYearBeforeWindow", "01/01/95", QDate(2095, 1, 1)},
                                           DateRow{"TwoDigitYearThisCentury", "01/01/26", QDate(2026, 1, 1)},
                                           DateRow{"NoSuchDay", "31/02/2024", QDate()},
                                           DateRow{"MonthFirst", "03/31/2024", QDate()},
                                           DateRow{"IsoOrder", "2024-03-07", QDate()},
                                           DateRow{"Words", "last tuesday", QDate()}, DateRow{"Empty", "", QDate()}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(StrToTimeTest, ReadsTwelveAndTwentyFourHourTimes) {
  // Twelve is the odd hour: 12:05am is 00:05, where adding nothing would give 12:05. An invalid
  // QTime marks text that is no time.
  const std::pair<const char *, QTime> rows[] = {{"2:30pm", QTime(14, 30)},
                                                 {"2:30 PM", QTime(14, 30)},
                                                 {"12:05am", QTime(0, 5)},
                                                 {"2pm", QTime(14, 0)},
                                                 {"14:45", QTime(14, 45)},
                                                 {"9:05:30", QTime(9, 5, 30)},
                                                 {" 10:15 am ", QTime(10, 15)},
                                                 {"2:30:15 pm", QTime(14, 30, 15)},
                                                 {"25:00", QTime()},
                                                 {"2:61pm", QTime()},
                                                 {"noon", QTime()},
                                                 {"", QTime()}};
  // Parsing comes before the menu formats are set, so both clock styles must be understood without
  // them.
  for (const auto &[text, time] : rows)
    EXPECT_EQ(kivo::StrToTime(QString::fromLatin1(text)), time) << text;
  kivo::UseMainMenuFormats();
  // Writing does depend on the formats: 14:30 comes out in twelve-hour form without a blank before
  // pm.
  EXPECT_EQ(kivo::TimeToStr(QTime(14, 30)), QStringLiteral("2:30pm"));
  kivo::SetFormatSettings(kivo::TFormatSettings{});
}

TEST(FormatSettingsTest, MainMenuFormatsWriteDayMonthYear) {
  kivo::UseMainMenuFormats();
  EXPECT_EQ(kivo::DateToStr(QDate(2024, 3, 7)), QStringLiteral("07/03/2024"));
  EXPECT_EQ(kivo::FormatSettings().DateSeparator, QLatin1Char('/'));
  // Without this reset the menu formats would stay in force for the tests that follow.
  kivo::SetFormatSettings(kivo::TFormatSettings{});
}

}  // namespace

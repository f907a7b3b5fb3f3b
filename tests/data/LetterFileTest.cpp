// Letter names stored relative to the letters folder and found again in any case, with "\" or "/".
#include "data/contacts/LetterFile.h"

#include "TempSettings.h"

#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kivo;

namespace LetterFileTest {

// One row per call of StoredLetterName. The name field becomes the end of the test's name, so it
// has to be unique within the suite and hold only letters, digits and underscores.
struct StoreCase {
  const char *name;
  const char *folder;  // "{root}" stands for the data root
  // Expanded in the same way as folder, and so is expected, so a row may use "{root}" in any of
  // the three.
  const char *chosen;
  // With false the full name is kept even for a letter that lies under the folder.
  bool relative;
  const char *expected;
};

class StoredName : public ::testing::TestWithParam<StoreCase> {
protected:
  // The rows are built before any fixture exists, so the root can only be filled in while a test
  // runs. No separator is added: "{root}letters" needs a root that ends in a slash.
  QString expand(const char *text) const {
    return QString::fromUtf8(text).replace(QStringLiteral("{root}"), settings.root());
  }
  test::TempSettings settings;
};

TEST_P(StoredName, KeepsTheNameBelowTheLettersFolder) {
  const StoreCase &c = GetParam();
  // Gives the row with folder "C:\Letters\" and a letter under "{root}letters" a real folder to
  // meet, spelled in another case.
  ASSERT_TRUE(QDir().mkpath(settings.root() + QStringLiteral("letters")));
  EXPECT_EQ(StoredLetterName(expand(c.chosen), c.relative, expand(c.folder)), expand(c.expected));
}

// The folder has to match up to a separator. "/srv/Letters" is also the start of
// "/srv/LettersOld/Thanks.rtf", and cutting on the bare text would store "Old/Thanks.rtf"; that
// row expects the full name back.
INSTANTIATE_TEST_SUITE_P(
    Letters, StoredName,
    ::testing::Values(
        StoreCase{"UnderTheFolder", "/srv/Letters/", "/srv/Letters/Contacts/Thanks.rtf", true, "Contacts/Thanks.rtf"},
        StoreCase{"FolderInAnotherCase", "/srv/Letters/", "/SRV/letters/Contacts/Thanks.rtf", true,
                  "Contacts/Thanks.rtf"},
        StoreCase{"FolderWithoutTrailingSlash", "/srv/Letters", "/srv/letters/Thanks.rtf", true, "Thanks.rtf"},
        StoreCase{"FullNameWhenNotRelative", "/srv/Letters/", "/srv/Letters/Contacts/Thanks.rtf", false,
                  "/srv/Letters/Contacts/Thanks.rtf"},
        StoreCase{"OutsideTheFolderStaysFull", "/srv/Letters/", "/srv/LettersOld/Thanks.rtf", true,
                  "/srv/LettersOld/Thanks.rtf"},
        StoreCase{"WindowsNamesBothSides", "C:\\Letters\\", "c:\\letters\\Contacts\\Thanks.rtf", true,
                  "Contacts/Thanks.rtf"},
        StoreCase{"WindowsFolderMappedUnderTheRoot", "C:\\Letters\\", "{root}letters/Contacts/Thanks.rtf", true,
                  "Contacts/Thanks.rtf"},
        StoreCase{"NoFolderSet", "", "/srv/Letters/Thanks.rtf", true, "/srv/Letters/Thanks.rtf"},
        StoreCase{"TheFolderItselfIsNoLetter", "/srv/Letters/", "/srv/Letters/", true, "/srv/Letters/"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(StoredNameSettings, UsesTheLettersFolderOfTheSettings) {
  test::TempSettings settings;
  // Has to be written before the call below, which passes no folder and so depends on this
  // setting. The drive name stands for "Letters" under the data root.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("WPDir"), QStringLiteral("c:\\Letters\\"));
  ASSERT_TRUE(QDir().mkpath(settings.root() + QStringLiteral("Letters")));
  EXPECT_EQ(StoredLetterName(settings.root() + QStringLiteral("LETTERS/Vendors/Appraisal.rtf"), true),
            QStringLiteral("Vendors/Appraisal.rtf"));
}

// ---- Finding stored names

struct ResolveCase {
  const char *name;
  const char *stored;    // "{root}" stands for the data root
  const char *expected;  // below the data root; "" for nothing found
};

class ResolvedName : public ::testing::TestWithParam<ResolveCase> {
protected:
  // A fatal failure in here keeps the test body from running, so no row is judged against a
  // half-built folder.
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(settings.root() + QStringLiteral("Letters/Contacts")));
    QFile file(settings.root() + QStringLiteral("Letters/Contacts/Thanks.rtf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 Thanks}");
    file.close();
    // A real file one level above the letters folder. The rows with ".." point at it, so their
    // empty result comes from the folder's limit and not from a missing file.
    QFile outside(settings.root() + QStringLiteral("secret.rtf"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  }
  test::TempSettings settings;
};

TEST_P(ResolvedName, FindsTheFileInAnyCaseWithEitherSeparator) {
  const ResolveCase &c = GetParam();
  const QString stored = QString::fromUtf8(c.stored).replace(QStringLiteral("{root}"), settings.root());
  // An empty expectation must stay an empty string; adding the root to it would expect the root
  // folder itself.
  const QString expected = *c.expected ? settings.root() + QString::fromUtf8(c.expected) : QString();
  // The folder is passed as "letters/" but was made as "Letters", so every row that finds the file
  // also checks that the result carries the spelling on disk.
  EXPECT_EQ(ResolveLetterFile(stored, settings.root() + QStringLiteral("letters/")), expected);
}

// "Contacts/../../secret.rtf" goes into Contacts, back to Letters and then up to the root, so
// looking only at how a name begins would miss it. "Contacts" does exist, but as a folder, and
// gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Letters, ResolvedName,
    ::testing::Values(ResolveCase{"OlderDataWithBackslash", "Contacts\\Thanks.rtf", "Letters/Contacts/Thanks.rtf"},
                      ResolveCase{"Slash", "Contacts/Thanks.rtf", "Letters/Contacts/Thanks.rtf"},
                      ResolveCase{"AnyCase", "CONTACTS\\thanks.RTF", "Letters/Contacts/Thanks.rtf"},
                      ResolveCase{"BlanksAround", "  Contacts/Thanks.rtf ", "Letters/Contacts/Thanks.rtf"},
                      ResolveCase{"FullNameInAnotherCase", "{root}LETTERS/contacts/Thanks.rtf",
                                  "Letters/Contacts/Thanks.rtf"},
                      ResolveCase{"DriveName", "C:\\letters\\Contacts\\THANKS.rtf", "Letters/Contacts/Thanks.rtf"},
                      ResolveCase{"Missing", "Contacts\\Gone.rtf", ""},
                      ResolveCase{"AFolderIsNoLetter", "Contacts", ""}, ResolveCase{"Empty", "  ", ""},
                      ResolveCase{"NoWayOutOfTheFolder", "..\\secret.rtf", ""},
                      ResolveCase{"NoWayOutFurtherDown", "Contacts/../../secret.rtf", ""}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ResolvedNameSettings, RelativeNamesNeedALettersFolder) {
  test::TempSettings settings;
  EXPECT_TRUE(IsRelativeLetterName(QStringLiteral("Contacts\\Thanks.rtf")));
  // A drive name counts as full, just as a leading slash does below, on whatever platform the test
  // runs.
  EXPECT_FALSE(IsRelativeLetterName(QStringLiteral("c:\\Letters\\Thanks.rtf")));
  EXPECT_FALSE(IsRelativeLetterName(QStringLiteral("/srv/Thanks.rtf")));
  // Without a folder there is nothing to put the relative name under, so the result is empty.
  EXPECT_EQ(ResolveLetterFile(QStringLiteral("Contacts\\Thanks.rtf"), QString()), QString());
}

}  // namespace LetterFileTest

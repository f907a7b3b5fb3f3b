// The hub's shared state without widgets: reader mode, the transfer folder, the roll table and the
// dispatch table.
#include "TempSettings.h"

#include "transfer/ReadInContext.h"

#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// The arguments leave out the program itself; the test puts it in front.
struct ModeCase {
  const char *name;
  QString program;
  QStringList arguments;
  bool readerMode;
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

class ReaderModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ReaderModeTest, DecidesFromTheProgramAndItsArguments) {
  const ModeCase &c = GetParam();
  // Declared before the context, so the settings are still there when the context is destroyed.
  test::TempSettings settings;
  // The list starts with the program, as QCoreApplication::arguments() gives it, so that entry
  // must not be taken for an option.
  ReadInContext context(c.program, QStringList{c.program} + c.arguments);
  EXPECT_EQ(context.ReaderMode(), c.readerMode);
  // Reader mode reads "Olddat" under the data root; otherwise the removable-media folder, so that
  // a transfer disk can be read by itself.
  const QString expected = c.readerMode ? DataRootFolder() + QStringLiteral("Olddat") : RemovableMediaFolder();
  // cleanPath removes a trailing slash and doubled ones, so this compares the folders and not
  // their spelling. The next line then requires the form without the slash, since callers append
  // "/" and a file name.
  EXPECT_EQ(context.TrnDir() + QLatin1Char('/'), QDir::cleanPath(expected) + QLatin1Char('/'));
  EXPECT_FALSE(context.TrnDir().endsWith(QLatin1Char('/')));
  EXPECT_EQ(context.TrnDirIsRemovableMedia(), !c.readerMode);
}

// The program's own name decides, in any case and with or without an extension. A folder called
// "readkivo-tools" does not count, and the argument must match as a whole: "--readers" is not
// "--reader".
INSTANTIATE_TEST_SUITE_P(Transfer, ReaderModeTest,
                         testing::Values(ModeCase{"Kivo", "/opt/kivo/bin/kivo", {}, false},
                                         ModeCase{"ReaderArgument", "/opt/kivo/bin/kivo", {"--reader"}, true},
                                         ModeCase{"ReadKivo", "/opt/kivo/bin/readkivo", {}, true},
                                         ModeCase{"ReadKivoAnyCase", "/opt/kivo/bin/ReadKivo", {}, true},
                                         ModeCase{"OldProgramName", "C:/Vendra/READKIVO.EXE", {}, true},
                                         ModeCase{"ReaderOnlyAsAnArgument", "/opt/kivo/bin/kivo", {"--readers"}, false},
                                         ModeCase{"ANameHoldingIt", "/opt/readkivo-tools/kivo", {}, false}));

TEST(ReadInContext, TransferFilesAreFoundWithoutRegardToCase) {
  test::TempSettings settings;
  ReadInContext context(QStringLiteral("kivo"), {});
  // The folder may not exist yet, and the file below could not be created without it.
  QDir().mkpath(context.TrnDir());
  QFile f(context.TrnDir() + QStringLiteral("/KIVOVD.TRN"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Asked for in lower case, the path comes back as the file is spelled on disk, so it can be
  // opened on a case-sensitive file system. A file that is not there gives an empty string.
  EXPECT_EQ(context.TransferFile(QStringLiteral("kivovd.trn")), context.TrnDir() + QStringLiteral("/KIVOVD.TRN"));
  EXPECT_EQ(context.TransferFile(QStringLiteral("SaleHist.txt")), QString());
}

TEST(ReadInContext, RollsOutsideTheTableHaveNoSuburb) {
  test::TempSettings settings;
  ReadInContext context(QStringLiteral("kivo"), {});
  // The table takes rolls 1 to 40000. Setting 0 or 40001 is ignored without an error and must not
  // disturb the entries at either end; roll 2 is inside the range but was never set, and reads as
  // empty too.
  context.SetRollSuburb(1, QStringLiteral("REMUERA"));
  context.SetRollSuburb(40000, QStringLiteral("EPSOM"));
  context.SetRollSuburb(40001, QStringLiteral("NOWHERE"));
  context.SetRollSuburb(0, QStringLiteral("NOWHERE"));
  EXPECT_EQ(context.RollSuburb(1), QStringLiteral("REMUERA"));
  EXPECT_EQ(context.RollSuburb(40000), QStringLiteral("EPSOM"));
  EXPECT_EQ(context.RollSuburb(2), QString());
  for (int roll : {0, -1, 40001})
    EXPECT_EQ(context.RollSuburb(roll), QString()) << roll;
}

TEST(ReadInContext, ARegisteredReaderRunsWithItsFile) {
  test::TempSettings settings;
  ReadInContext context(QStringLiteral("kivo"), {});
  const ReadInDispatch *listings = FindReadInDispatch(QStringLiteral("miKivoraListings"));
  // A null result means an unknown command; the test stops here because the entry is dereferenced
  // below.
  ASSERT_NE(listings, nullptr);
  // An entry in the dispatch table is not enough: until a reader is set under its name, the
  // command counts as unavailable and run returns false.
  EXPECT_FALSE(context.available(*listings));
  EXPECT_FALSE(context.run(listings->reader, QString()));
  QString got;
  // The reader stores the path it is given in got, which shows that run hands the file on
  // unchanged.
  context.setReader(listings->reader, [&](const QString &file) {
    got = file;
    return true;
  });
  EXPECT_TRUE(context.available(*listings));
  EXPECT_TRUE(context.run(listings->reader, QStringLiteral("/media/kivovd.trn")));
  EXPECT_EQ(got, QStringLiteral("/media/kivovd.trn"));
}

TEST(ReadInDispatchTable, EveryCommandOnceWithAReader) {
  QSet<QString> commands;
  for (const ReadInDispatch &d : ReadInDispatchTable()) {
    // Tested before the insert, because a set would take a repeated command without a sign.
    EXPECT_FALSE(commands.contains(d.command)) << d.command.toStdString();
    commands.insert(d.command);
    EXPECT_FALSE(d.caption.isEmpty());
    EXPECT_FALSE(d.reader.isEmpty()) << d.command.toStdString();
    if (!d.filter.isEmpty()) {
      // Each pair has one bar inside it and one before the next pair, so n pairs have 2n - 1 bars,
      // an odd number: "Text|*.txt" has one, two pairs have three.
      EXPECT_EQ(d.filter.count(QLatin1Char('|')) % 2, 1)
          << "pairs of description and patterns: " << d.command.toStdString();
    }
  }
  // Eight buttons and twenty-five menu entries.
  EXPECT_EQ(commands.size(), 33);
  EXPECT_TRUE(FindReadInDispatch(QStringLiteral("ReadREINZ"))->hiddenInReaderMode);
  EXPECT_EQ(FindReadInDispatch(QStringLiteral("nothing")), nullptr);
}

TEST(ReadInDispatchTable, FiltersBecomeQtFilters) {
  // Semicolons between patterns become spaces, and each further pair is joined on with ";;".
  EXPECT_EQ(QtFileFilter(QStringLiteral("Text|*.txt;*.csv")), QStringLiteral("Text (*.txt *.csv)"));
  EXPECT_EQ(QtFileFilter(QStringLiteral("Excel Files|*.xls|All Files|*.*")),
            QStringLiteral("Excel Files (*.xls);;All Files (*.*)"));
  // In a caption "&&" stands for one visible ampersand, as a single one marks the shortcut key;
  // the hint is plain text and shows just one.
  EXPECT_EQ(NotAvailableYetHint(QStringLiteral("RPNZ (Names && Street)")),
            QStringLiteral("RPNZ (Names & Street) is not available in this version yet."));
}

}  // namespace

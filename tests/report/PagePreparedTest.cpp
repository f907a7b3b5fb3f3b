// The engine hands each page over as it is finished, so a preview can show it while the rest
// prepares; a report prepared twice hands its pages over again.
#include "ReportBuilders.h"

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace PagePreparedTest_ {

// `lines` loop lines of 10 mm each on A4: 27 fit a page between the default margins.
ReportDefinition loopReport(int lines, const QString &expression) {
  ReportDefinition def;
  Band loop = makeBand(BandKind::Loop, QStringLiteral("Lines"), 100,
                       {makeControl(ControlKind::Expression, QStringLiteral("N"), expression, 0, 1500, 60)});
  loop.loopCount = lines;
  def.bands = {loop};
  return def;
}

QString firstText(const PreparedPage &page) {
  for (const PageElement &e : page.elements) {
    if (const auto *run = std::get_if<TextRun>(&e)) {
      return run->text;
    }
  }
  return {};
}

}  // namespace PagePreparedTest_

using namespace PagePreparedTest_;

TEST(PagePrepared, EachPageIsHandedOverInOrderWithItsContent) {
  QList<int> indices;
  QStringList firsts;
  PrepareOptions options;
  options.pagePrepared = [&](int index, const PreparedPage &page) {
    indices << index;
    firsts << firstText(page);
  };
  const PrepareResult result = prepareReport(loopReport(60, QStringLiteral("'line ' & LINE")), {}, options);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  ASSERT_EQ(result.report.pages.size(), 3);
  EXPECT_EQ(indices, (QList<int>{0, 1, 2}));
  EXPECT_EQ(firsts, (QStringList{firstText(result.report.pages[0]), firstText(result.report.pages[1]),
                                 firstText(result.report.pages[2])}));
  EXPECT_EQ(firsts.first(), QStringLiteral("line 1"));
  EXPECT_NE(firsts[1], firsts[0]);
}

TEST(PagePrepared, AReportPreparedTwiceHandsItsPagesOverAgainFromTheFirst) {
  QList<int> indices;
  PrepareOptions options;
  options.pagePrepared = [&](int index, const PreparedPage &) { indices << index; };
  const PrepareResult result = prepareReport(loopReport(30, QStringLiteral("'of ' & PAGES")), {}, options);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  ASSERT_EQ(result.report.pages.size(), 2);
  EXPECT_EQ(indices, (QList<int>{0, 1, 0, 1}));
  EXPECT_EQ(firstText(result.report.pages[0]), QStringLiteral("of 2"));
}

TEST(PagePrepared, EachPageLeavingTheWindowIsHandedOverAgainAsStoredOnDisk) {
  QStringList handed;
  QList<int> stored;
  QStringList storedFirsts;
  bool allSpilled = true;
  PrepareOptions options;
  options.pagesInMemory = 2;
  options.pagePrepared = [&](int, const PreparedPage &page) { handed << firstText(page); };
  options.pageSpilled = [&](int index, const PreparedPage &page) {
    stored << index;
    allSpilled = allSpilled && page.spilled && page.elements.isEmpty();
    // Read back, the page is the one handed over before.
    storedFirsts << firstText(loadedPage(page));
    // A page leaves the window only once the two after it are finished.
    EXPECT_EQ(handed.size(), index + 3);
  };
  const PrepareResult result = prepareReport(loopReport(135, QStringLiteral("'line ' & LINE")), {}, options);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  ASSERT_EQ(result.report.pages.size(), 5);
  EXPECT_EQ(stored, (QList<int>{0, 1, 2}));
  EXPECT_TRUE(allSpilled);
  EXPECT_EQ(storedFirsts, handed.mid(0, 3));
  EXPECT_EQ(storedFirsts[2], firstText(loadedPage(result.report.pages[2])));
}

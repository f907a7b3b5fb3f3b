// Listing Enquiry as a user sees it: every control whole inside the window at its own size and on
// a 1,280 x 800 screen, the large photo at its own shape, and pages that move nothing around.
#include "ListingEnquiryFixture.h"

#include "ControlsInSight.h"
#include "imaging/IProcessing.h"
#include "ui/DBPic.h"

#include <QImage>

namespace kivo::test {
namespace ListingEnquiryLayoutTest {

class ListingEnquiryLayout : public ListingEnquiryTest {};

QString named(const QStringList &names) { return names.join(QStringLiteral(", ")); }

TEST_F(ListingEnquiryLayout, EveryControlInSightAtItsOwnSizeAndOnASmallScreen) {
  TListingEnquiry &f = form();
  f.show();
  settleLayouts();
  QStringList out = ControlsOutOfSight(&f);
  EXPECT_TRUE(out.isEmpty()) << f.width() << "x" << f.height() << ": " << named(out).toStdString();

  const QSize small = smallScreenWindowSize();
  EXPECT_LE(f.minimumSizeHint().width(), small.width());
  EXPECT_LE(f.minimumSizeHint().height(), small.height());
  f.resize(small);
  settleLayouts();
  ASSERT_EQ(f.size(), small);
  out = ControlsOutOfSight(&f);
  EXPECT_TRUE(out.isEmpty()) << "1280 wide: " << named(out).toStdString();
  // The action buttons are not in a strip that hides the later ones.
  for (const char *name : {"tbFindBuyers", "tbEmail", "tbPrintLetters", "bbAlterations"})
    EXPECT_TRUE(button(name)->isVisibleTo(&f)) << name;
}

TEST_F(ListingEnquiryLayout, LargePhotoKeepsItsShape) {
  QImage photo(1200, 800, QImage::Format_RGB32);
  photo.fill(qRgb(200, 0, 0));
  SavePicture(photo, pictures.filePath(QStringLiteral("L00102.jpg")), JpegOptions{90, false});
  TListingEnquiry &f = form();
  f.show();
  f.resize(smallScreenWindowSize());
  settleLayouts();
  ASSERT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00102"));
  auto *large = widget<TDBPic>("DBPic1");
  EXPECT_TRUE(large->MaintainAspect());
  EXPECT_NEAR(double(large->height()) / large->width(), 0.75, 0.02) << large->width() << "x" << large->height();
  // The photo's red covers a 3:2 area of the control.
  const QImage shot = large->grab().toImage();
  int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qRed(shot.pixel(x, y)) > 150 && qGreen(shot.pixel(x, y)) < 80) {
        left = qMin(left, x);
        right = qMax(right, x);
        top = qMin(top, y);
        bottom = qMax(bottom, y);
      }
  ASSERT_GE(right, 0) << "no photo drawn";
  EXPECT_NEAR(double(right - left + 1) / (bottom - top + 1), 1.5, 0.05);
}

TEST_F(ListingEnquiryLayout, ChangingPagesMovesNothingAround) {
  TListingEnquiry &f = form();
  f.show();
  f.resize(smallScreenWindowSize());
  settleLayouts();
  // The test screen (800 wide) is narrower than the window: as the pages first lay out, the window
  // can come down to its minimum width, once. Every page shown once, nothing may move any more.
  for (int i = 0; i < pages()->count(); ++i) {
    pages()->setCurrentIndex(i);
    settleLayouts();
  }
  pages()->setCurrentIndex(0);
  settleLayouts();
  const QSize size = f.size();
  const auto placeOf = [&](const char *name) {
    QWidget *w = widget(name);
    return QRect(w->mapTo(&f, QPoint(0, 0)), w->size());
  };
  const QRect header = placeOf("pnlHeader"), pagesAt = placeOf("PageControl1"), photo = placeOf("DBPic1");
  for (int i = 0; i < pages()->count(); ++i) {
    if (!pages()->isTabVisible(i))
      continue;
    pages()->setCurrentIndex(i);
    settleLayouts();
    const std::string page = pages()->tabText(i).toStdString();
    EXPECT_EQ(f.size(), size) << page;
    EXPECT_EQ(placeOf("pnlHeader"), header) << page;
    EXPECT_EQ(placeOf("PageControl1"), pagesAt) << page;
    EXPECT_EQ(placeOf("DBPic1"), photo) << page;
  }
}

}  // namespace ListingEnquiryLayoutTest
}  // namespace kivo::test

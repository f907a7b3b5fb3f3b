// The contract form model and its drawing: objects by name, check groups, the refresh per named
// object, the options text; marks, hidden "NO" objects, the scan and overflow marks by pixels.
#include "ContractTemplates.h"

#include "contractform/ContractRender.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

TEST(ContractFormModel, ObjectsAreFoundByNameWithoutRegardToCaseOnEveryPage) {
  TWPForm form = agreementTemplate();
  // Added before the search, because FindObjects hands back pointers to elements of the page lists
  // and a later append could move them. The lower-case name on page 3 is the second match; the
  // object on page 2 comes first, as results follow the page order.
  form.pages[2].objects << textAt(QStringLiteral("vendorname"), 10, 10);
  const QList<TWPFObject *> found = form.FindObjects(QStringLiteral("VENDORNAME"));
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0], &form.pages[1].objects[0]);
  // The text is set under a third spelling and read back from the object on page 3, so SetTextOf
  // has to go past the first match. It returns false when no object has the name.
  EXPECT_TRUE(form.SetTextOf(QStringLiteral("VendorName"), QStringLiteral("J Smith")));
  EXPECT_EQ(form.pages[2].objects.last().text, QStringLiteral("J Smith"));
  EXPECT_FALSE(form.SetTextOf(QStringLiteral("Nobody"), QStringLiteral("x")));
  EXPECT_FALSE(form.HasObject(QString()));
}

TEST(ContractFormModel, CheckingOneOfAGroupUnchecksTheRestOnly) {
  TWPForm form;
  TWPFPage page;
  page.objects << markAt(QStringLiteral("Tenure.FH"), 10, 10, QStringLiteral("tenure"))
               << markAt(QStringLiteral("Tenure.LH"), 10, 20, QStringLiteral("tenure"))
               << markAt(QStringLiteral("Chattel.DW"), 10, 30) << markAt(QStringLiteral("Chattel.RH"), 10, 40);
  // The same page goes in twice, but as separate values: p and q are independent lists with equal
  // names and groups. Checking q[1] ("Tenure.LH") can clear p[0] ("Tenure.FH") only through the
  // group they share.
  form.pages << page << page;
  auto &p = form.pages[0].objects;
  auto &q = form.pages[1].objects;
  form.SetChecked(p[0], true);
  form.SetChecked(p[2], true);
  // Both chattel marks were made without a group. Two empty groups must not count as the same
  // group, or this call would clear p[2].
  form.SetChecked(p[3], true);
  EXPECT_TRUE(p[0].checked);
  form.SetChecked(q[1], true);  // the group spans the pages
  EXPECT_FALSE(p[0].checked);
  EXPECT_TRUE(q[1].checked);
  EXPECT_TRUE(p[2].checked && p[3].checked) << "ungrouped marks never uncheck each other";
  // A group may end up with no mark checked: clearing q[1] does not bring back p[0], which q[1]
  // had cleared.
  form.SetChecked(q[1], false);
  EXPECT_FALSE(q[1].checked);
  EXPECT_FALSE(p[0].checked) << "unchecking checks nothing else";
}

TEST(ContractFormModel, RefreshRunsOncePerNamedObjectInLayoutOrder) {
  TWPForm form = agreementTemplate();
  // ObjectCount() counts this unnamed line but no refresh is run for it, hence the minus one
  // below. The equality also needs a name on every other object of the template.
  form.pages[0].objects << contractObject(QString(), TWPFObjectKind::Line, QRectF(0, 0, 10, 0));
  QStringList seen;
  form.OnRefreshData = [&seen](TWPForm &, TWPFObject &o) { seen << o.dataName; };
  form.RefreshAllData();
  EXPECT_EQ(seen.size(), form.ObjectCount() - 1);
  EXPECT_EQ(seen.first(), QStringLiteral("VendorSolFirm"));
  EXPECT_EQ(seen.last(), QStringLiteral("Clauses"));
}

TEST(ContractFormModel, OptionsAreNameValueLines) {
  TWPForm form = agreementTemplate();
  EXPECT_EQ(form.OptionValue(QStringLiteral("settingsfile")), QStringLiteral("Auction.INI"));
  EXPECT_EQ(form.OptionValue(QStringLiteral("Institute")), QStringLiteral("Fifth edition"));
  // QString treats null and empty as equal, so this result does not tell a missing option from one
  // with an empty value.
  EXPECT_EQ(form.OptionValue(QStringLiteral("Missing")), QString());
}

// Dark pixels (any channel under 100) inside a rectangle in millimetres.
int darkPixels(const QImage &image, const QRectF &mm, double dpi) {
  const double dpm = dpi / 25.4;
  // toAlignedRect rounds outwards, so pixels only partly inside count too: 5 mm at 150 dpi is 29.5
  // pixels, and the box starts at 29.
  const QRect box = QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm).toAlignedRect();
  int dark = 0;
  // Clamped to the image, so an area reaching off the page counts only the part that exists.
  for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
    for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
      const QRgb c = image.pixel(x, y);
      // All three channels must be under 100: black text counts, a strong red such as (192, 0, 0)
      // does not.
      if (qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100)
        ++dark;
    }
  return dark;
}

TEST(ContractRender, MarksNeverPrintedObjectsAndTheScanByPixels) {
  TWPForm form = agreementTemplate();
  TWPFPage &page = form.pages[1];
  // Positions 4, 9 and 10 rest on the object order of page 2 in agreementTemplate(); an object
  // inserted before them changes what is tested.
  page.objects[9].checked = true;  // Chattel.DW
  // Gives the "NO" object ink to find on the screen; if it were empty, finding none on the printed
  // page would prove nothing.
  page.objects[4].text = QStringLiteral("XXXXXXXX");
  const double dpi = 150;
  const QImage printed = RenderContractPageImage(page, dpi, ContractRenderOptions::forPrinting());
  const QImage screen = RenderContractPageImage(page, dpi, ContractRenderOptions());
  const QRectF checkedMark = page.objects[9].rect, uncheckedMark = page.objects[10].rect;
  // The cross of a checked mark covers its diagonals; an unchecked mark leaves its box white.
  EXPECT_GT(darkPixels(printed, checkedMark, dpi), 60);
  EXPECT_EQ(darkPixels(printed, uncheckedMark, dpi), 0);
  // The corners of the checked box are inked, its middle edges are not: a cross, not a box.
  EXPECT_GT(darkPixels(printed, QRectF(checkedMark.topLeft(), QSizeF(1.5, 1.5)), dpi), 0);
  EXPECT_EQ(darkPixels(printed, QRectF(checkedMark.left() + 5, checkedMark.top(), 2, 0.6), dpi), 0);
  // "NO" objects show on the screen and never print.
  EXPECT_EQ(darkPixels(printed, page.objects[4].rect, dpi), 0);
  EXPECT_GT(darkPixels(screen, page.objects[4].rect, dpi), 20);
  // The scan shows on the screen only: the printed page is white outside the objects.
  const QRectF margin(5, 280, 150, 10);
  EXPECT_EQ(darkPixels(printed, margin, dpi), 0);
  EXPECT_NE(screen.pixel(int(5 * dpi / 25.4), int(5 * dpi / 25.4)), qRgb(255, 255, 255));
  EXPECT_EQ(printed.pixel(int(5 * dpi / 25.4), int(5 * dpi / 25.4)), qRgb(255, 255, 255));
  // The page is drawn at its true size.
  EXPECT_EQ(printed.width(), qRound(210 * dpi / 25.4));
}

TEST(ContractRender, OverflowingTextIsMarkedOnTheScreenOnly) {
  TWPFPage page;
  TWPFObject fits = textAt(QStringLiteral("A"), 20, 20, 80, 6);
  fits.text = QStringLiteral("12 Kowhai Road");
  TWPFObject tooLong = textAt(QStringLiteral("B"), 20, 40, 30, 6);
  tooLong.text = QStringLiteral("221 Rimu Valley Road, Ohariu, Wellington, New Zealand");
  // The same text fails in two ways: wrapped, it needs more lines than 6 mm of height can hold;
  // unwrapped, its single line is wider than 30 mm. Moving the copy to y = 60 keeps the two
  // measured areas apart.
  TWPFObject tooWide = tooLong;
  tooWide.dataName = QStringLiteral("C");
  tooWide.rect.moveTop(60);
  tooWide.wordWrap = false;
  page.objects << fits << tooLong << tooWide;
  EXPECT_FALSE(ContractTextOverflows(fits));
  EXPECT_TRUE(ContractTextOverflows(tooLong));
  EXPECT_TRUE(ContractTextOverflows(tooWide));
  ContractRenderOptions screen;
  // Without the scan, the overflow marks are the only possible source of red in these objects'
  // areas.
  screen.showBackground = false;
  const QImage shown = RenderContractPageImage(page, 100, screen);
  const QImage printed = RenderContractPageImage(page, 100, ContractRenderOptions::forPrinting());
  const auto reddish = [](const QImage &image, const QRectF &mm) {
    const double dpm = 100 / 25.4;
    int red = 0;
    const QRect box = QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm).toAlignedRect();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb c = image.pixel(x, y);
        if (qRed(c) > 180 && qGreen(c) < 120 && qBlue(c) < 120)
          ++red;
      }
    return red;
  };
  // The area grows by 1 mm on each side to take in a mark drawn on or just outside the edge. The
  // grown areas still do not meet: they cover 19 to 27, 39 to 47 and 59 to 67 mm down the page.
  EXPECT_EQ(reddish(shown, fits.rect.adjusted(-1, -1, 1, 1)), 0);
  EXPECT_GT(reddish(shown, tooLong.rect.adjusted(-1, -1, 1, 1)), 10);
  EXPECT_GT(reddish(shown, tooWide.rect.adjusted(-1, -1, 1, 1)), 10);
  EXPECT_EQ(reddish(printed, tooLong.rect.adjusted(-1, -1, 1, 1)), 0);
}

}  // namespace

// "Photo Get Options" offscreen: the sites a franchise is offered, the answer as the site's number
// in the full list (never found by caption), the photo count, cancel.
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/KivoINIFile.h"
#include "data/listings/ListingPhotoSources.h"
#include "listings/PhotoGetOptions.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace kivo::test {
namespace PhotoGetOptionsTest {

// Checks which sites the options form offers and what number and count it hands back. Some checks
// fill a form directly and read it through captions; the others register an action with whenShown
// and then call ShowPhotoGetOptions, which returns once that action has closed the form. The
// registration has to come first, because the call does not return while the form is open. The
// answer is the return value, and the count comes back through the reference argument.
QStringList captions(const TfPhotoGetOptions &form) {
  QStringList out;
  for (QAbstractButton *b : form.SiteButtons())
    out << b->text();
  return out;
}

// Picks the item at `index` of the radio group, sets the count and presses OK.
void chooseAndOk(TfPhotoGetOptions *form, const QString &franchise, int index, int count) {
  // Refills the form that is already showing, so the buttons must be fetched after this line and
  // not before.
  form->FillSites(franchise);
  const QList<QAbstractButton *> buttons = form->SiteButtons();
  // Leaves only this helper, not the test; the assertion is also why the helper returns void.
  ASSERT_LT(index, buttons.size());
  buttons[index]->click();
  form->findChild<QSpinBox *>(QStringLiteral("seNumPhotos"))->setValue(count);
  form->findChild<QPushButton *>(QStringLiteral("bbOK"))->click();
}

class PhotoGetOptionsTest : public ::testing::Test {
protected:
  TempSettings settings;
};

TEST_F(PhotoGetOptionsTest, WithoutAFranchiseAllElevenDomainsShow) {
  // Written before FillSites, which puts the domains on the buttons. The expected list comes from
  // PhotoSourceDomain, so the separate look at item 8 proves that the setting really got through.
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("PhotoSiteDomain8"),
                        QStringLiteral("photos.dunmere.test"));
  TfPhotoGetOptions form;
  form.FillSites(QString());
  QStringList expected;
  for (int site = 0; site < kPhotoSourceCount; ++site)
    expected << PhotoSourceDomain(site);
  EXPECT_EQ(captions(form), expected);
  EXPECT_EQ(captions(form).value(8), QStringLiteral("photos.dunmere.test"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Photo Get Options"));
  EXPECT_EQ(form.PhotoCount(), 5);
  EXPECT_EQ(form.ChosenSite(), -1);
}

TEST_F(PhotoGetOptionsTest, BrackleysFourthItemIsSiteOne) {
  // Index 3 is the fourth button offered to this franchise, yet the answer is 1: the position on
  // the form is not the site number.
  whenShown<TfPhotoGetOptions>([](TfPhotoGetOptions *f) { chooseAndOk(f, QStringLiteral("Brackley"), 3, 7); });
  int count = 0;
  EXPECT_EQ(ShowPhotoGetOptions(count), 1);
  EXPECT_EQ(count, 7);
}

TEST_F(PhotoGetOptionsTest, TwoSitesWithOneDomainAreToldApart) {
  // Sites 0 and 3 now have the same caption. Harbour's second button must answer 3, while a search
  // by caption from the start of the full list would stop at 0.
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("PhotoSiteDomain0"), QStringLiteral("same.test"));
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("PhotoSiteDomain3"), QStringLiteral("same.test"));
  whenShown<TfPhotoGetOptions>([](TfPhotoGetOptions *f) { chooseAndOk(f, QStringLiteral("Harbour"), 1, 2); });
  int count = 0;
  EXPECT_EQ(ShowPhotoGetOptions(count), 3);
  EXPECT_EQ(count, 2);
}

TEST_F(PhotoGetOptionsTest, CancelAndNoChoiceAnswerMinusOne) {
  whenShown<TfPhotoGetOptions>(
      [](TfPhotoGetOptions *f) { f->findChild<QPushButton *>(QStringLiteral("bbCancel"))->click(); });
  // The 9 is a marker: neither cancelling nor OK without a site may overwrite it, although the
  // form itself starts with a count of 5.
  int count = 9;
  EXPECT_EQ(ShowPhotoGetOptions(count), -1);
  EXPECT_EQ(count, 9);
  whenShown<TfPhotoGetOptions>(
      [](TfPhotoGetOptions *f) { f->findChild<QPushButton *>(QStringLiteral("bbOK"))->click(); });
  EXPECT_EQ(ShowPhotoGetOptions(count), -1);
  EXPECT_EQ(count, 9);
}

}  // namespace PhotoGetOptionsTest
}  // namespace kivo::test

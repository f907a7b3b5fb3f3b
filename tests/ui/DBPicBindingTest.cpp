// The picture controls bound to a field: following the current record, a field set by code,
// cancel, a disabled or closed source, decoding once per record; the yes/no indicator bound.
#include "ui/DBPic.h"

#include "DataWidgetFixture.h"
#include "db/DbError.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using kivo::DataSource;
using kivo::TDBPic;
using kivo::db::Table;

QImage filled(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

class DBPicBinding : public kivo::test::DataWidgetTest {
protected:
  void SetUp() override {
    DataWidgetTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    pics = dir.path() + u'/';
    // Houses name their photos: two share one, one has none.
    kivo::SavePicture(filled(64, 48, qRgb(220, 0, 0)), pics + QStringLiteral("P1.jpg"), kivo::JpegOptions{90, false});
    kivo::SavePicture(filled(32, 24, qRgb(0, 0, 220)), pics + QStringLiteral("P2.bmp"), kivo::JpegOptions{90, false});
    addHouse(1, QStringLiteral("P1"), QString(), QStringLiteral("Y"));
    addHouse(2, QStringLiteral("P2"), QString(), QStringLiteral("N"));
    addHouse(3, QStringLiteral("P2 "), QString(), QStringLiteral("Y"));
    addHouse(4, QString());
    table = std::make_unique<Table>(QStringLiteral("HOUSES"));
    table->open();
    source = std::make_unique<DataSource>(table.get());
    pic = std::make_unique<TDBPic>();
    pic->SetPicDir(pics);
    pic->resize(160, 120);
  }
  void TearDown() override {
    pic.reset();
    source.reset();
    table.reset();
  }

  // Paints the control and gives the colour at its centre.
  QRgb centre() { return pic->grab().toImage().pixel(80, 60); }

  QTemporaryDir dir;
  QString pics;
  std::unique_ptr<Table> table;
  std::unique_ptr<DataSource> source;
  std::unique_ptr<TDBPic> pic;
};

TEST_F(DBPicBinding, FollowsTheCurrentRecordDecodingOncePerRecord) {
  kivo::bindField(pic.get(), source.get(), QStringLiteral("Name"));
  EXPECT_EQ(pic->DataField(), QStringLiteral("Name"));
  EXPECT_EQ(pic->dataSource(), source.get());
  EXPECT_GT(qRed(centre()), 150);
  for (int i = 0; i < 3; ++i)
    centre();
  EXPECT_EQ(pic->decodeCount(), 1);  // painting again decodes nothing

  table->next();
  EXPECT_EQ(centre(), qRgb(0, 0, 220));
  EXPECT_EQ(pic->FileName(), pics + QStringLiteral("P2.bmp"));
  EXPECT_EQ(pic->decodeCount(), 2);

  table->next();  // the next house has the same photo (its name with a trailing blank)
  centre();
  EXPECT_EQ(pic->decodeCount(), 2);

  table->next();  // no photo
  centre();
  EXPECT_TRUE(pic->FileName().isEmpty());
  EXPECT_EQ(pic->SizeText(), QStringLiteral("0 x 0"));

  table->first();
  EXPECT_GT(qRed(centre()), 150);
  EXPECT_EQ(pic->decodeCount(), 3);
}

TEST_F(DBPicBinding, KeptShapeLeavesPlainMarginsWithoutTheEmptySlotCross) {
  // A 3:2 photo in a tall control: drawn 3:2 across the middle, the bands above and below plain.
  kivo::SavePicture(filled(120, 80, qRgb(220, 0, 0)), pics + QStringLiteral("Wide.bmp"), kivo::JpegOptions{90, false});
  pic->setText(QStringLiteral("Wide"));
  pic->SetMaintainAspect(true);
  pic->resize(90, 200);
  const QImage shot = pic->grab().toImage();
  int top = -1, bottom = -1;
  for (int y = 0; y < shot.height(); ++y)
    if (shot.pixel(45, y) == qRgb(220, 0, 0)) {
      if (top < 0)
        top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0);
  EXPECT_NEAR(bottom - top + 1, 60, 1) << "90 wide keeps 3:2";
  // The bands are the window's colour throughout: no diagonals of the empty-slot cross.
  const QRgb margin = pic->palette().window().color().rgb();
  int marked = 0;
  for (int y = 0; y < shot.height(); ++y)
    if (y < top - 1 || y > bottom + 1)
      for (int x = 0; x < shot.width(); ++x)
        marked += shot.pixel(x, y) != margin;
  EXPECT_EQ(marked, 0);
}

TEST_F(DBPicBinding, FieldSetByCodeShowsAndCancelRestores) {
  pic->SetDataField(source.get(), QStringLiteral("Name"));
  EXPECT_GT(qRed(centre()), 150);
  table->edit();
  table->field(QStringLiteral("Name")).setAsString(QStringLiteral("P2"));
  EXPECT_EQ(pic->text(), QStringLiteral("P2"));
  EXPECT_EQ(centre(), qRgb(0, 0, 220));
  table->cancel();
  EXPECT_EQ(pic->text(), QStringLiteral("P1"));
  EXPECT_GT(qRed(centre()), 150);
}

TEST_F(DBPicBinding, DisabledOrClosedSourceShowsNoPicture) {
  kivo::bindField(pic.get(), source.get(), QStringLiteral("Name"));
  source->setEnabled(false);
  centre();
  EXPECT_TRUE(pic->text().isEmpty());
  EXPECT_TRUE(pic->FileName().isEmpty());
  source->setEnabled(true);
  EXPECT_EQ(pic->text(), QStringLiteral("P1"));
  table->close();
  centre();
  EXPECT_TRUE(pic->FileName().isEmpty());
}

TEST_F(DBPicBinding, UnboundControlKeepsANameSetDirectly) {
  kivo::bindField(pic.get(), source.get(), QStringLiteral("Name"));
  pic->SetDataField(nullptr, QString());
  EXPECT_EQ(pic->dataSource(), nullptr);
  table->next();
  EXPECT_EQ(pic->text(), QStringLiteral("P1"));  // no longer follows
  pic->setText(QStringLiteral("P2"));
  EXPECT_EQ(centre(), qRgb(0, 0, 220));
}

TEST_F(DBPicBinding, UnknownFieldIsNamed) {
  EXPECT_THROW(kivo::bindField(pic.get(), source.get(), QStringLiteral("Photo")), kivo::db::DbError);
}

TEST_F(DBPicBinding, IndicatorFollowsAYesNoField) {
  kivo::tdbvImage indicator;
  kivo::bindField(&indicator, source.get(), QStringLiteral("Sold"));
  EXPECT_TRUE(indicator.isSet());
  table->next();
  EXPECT_FALSE(indicator.isSet());
  table->next();
  EXPECT_TRUE(indicator.isSet());
  table->next();  // blank
  EXPECT_FALSE(indicator.isSet());
}

}  // namespace

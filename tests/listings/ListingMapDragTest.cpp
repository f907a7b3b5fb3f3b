// The map page's flag moved as a user moves it: pressed and dragged with the mouse, its drag
// data dropped on the map, then drawn into the printed map.
#include "ListingEnquiryFixture.h"

#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "listings/ListingMap.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <utility>

using namespace kivo;

namespace listingmapdragtest {

// Watches the flag: the mouse events it gets and the objects made as its children.
class FlagWatch : public QObject {
public:
  int presses = 0, moves = 0;
  QList<QPointer<QObject>> children;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonPress)
      ++presses;
    else if (event->type() == QEvent::MouseMove)
      ++moves;
    else if (event->type() == QEvent::ChildAdded)
      children << static_cast<QChildEvent *>(event)->child();
    return false;
  }
};

class ListingMapDrag : public test::ListingEnquiryTest {
protected:
  void SetUp() override {
    ListingEnquiryTest::SetUp();
    form().resize(1000, 760);
    form().show();
    pages()->setCurrentWidget(widget("tsMap"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
  }

  TListingMap &page() { return *form().MapPage(); }
  QWidget *map() { return page().findChild<QWidget *>(QStringLiteral("Map")); }
  QVariant prop(const char *field) {
    return stored(QStringLiteral("PROPERTY"), dm().Prop.field(QStringLiteral("Code")).asInteger(),
                  QLatin1String(field));
  }
  // A point of a widget in its window's coordinates.
  QPoint inWindow(QWidget *w, QPoint at) { return w->mapTo(w->window(), at); }

  void linkMap(const QString &name, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    SavePicture(picture, pictures.path() + u'/' + name + QStringLiteral(".jpg"), JpegOptions{95, false});
    db::Dataset &p = dm().Prop;
    p.edit();
    p.field(QStringLiteral("Map")).setValue(name);
    ASSERT_TRUE(p.post());
  }
};

TEST_F(ListingMapDrag, FlagDraggedToTheCentreStoresFiveHundredEachAndPrintsThere) {
  linkMap(QStringLiteral("MAP00001"), {800, 600});
  QWidget *target = map();
  ASSERT_NE(target, nullptr);
  target->setFixedSize(400, 300);
  QApplication::processEvents();
  ASSERT_TRUE(prop("PosX").isNull());

  QWindow *window = form().windowHandle();
  ASSERT_NE(window, nullptr);
  QWidget *flag = page().HousePos();
  const QPoint grab = inWindow(flag, {5, flag->height() - 5});
  FlagWatch watch;
  flag->installEventFilter(&watch);
  // Pressing the flag does not start a drag; moving it past the drag distance does (the drag
  // object is made on the flag and, with no drag session on this platform, released at once).
  QTest::mousePress(window, Qt::LeftButton, {}, grab);
  EXPECT_EQ(watch.presses, 1);
  EXPECT_TRUE(watch.children.isEmpty());
  QTest::mouseMove(window, grab + QPoint(QApplication::startDragDistance() + 4, 0));
  EXPECT_EQ(watch.moves, 1);
  EXPECT_EQ(watch.children.size(), 1) << "no drag started from the flag";
  QTest::mouseRelease(window, Qt::LeftButton, {}, grab);
  QMimeData carried;
  carried.setData(QStringLiteral("application/x-kivo-map-flag"), "flag");

  // This platform has no drag session of its own: the drag's data reaches the map as the
  // window system hands it over, entering, moving and dropped at its centre.
  const QPointF centre(200, 150);
  QDragEnterEvent enter(centre.toPoint(), Qt::MoveAction, &carried, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDragMoveEvent move(centre.toPoint(), Qt::MoveAction, &carried, Qt::LeftButton, {});
  QApplication::sendEvent(target, &move);
  QDropEvent drop(centre, Qt::MoveAction, &carried, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  QApplication::processEvents();

  EXPECT_EQ(prop("PosX").toInt(), 500);
  EXPECT_EQ(prop("PosY").toInt(), 500);
  // The small flag's tip stands on the drop point.
  EXPECT_EQ(flag->geometry().bottomLeft() + QPoint(5, -4), target->geometry().topLeft() + QPoint(200, 150));

  // Printed on the 800x600 map file, the large flag's tip is at its centre: (391, 309 - h).
  QImage rendered;
  ASSERT_TRUE(page().RenderMapWithFlag(rendered));
  const QImage large = page().LargeFlag();
  QImage expected =
      LoadPicture(pictures.path() + QStringLiteral("/MAP00001.jpg")).convertToFormat(QImage::Format_RGB32);
  {
    QPainter painter(&expected);
    painter.drawImage(QPoint(391, 309 - large.height()), large);
  }
  ASSERT_EQ(rendered.size(), QSize(800, 600));
  EXPECT_EQ(rendered, expected);
}

// A file dragged from a file manager, text or a picture dropped on the map is refused: the drag
// is not taken and neither the stored position nor the flag moves.
TEST_F(ListingMapDrag, ForeignDragsAreRefusedAndMoveNothing) {
  linkMap(QStringLiteral("MAP00001"), {800, 600});
  QWidget *target = map();
  ASSERT_NE(target, nullptr);
  target->setFixedSize(400, 300);
  QApplication::processEvents();
  QWidget *flag = page().HousePos();
  const QRect flagBefore = flag->geometry();

  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(pictures.path() + QStringLiteral("/MAP00001.jpg"))});
  QMimeData text;
  text.setText(QStringLiteral("flag"));
  QMimeData picture;
  picture.setImageData(QImage(8, 8, QImage::Format_RGB32));
  const std::pair<const char *, QMimeData *> drags[] = {{"file", &file}, {"text", &text}, {"picture", &picture}};
  for (const auto &[kind, data] : drags) {
    SCOPED_TRACE(kind);
    const QPoint centre(200, 150);
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDragMoveEvent move(centre, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    EXPECT_FALSE(drop.isAccepted());
    QApplication::processEvents();
    EXPECT_TRUE(prop("PosX").isNull());
    EXPECT_TRUE(prop("PosY").isNull());
    EXPECT_TRUE(dm().Prop.field(QStringLiteral("PosX")).isNull());
    EXPECT_EQ(flag->geometry(), flagBefore);
  }
}

}  // namespace listingmapdragtest

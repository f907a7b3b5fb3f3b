// The stand-in pictures: drawing them and giving a new pictures folder the ones it lacks.
#include "imaging/StandInPictures.h"

#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace kivo {

namespace {

const QString kHouse = QStringLiteral("nopic.bmp");
const QString kPerson = QStringLiteral("nopicsp.bmp");

// A photo's place: 4:3 like the photos it stands in for; the salesperson's 4:5 like the main
// menu's photo box, at twice its size so that scaling down stays sharp.
constexpr QSize kHouseSize(400, 300);
constexpr QSize kPersonSize(240, 300);

const QColor kSkyTop(0xf2, 0xf4, 0xf7);
const QColor kSkyBottom(0xdc, 0xe2, 0xe9);
const QColor kShape(0x9a, 0xa6, 0xb4);
const QColor kFrame(0xc3, 0xcb, 0xd5);

// The calm background both share: a soft vertical wash inside a thin frame.
QImage canvas(QSize size, QPainter &painter) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kSkyTop);
  painter.begin(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient wash(0, 0, 0, size.height());
  wash.setColorAt(0, kSkyTop);
  wash.setColorAt(1, kSkyBottom);
  painter.fillRect(image.rect(), wash);
  painter.setPen(QPen(kFrame, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(image.rect()).adjusted(1, 1, -1, -1));
  return image;
}

// A house in outline: roof, walls with a door and a window, standing on a ground line.
QImage drawHouse() {
  QPainter p;
  QImage image = canvas(kHouseSize, p);
  const qreal w = kHouseSize.width();
  const qreal h = kHouseSize.height();
  const qreal cx = w / 2;
  const qreal ground = h * 0.78;
  const qreal wallW = w * 0.34;
  const qreal wallH = h * 0.30;
  const QRectF walls(cx - wallW / 2, ground - wallH, wallW, wallH);

  QPen outline(kShape, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(outline);
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(w * 0.16, ground), QPointF(w * 0.84, ground));
  p.drawRect(walls);

  QPainterPath roof;
  roof.moveTo(walls.left() - w * 0.05, walls.top());
  roof.lineTo(cx, h * 0.20);
  roof.lineTo(walls.right() + w * 0.05, walls.top());
  p.drawPath(roof);
  // The chimney stands on the right slope: its foot meets the roof line.
  const qreal chimneyX = cx + wallW * 0.26;
  const qreal slope = (walls.top() - h * 0.20) / (walls.right() + w * 0.05 - cx);
  const qreal chimneyFoot = h * 0.20 + slope * (chimneyX - cx);
  p.drawLine(QPointF(chimneyX, chimneyFoot), QPointF(chimneyX, h * 0.24));
  p.drawLine(QPointF(chimneyX, h * 0.24), QPointF(chimneyX + w * 0.04, h * 0.24));
  p.drawLine(QPointF(chimneyX + w * 0.04, h * 0.24), QPointF(chimneyX + w * 0.04, chimneyFoot + slope * w * 0.04));

  outline.setWidth(6);
  p.setPen(outline);
  const qreal doorW = wallW * 0.20;
  const qreal doorH = wallH * 0.58;
  p.drawRect(QRectF(walls.left() + wallW * 0.18, ground - doorH, doorW, doorH));
  const qreal windowSide = wallH * 0.36;
  const QRectF window(walls.right() - wallW * 0.16 - windowSide, walls.top() + wallH * 0.24, windowSide, windowSide);
  p.drawRect(window);
  p.drawLine(QPointF(window.center().x(), window.top()), QPointF(window.center().x(), window.bottom()));
  p.drawLine(QPointF(window.left(), window.center().y()), QPointF(window.right(), window.center().y()));
  p.end();
  return image;
}

// Head and shoulders in one filled silhouette.
QImage drawPerson() {
  QPainter p;
  QImage image = canvas(kPersonSize, p);
  const qreal w = kPersonSize.width();
  const qreal h = kPersonSize.height();
  const qreal cx = w / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(kShape);
  const qreal head = w * 0.17;
  p.drawEllipse(QPointF(cx, h * 0.36), head, head * 1.12);

  QPainterPath shoulders;
  const qreal top = h * 0.62;
  const qreal half = w * 0.36;
  shoulders.moveTo(cx - half, h);
  shoulders.cubicTo(cx - half, top + h * 0.02, cx - half * 0.55, top, cx, top);
  shoulders.cubicTo(cx + half * 0.55, top, cx + half, top + h * 0.02, cx + half, h);
  shoulders.closeSubpath();
  p.drawPath(shoulders);

  // The frame again over the shoulders, which reach the bottom edge.
  p.setPen(QPen(kFrame, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(image.rect()).adjusted(1, 1, -1, -1));
  p.end();
  return image;
}

// Whether the folder already holds a picture that answers for this name: the same file name in
// any case, and for "nopic" also its ".jpg" form, which the picture look-up takes as well.
bool alreadyThere(const QString &folder, const QString &fileName) {
  if (!FindEntryNoCase(folder, fileName, false).isEmpty())
    return true;
  if (fileName == kHouse)
    return !FindEntryNoCase(folder, QStringLiteral("nopic.jpg"), false).isEmpty();
  return false;
}

// Written whole or not at all: a half-written picture would be found and fail to load.
bool writeBmp(const QImage &image, const QString &path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (!image.save(&file, "BMP")) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

QStringList StandInPictureNames() { return {kHouse, kPerson}; }

QImage DrawStandInPicture(const QString &fileName) {
  if (fileName.compare(kHouse, Qt::CaseInsensitive) == 0)
    return drawHouse();
  if (fileName.compare(kPerson, Qt::CaseInsensitive) == 0)
    return drawPerson();
  return QImage();
}

QStringList WriteStandInPictures(const QString &folder) {
  QStringList written;
  if (folder.isEmpty() || !QDir().mkpath(folder))
    return written;
  const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
  for (const QString &name : StandInPictureNames()) {
    if (alreadyThere(dir, name))
      continue;
    if (writeBmp(DrawStandInPicture(name), dir + name))
      written << name;
  }
  return written;
}

QString PrepareNewPicturesFolder() {
  QString folder = PicturesRoot();
  if (folder.isEmpty()) {
    // The old installation wrote this setting; without it no picture is ever found.
    folder = IniDefault(QStringLiteral("Setup"), QStringLiteral("PicturesDir"));
    WriteExeIniString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), folder);
  }
  WriteStandInPictures(folder);
  return folder;
}

QString PreparePicturesFolderAtStart(bool newDataFolder) {
  const QString folder = PicturesRoot();
  if (newDataFolder || folder.isEmpty() || !QFileInfo(folder).isDir())
    return PrepareNewPicturesFolder();
  return folder;
}

}  // namespace kivo

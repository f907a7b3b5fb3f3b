// The yes/no picture of a logical field and the report chooser's suitability pictures.
#include "documents/dbBooleanImage.h"

#include <QPainter>
#include <QPainterPath>

namespace kivo {

tdbBooleanImage::tdbBooleanImage(QWidget *parent) : QLabel(parent) {}

void tdbBooleanImage::setTrueImage(const QPixmap &image) {
  m_trueImage = image;
  // The picture is read only while painting, so a repaint has to be scheduled after the change.
  update();
}

void tdbBooleanImage::setFalseImage(const QPixmap &image) {
  m_falseImage = image;
  update();
}

void tdbBooleanImage::setValue(std::optional<bool> value) {
  m_value = value;
  update();
}

void tdbBooleanImage::paintImage(QPainter &painter, const QRect &rect, const QPixmap &trueImage,
                                 const QPixmap &falseImage, std::optional<bool> value) {
  // No value counts as false here, so an empty field gets the false picture.
  const QPixmap &image = value.value_or(false) ? trueImage : falseImage;
  // With no picture set nothing is drawn, and what was painted before stays visible.
  if (!image.isNull())
    painter.drawPixmap(rect, image);
}

void tdbBooleanImage::paintEvent(QPaintEvent *event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  paintImage(painter, rect(), m_trueImage, m_falseImage, m_value);
}

QPixmap SuitabilityImage(Suitability kind, bool suitable, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below are given on a 16 by 16 grid and scaled to the size asked for: at size 32 the
  // point (8, 1.5) lands on (16, 3) and the one-unit outline becomes two pixels wide.
  p.scale(size / 16.0, size / 16.0);
  // Unsuitable is tested first, so grey wins whatever the kind.
  const QColor colour = !suitable                          ? QColor(200, 200, 200)
                        : kind == Suitability::Residential ? QColor(196, 64, 48)
                        : kind == Suitability::Rural       ? QColor(56, 142, 60)
                                                           : QColor(40, 96, 176);
  p.setPen(QPen(suitable ? colour.darker(140) : QColor(160, 160, 160), 1));
  p.setBrush(colour);
  switch (kind) {
  case Suitability::Residential: {
    // A house: a roof over a square.
    QPainterPath house;
    house.moveTo(1.5, 8);
    house.lineTo(8, 1.5);
    house.lineTo(14.5, 8);
    house.lineTo(12.5, 8);
    house.lineTo(12.5, 14.5);
    house.lineTo(3.5, 14.5);
    house.lineTo(3.5, 8);
    house.closeSubpath();
    p.drawPath(house);
    break;
  }
  case Suitability::Rural:
    // A tree on the land.
    p.drawEllipse(QRectF(3, 1.5, 10, 9));
    // The trunk starts at 10, inside the crown that ends at 10.5, and runs to 13.5 where the land
    // begins, so no gap shows.
    p.drawRect(QRectF(7, 10, 2, 3.5));
    p.drawRect(QRectF(1, 13.5, 14, 1.5));
    break;
  case Suitability::Commercial:
    // An office block with its windows.
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(suitable ? QColor(255, 255, 255) : QColor(240, 240, 240));
    // Windows stand at x 5 and 9 and at y 3, 6, 9 and 12; the last row ends at 13.5, inside the
    // block's lower edge at 14.5.
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 2; ++col)
        p.drawRect(QRectF(5 + col * 4, 3 + row * 3, 2, 1.5));
    break;
  }
  return pixmap;
}

QString SuitabilityHint(Suitability kind) {
  switch (kind) {
  case Suitability::Residential: return QStringLiteral("This report is suitable for Residential");
  case Suitability::Rural: return QStringLiteral("This report is suitable for Rural / Lifestyle");
  case Suitability::Commercial: return QStringLiteral("This report is suitable for Commercial");
  }
  return {};
}

}  // namespace kivo

#include "moc_dbBooleanImage.cpp"

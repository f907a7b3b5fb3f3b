// Drawing merge fields in a laid-out text document.
#include "richtext/MergeFields.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace kivo {

namespace mergefielddrawing {

constexpr char kDrawingProperty[] = "kivoMergeFieldDrawing";

// Draws a field as its text in the field's own font, on a light ground while the insert points
// are shown so that the user sees where the fields stand.
class MergeFieldDrawing : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  explicit MergeFieldDrawing(QTextDocument *doc) : QObject(doc), m_doc(doc) {}

  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
    // Qt sets an inline object on the baseline: as tall as the font's ascent, the field's text sits
    // on the line with the text around it.
    const QFontMetricsF metrics(layoutFont(format.toCharFormat()));
    return {metrics.horizontalAdvance(shownText(format)), metrics.ascent()};
  }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override {
    const QTextCharFormat chr = format.toCharFormat();
    painter->save();
    const QFont font = layoutFont(chr);
    const QFontMetricsF metrics(font);
    if (insertPointsShown(m_doc))
      painter->fillRect(rect.adjusted(0, 0, 0, metrics.descent()), QColor(0xE4, 0xEC, 0xF7));
    painter->setFont(font);
    painter->setPen(chr.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : chr.foreground().color());
    painter->drawText(QPointF(rect.left(), rect.bottom()), shownText(format));
    painter->restore();
  }

private:
  // The field's font at the resolution the document is laid out for (a printer, or the letter
  // writer's zoom), in pixels so that drawing on another device keeps its size.
  QFont layoutFont(const QTextCharFormat &chr) const {
    QFont font = chr.font();
    const QPaintDevice *device = m_doc->documentLayout()->paintDevice();
    if (device && font.pixelSize() <= 0) {
      const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
      font.setPixelSize(std::max(1, qRound(points * device->logicalDpiY() / 72.0)));
    }
    return font;
  }

  QString shownText(const QTextFormat &format) const {
    QString text = mergeFieldDisplayText(format, insertPointsShown(m_doc));
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
  }

  QTextDocument *m_doc;
};

}  // namespace mergefielddrawing

void registerMergeFieldDrawing(QTextDocument *doc) {
  if (doc->property(mergefielddrawing::kDrawingProperty).toBool())
    return;
  doc->setProperty(mergefielddrawing::kDrawingProperty, true);
  doc->documentLayout()->registerHandler(kMergeFieldObject, new mergefielddrawing::MergeFieldDrawing(doc));
}

}  // namespace kivo

#include "MergeFieldDrawing.moc"

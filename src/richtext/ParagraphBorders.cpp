// Paragraph borders; see ParagraphBorders.h.
#include "richtext/ParagraphBorders.h"

#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace kivo {

namespace ParagraphBorders_ {

// The format keeps the borders as text: "box;t=brdrs,15,20,#rrggbb;l=...", a side without a colour
// ending in "-". Text compares exactly, so paragraphs with the same borders share their format.
const QString kSides = QStringLiteral("tlbr");

// Joins one side's kind, width, space and colour with commas; a default side in red reads
// "brdrs,15,0,#ff0000". The colour goes out as name(), which holds no alpha, so alpha does not
// survive being stored.
QString encodeSide(const ParagraphBorder &b) {
  return QStringLiteral("%1,%2,%3,%4")
      .arg(QString::fromLatin1(b.kind))
      .arg(b.width)
      .arg(b.space)
      .arg(b.colour ? b.colour->name() : QStringLiteral("-"));
}

// Reads back what encodeSide wrote. Text without exactly four fields gives no side at all, while a
// width or space that is not a number becomes 0.
std::optional<ParagraphBorder> decodeSide(const QString &text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4)
    return std::nullopt;
  ParagraphBorder b;
  b.kind = parts.at(0).toLatin1();
  b.width = parts.at(1).toInt();
  b.space = parts.at(2).toInt();
  // With "-" the colour stays unset, which is distinct from black until drawParagraphBorders picks
  // black for it.
  if (parts.at(3) != QLatin1String("-"))
    b.colour = QColor(parts.at(3));
  return b;
}

// Where a paragraph's frame stands in document coordinates: around its lines, the distance from the
// text outside them.
struct Frame {
  QRectF rect;
  ParagraphBorders borders;
  // Cleared where the frame joins the one above it, so that no line is drawn between them; bottom
  // does the same towards the paragraph below.
  bool top = true;
  bool bottom = true;
};

}  // namespace ParagraphBorders_

bool ParagraphBorders::operator==(const ParagraphBorders &o) const {
  return box == o.box && sides[0] == o.sides[0] && sides[1] == o.sides[1] && sides[2] == o.sides[2] &&
         sides[3] == o.sides[3];
}

ParagraphBorders paragraphBorders(const QTextBlockFormat &format) {
  using namespace ParagraphBorders_;
  ParagraphBorders borders;
  const QString text = format.stringProperty(kParagraphBordersProperty);
  if (text.isEmpty())
    return borders;
  for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("box")) {
      borders.box = true;
      continue;
    }
    // The letter's place in kSides is used directly as the index into sides, so its order must
    // match the enum Side: "b=brdrs,15,0,-" gives 2, which is Bottom, and mid(2) drops the "b=". A
    // part with an unknown letter, or nothing after the "=", is passed over.
    const qsizetype side = part.size() > 2 && part.at(1) == QLatin1Char('=') ? kSides.indexOf(part.at(0)) : -1;
    if (side >= 0)
      borders.sides[side] = decodeSide(part.mid(2));
  }
  return borders;
}

void setParagraphBorders(QTextBlockFormat &format, const ParagraphBorders &borders) {
  using namespace ParagraphBorders_;
  // any() looks at the four sides alone, so a box flag without sides is not stored. Removing the
  // property altogether lets drawParagraphBorders skip the paragraph with hasProperty.
  if (!borders.any()) {
    format.clearProperty(kParagraphBordersProperty);
    return;
  }
  QStringList parts;
  if (borders.box)
    parts << QStringLiteral("box");
  // Sides go out in enum order, whatever order they were set in, so equal borders give equal text.
  for (int i = 0; i < 4; ++i)
    if (borders.sides[i])
      parts << kSides.at(i) + QLatin1Char('=') + encodeSide(*borders.sides[i]);
  format.setProperty(kParagraphBordersProperty, parts.join(QLatin1Char(';')));
}

// Works in two passes: the first collects a frame for each bordered paragraph, the second draws
// them. They cannot be one pass, because a paragraph may still change the bottom of the frame
// before it.
void drawParagraphBorders(QPainter &painter, const QTextDocument &doc, const QRectF &clip, double devicePerPoint) {
  using namespace ParagraphBorders_;
  QAbstractTextDocumentLayout *layout = doc.documentLayout();
  // A twip is a twentieth of a point. On a 600 dpi device devicePerPoint is about 8.33, so the
  // default width of 15 twips comes to 6.25 pixels.
  const double twips = devicePerPoint / 20.0;
  // textWidth() is -1 when no width was set; the right edge then comes from the size the layout
  // reached.
  const double width = doc.textWidth() > 0 ? doc.textWidth() : doc.size().width();
  // Frames of the bordered paragraphs in order, with what they share with their neighbours.
  QList<Frame> frames;
  QTextBlock previous;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat f = block.blockFormat();
    // The line count is tested here because the first and last lines are read below without a
    // further check.
    if (!f.hasProperty(kParagraphBordersProperty) || !block.layout() || block.layout()->lineCount() == 0) {
      // A paragraph without borders or lines ends the run, so bordered paragraphs on either side
      // of it keep separate frames.
      previous = QTextBlock();
      continue;
    }
    if (QTextCursor(block).currentTable())  // a table's cells have borders of their own
      continue;
    const ParagraphBorders borders = paragraphBorders(f);
    const QTextLayout *l = block.layout();
    const QPointF at = l->position();
    const QTextLine first = l->lineAt(0);
    const QTextLine last = l->lineAt(l->lineCount() - 1);
    // A hanging indent starts the first line left of the margin, and the frame must take that line
    // in: a margin of 36 with an indent of -18 puts the edge at 18. A positive indent leaves it at
    // the margin.
    const double left = f.leftMargin() + std::min(0.0, f.textIndent());
    const double right = width - f.rightMargin();
    const auto space = [&](int side) { return borders.sides[side] ? borders.sides[side]->space * twips : 0.0; };
    Frame frame;
    frame.borders = borders;
    // Line positions count from the layout's own position, so that is added to reach document
    // coordinates. A side without a border adds no distance.
    frame.rect =
        QRectF(QPointF(left - space(ParagraphBorders::Left), at.y() + first.y() - space(ParagraphBorders::Top)),
               QPointF(right + space(ParagraphBorders::Right),
                       at.y() + last.y() + last.height() + space(ParagraphBorders::Bottom)));
    // One frame around paragraphs that follow each other with the same borders and indents.
    if (previous.isValid() && !frames.isEmpty() && frames.last().borders == borders &&
        previous.blockFormat().leftMargin() == f.leftMargin() &&
        previous.blockFormat().rightMargin() == f.rightMargin()) {
      // This reference must be done with before frames.append below, which may move the list's
      // items.
      Frame &above = frames.last();
      above.bottom = false;
      frame.top = false;
      // Both frames are pulled to the top of this paragraph's block, so the side lines run on
      // without a gap. Of three alike paragraphs the first draws the top, the last the bottom, and
      // the middle one just its sides.
      const double meet = layout->blockBoundingRect(block).top();
      above.rect.setBottom(meet);
      frame.rect.setTop(meet);
    }
    frames.append(frame);
    previous = block;
  }
  painter.save();
  for (const Frame &frame : frames) {
    const QRectF r = frame.rect;
    // The 20 units around the frame keep one whose thick lines reach into the clip although its
    // rectangle lies just outside.
    if (!clip.isEmpty() && !clip.intersects(r.adjusted(-20, -20, 20, 20)))
      continue;
    const struct {
      int side;
      bool shown;
      QLineF line;
      // One unit towards the inside of the frame; a double border's second line is moved along it.
      QPointF inward;
    } sides[] = {
        {ParagraphBorders::Top, frame.top, QLineF(r.topLeft(), r.topRight()), QPointF(0, 1)},
        {ParagraphBorders::Bottom, frame.bottom, QLineF(r.bottomLeft(), r.bottomRight()), QPointF(0, -1)},
        {ParagraphBorders::Left, true, QLineF(r.topLeft(), r.bottomLeft()), QPointF(1, 0)},
        {ParagraphBorders::Right, true, QLineF(r.topRight(), r.bottomRight()), QPointF(-1, 0)},
    };
    for (const auto &s : sides) {
      const std::optional<ParagraphBorder> &b = frame.borders.sides[s.side];
      if (!s.shown || !b || b->kind == "brdrnone" || b->kind == "brdrnil")
        continue;
      // A hairline is 5 twips whatever its stored width, and a thick line is twice its width. With
      // one device unit to the point, 15 twips are 0.75 and are raised to 1, while the same width
      // as "brdrth" gives 1.5.
      const double w = std::max(1.0, (b->kind == "brdrhair" ? 5 : b->width * (b->kind == "brdrth" ? 2 : 1)) * twips);
      QPen pen(b->colour ? *b->colour : QColor(Qt::black), w);
      // A pen's default square cap would carry each line half its width past the frame's corners.
      pen.setCapStyle(Qt::FlatCap);
      if (b->kind == "brdrdot")
        pen.setStyle(Qt::DotLine);
      else if (b->kind == "brdrdash" || b->kind == "brdrdashsm")
        pen.setStyle(Qt::DashLine);
      painter.setPen(pen);
      if (b->kind == "brdrdb") {
        // Two lines, the width apart.
        painter.drawLine(s.line);
        // Both lines are w thick, so centres 2w apart leave a gap of w between them.
        painter.drawLine(s.line.translated(s.inward * (2 * w)));
      } else {
        painter.drawLine(s.line);
      }
    }
  }
  painter.restore();
}

}  // namespace kivo

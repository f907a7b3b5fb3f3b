// Paragraph borders: lines above, below and beside a paragraph, as rich text keeps them (\brdrt,
// \brdrb, \brdrl, \brdrr or \box, each with its line kind, width, distance from the text and
// colour). They are kept in the paragraph's format, drawn on screen and in print by
// drawParagraphBorders. Consecutive paragraphs with the same borders and indents share one frame.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;
class QTextBlockFormat;
class QTextDocument;

namespace kivo {

struct ParagraphBorder {
  QByteArray kind = "brdrs";     // the line's kind as the file names it: brdrs, brdrdb, brdrth, brdrdot, ...
  int width = 15;                // \brdrw, twips
  int space = 0;                 // \brsp, twips between the text and the line
  std::optional<QColor> colour;  // \brdrcf; none is the automatic colour
  bool operator==(const ParagraphBorder &) const = default;
};

struct ParagraphBorders {
  enum Side { Top, Left, Bottom, Right };
  std::optional<ParagraphBorder> sides[4];
  bool box = false;  // written as \box: the four sides alike
  bool any() const { return sides[0] || sides[1] || sides[2] || sides[3]; }
  bool operator==(const ParagraphBorders &) const;
};

ParagraphBorders paragraphBorders(const QTextBlockFormat &format);
// Sets the borders in the format; none clears them.
void setParagraphBorders(QTextBlockFormat &format, const ParagraphBorders &borders);

// Draws the borders of the document's paragraphs that meet `clip` (document coordinates; an empty
// clip is everything) with the painter placed at the document's origin. `devicePerPoint` is the
// device's pixels per point (the document laid out on it).
void drawParagraphBorders(QPainter &painter, const QTextDocument &doc, const QRectF &clip, double devicePerPoint);

}  // namespace kivo

// The units a text document holds its paragraphs' indents, spacing and tab stops in.
//
// Qt lays a paragraph's left and right margins and first-line indent out in the pixels of the
// device it lays out on, unscaled, and its spacing, fixed line heights and tab stops in pixels of
// the screen's own resolution, scaled to the device. Documents hold all of them in points; a document about to be
// laid out on a printer, or shown by an editor at a zoom, first takes the units of that device.
// Every block format of the document is changed in place, the ones its undo history refers to
// included, so changing units is no edit and the history stays right.
//
//   setBlockUnits(*copy, blockUnitsFor(printer));   // before laying the copy out
//   const double pt = value / blockUnits(*doc).horizontal;
#pragma once

class QPaintDevice;
class QTextDocument;

namespace kivo {

struct BlockUnits {
  double horizontal = 1.0;  // left and right margins and the first-line indent, per point
  double vertical = 1.0;    // space before and after and fixed line heights, per point
  double tab = 1.0;         // tab stop positions, per point
  bool operator==(const BlockUnits &) const = default;
};

// The units the document holds (points unless changed).
BlockUnits blockUnits(const QTextDocument &doc);
// Converts every paragraph format of the document into `units` and records them.
void setBlockUnits(QTextDocument &doc, const BlockUnits &units);
// Records that the document's formats already are in `units` (a clone of a document in them).
void recordBlockUnits(QTextDocument &doc, const BlockUnits &units);
// The units a document laid out on the device must hold for its sizes to come out right.
BlockUnits blockUnitsFor(const QPaintDevice &device);
// Qt's tab stop units per point, on any device.
double tabUnitsPerPoint();

}  // namespace kivo

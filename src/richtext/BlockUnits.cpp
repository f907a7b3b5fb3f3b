// Paragraph units of text documents; see BlockUnits.h.
#include "richtext/BlockUnits.h"

#include <QPaintDevice>
#include <QTextDocument>
#include <QTextOption>
#include <QVariant>

#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qtextdocument_p.h>
#include <QtGui/private/qtextformat_p.h>

namespace kivo {

namespace BlockUnits_ {

// Keeps the units of a document's paragraphs as three dynamic properties on the document itself,
// and rescales its block formats when they change. A change reads the recorded units, multiplies
// the stored lengths by new over old, records the new units and asks for a new layout. The next
// change takes its factors from that record, so formats and record have to stay in step.
constexpr const char *kHorizontal = "kivoBlockUnitsHorizontal";
constexpr const char *kVertical = "kivoBlockUnitsVertical";
constexpr const char *kTab = "kivoBlockUnitsTab";

double unitOf(const QTextDocument &doc, const char *name) {
  const QVariant v = doc.property(name);
  // A document without a record counts as being in points.
  return v.isValid() ? v.toDouble() : 1.0;
}

void scaleLength(QTextFormat &f, int property, double factor) {
  // An unset length stays unset instead of becoming an explicit zero.
  if (f.hasProperty(property))
    f.setProperty(property, f.doubleProperty(property) * factor);
}

}  // namespace BlockUnits_

BlockUnits blockUnits(const QTextDocument &doc) {
  using namespace BlockUnits_;
  return {unitOf(doc, kHorizontal), unitOf(doc, kVertical), unitOf(doc, kTab)};
}

void setBlockUnits(QTextDocument &doc, const BlockUnits &units) {
  using namespace BlockUnits_;
  const BlockUnits from = blockUnits(doc);
  if (from == units)
    return;
  // The factors are relative to the present units: from 1.0 to 1.5 an indent of 36 becomes 54, and
  // from there to 2.0 the factor is 1.333 and gives 72. The recorded units must not be zero.
  const double h = units.horizontal / from.horizontal;
  const double v = units.vertical / from.vertical;
  const double t = units.tab / from.tab;
  // The formats are changed where the document keeps them, not through a cursor: a cursor would
  // make each change an edit of its own (undone by the next undo) and leave the formats the undo
  // history restores in the old units.
  QTextFormatCollection *collection = QTextDocumentPrivate::get(&doc)->formatCollection();
  for (QTextFormat &f : collection->formats) {
    if (!f.isBlockFormat())
      continue;
    scaleLength(f, QTextFormat::BlockLeftMargin, h);
    scaleLength(f, QTextFormat::BlockRightMargin, h);
    scaleLength(f, QTextFormat::TextIndent, h);
    scaleLength(f, QTextFormat::BlockTopMargin, v);
    scaleLength(f, QTextFormat::BlockBottomMargin, v);
    // Only these types hold a length in LineHeight; a proportional height is a percentage and must
    // not be scaled.
    const int heightType = f.intProperty(QTextFormat::LineHeightType);
    if (heightType == QTextBlockFormat::FixedHeight || heightType == QTextBlockFormat::MinimumHeight ||
        heightType == QTextBlockFormat::LineDistanceHeight)
      scaleLength(f, QTextFormat::LineHeight, v);
    if (f.hasProperty(QTextFormat::TabPositions)) {
      QTextBlockFormat block = f.toBlockFormat();
      QList<QTextOption::Tab> tabs = block.tabPositions();
      for (QTextOption::Tab &tab : tabs)
        tab.position *= t;
      block.setTabPositions(tabs);
      f.setProperty(QTextFormat::TabPositions, block.property(QTextFormat::TabPositions));
    }
  }
  recordBlockUnits(doc, units);
  // The layout does not notice formats changed behind its back, so the whole text is marked for a
  // new layout.
  doc.markContentsDirty(0, doc.characterCount());
}

void recordBlockUnits(QTextDocument &doc, const BlockUnits &units) {
  using namespace BlockUnits_;
  doc.setProperty(kHorizontal, units.horizontal);
  doc.setProperty(kVertical, units.vertical);
  doc.setProperty(kTab, units.tab);
}

double tabUnitsPerPoint() { return qt_defaultDpiY() / 72.0; }

BlockUnits blockUnitsFor(const QPaintDevice &device) {
  return {device.logicalDpiX() / 72.0, tabUnitsPerPoint(), tabUnitsPerPoint()};
}

}  // namespace kivo

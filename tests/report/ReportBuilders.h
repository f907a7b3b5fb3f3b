// Small report definitions and data for the report tests and the report benchmark: bands,
// controls and text runs built in one call, and a data context over one table. No test framework
// here, so the benchmark can build its reports from the same pieces.
#pragma once

#include "report/PreparedPages.h"
#include "report/ReportDefinition.h"
#include "report/ReportEngine.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

namespace kivo::report::builders {

// A control at (left, 0): text is a label's caption or an expression, empty for a data field.
inline Control makeControl(ControlKind kind, const QString &name, const QString &text, int left, int width, int height,
                           Alignment alignment = Alignment::Left) {
  Control c;
  c.kind = kind;
  c.name = name;
  c.text = text;
  c.left = left;
  c.width = width;
  c.height = height;
  c.alignment = alignment;
  return c;
}

// A DBText control showing dataset.field.
inline Control makeDbText(const QString &name, const QString &dataset, const QString &field, int left, int width,
                          int height, Alignment alignment = Alignment::Left) {
  Control c = makeControl(ControlKind::DBText, name, {}, left, width, height, alignment);
  c.dataset = dataset;
  c.field = field;
  return c;
}

inline Band makeBand(BandKind kind, const QString &name, int height, QList<Control> controls = {}) {
  Band b;
  b.kind = kind;
  b.name = name;
  b.height = height;
  b.controls = std::move(controls);
  return b;
}

// A text run in box, in the given font (the default family when empty).
inline TextRun makeRun(const QString &text, const QRectF &box, const QString &fontFamily = {}, double pointSize = 10,
                       bool bold = false) {
  TextRun run;
  run.text = text;
  run.box = box;
  run.fontFamily = fontFamily;
  run.pointSize = pointSize;
  run.bold = bold;
  return run;
}

// A data context holding one table under name.
inline ReportDataContext contextOf(const QString &name, db::Dataset *table) {
  ReportDataContext data;
  data.add(name, table);
  return data;
}

}  // namespace kivo::report::builders

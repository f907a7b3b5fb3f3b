// A prepared report: pages as lists of elements in tenths of a millimetre, so exporters keep text
// as text and pictures as pictures, and the preview, printer and picture exports draw the same
// page through one routine on any QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>

class QPainter;

namespace kivo::report {

struct TextRun {
  QRectF box;  // tenths of a millimetre from the page's top left
  QString text;
  QString fontFamily;
  double pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QColor color = Qt::black;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
  bool wordWrap = false;
  // Degrees counter-clockwise about the box's centre; at 90 and 270 the text runs along the box's
  // height.
  int rotation = 0;
};

struct ImageElement {
  QRectF box;
  QImage image;
};

enum class PreparedShape { Rectangle, Ellipse, Line };

struct ShapeElement {
  QRectF box;  // a line runs from the box's top left to its bottom right
  PreparedShape shape = PreparedShape::Rectangle;
  QColor pen = Qt::black;
  double penWidth = 1;  // tenths of a millimetre; 0 draws no outline
  QColor brush = Qt::transparent;
};

// A chart kept as its data, not its pixels, so every device draws it at its own resolution (vector
// on PDF and SVG). Each series holds one value per category.
enum class PreparedChart { Bar, Line, Area, Pie };

struct ChartSeries {
  QString name;
  QList<double> values;
  bool operator==(const ChartSeries &) const = default;
};

// What a chart element may hold at most: the engine stops there and the file reader refuses more.
constexpr int kMaxChartSeries = 16;
constexpr int kMaxChartCategories = 1000;
constexpr int kMaxChartLabel = 200;

struct ChartElement {
  QRectF box;
  PreparedChart kind = PreparedChart::Bar;
  QString title;
  QStringList categories;
  QList<ChartSeries> series;
  bool operator==(const ChartElement &) const = default;
};

using PageElement = std::variant<TextRun, ImageElement, ShapeElement, ChartElement>;

// Draws a chart into `target` (device coordinates). Charts are drawn by a library with widgets,
// which this one may not use: the application registers the painter at start-up. An empty
// function removes it.
using ChartPainter = std::function<void(QPainter &, const ChartElement &, const QRectF &)>;
void setChartPainter(ChartPainter painter);
// Whether a chart painter is registered (drawChart draws more than the placeholder).
bool hasChartPainter();
// Draws `chart` through the registered painter, or, with none, drawChartPlaceholder.
void drawChart(QPainter &painter, const ChartElement &chart, const QRectF &target);
// The chart's frame and title only: what shows where no chart library is at hand.
void drawChartPlaceholder(QPainter &painter, const ChartElement &chart, const QRectF &target);

struct SpilledPage;

struct PreparedPage {
  QSizeF size{2100, 2970};  // tenths of a millimetre, as printed (landscape already turned)
  QList<PageElement> elements;
  // Set when a long report moved this page's elements to disk while it prepared (PageSpill.h):
  // `elements` is then empty and `loadedPage` reads them back. Copies share the file.
  std::shared_ptr<const SpilledPage> spilled;
};

struct PreparedReport {
  QString title;
  QList<PreparedPage> pages;
};

// The font a run is drawn with on `painter`'s device when one tenth of a millimetre is `scale`
// device pixels: its point size is rescaled so the glyphs keep their printed size on the page.
QFont runFont(const TextRun &run, const QPainter &painter, double scale);

// `page` with its elements, read back from disk when they were spilled (an unreadable spill gives a
// page without elements, and a warning in the log).
PreparedPage loadedPage(const PreparedPage &page);

// `chart` drawn into a picture of `dpi` dots to the inch (at least one pixel, at most 8000 a side;
// null only when it could not be allocated).
QImage chartPicture(const ChartElement &chart, int dpi);
// `page` with each chart drawn into a picture of `dpi` dots to the inch in its place, for exports
// that hold pictures but no drawings.
PreparedPage chartsAsPictures(const PreparedPage &page, int dpi);

// Draws `page` into `target` (device coordinates), scaled to fit its width and height apart.
void drawPreparedPage(const PreparedPage &page, QPainter &painter, const QRectF &target);

}  // namespace kivo::report

// A report definition as the designer edits it and the engine runs it: page setup, the datasets
// it reads by their report-data names, and its bands with their controls. Lengths are whole
// tenths of a millimetre throughout, so a definition saves and loads without rounding drift.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo::report {

enum class PaperSize { A4, A5, A3, Letter, Legal, Custom };
enum class Orientation { Portrait, Landscape };
enum class Duplex { None, LongEdge, ShortEdge };

struct PageSetup {
  PaperSize paper = PaperSize::A4;
  // The portrait size; for a named paper the reader and writer keep it equal to that paper's.
  int width = 2100;
  int height = 2970;
  Orientation orientation = Orientation::Portrait;
  Duplex duplex = Duplex::None;
  int leftMargin = 100;
  int topMargin = 100;
  int rightMargin = 100;
  int bottomMargin = 100;
  // Labels and cards: the detail bands run down `columns` columns `columnSpace` apart.
  int columns = 1;
  int columnSpace = 0;
  QString title;
  bool prepareAutomatically = true;
  bool printIfEmpty = true;
  bool operator==(const PageSetup &) const = default;
};

// The portrait size of a named paper in tenths of a millimetre; Custom answers {0, 0}.
struct PaperDimensions {
  int width;
  int height;
};
PaperDimensions paperDimensions(PaperSize paper);

enum class BandKind {
  Title,
  PageHeader,
  PageFooter,
  ColumnHeader,
  Detail,
  GroupHeader,
  GroupFooter,
  Child,
  SubDetail,
  Loop,
  Strings,
  Summary
};

enum class ControlKind { Label, Expression, DBText, SysData, Memo, RichText, DBRichText, Shape, Image, DBImage, Chart };

enum class Alignment { Left, Center, Right };
enum class ShapeKind { Rectangle, Circle, HorizontalLine, VerticalLine, RoundedRectangle };
enum class ChartKind { Bar, Line, Area, Pie };
// What a system-data control prints.
enum class SysDataKind { Date, Time, DateTime, PageNumber, PageCount, ReportTitle, DetailCount, DetailNo };

struct FontSpec {
  QString family = QStringLiteral("DejaVu Sans");
  // Tenths of a point (100 = 10 pt), whole numbers so the file round-trips exactly.
  int size = 100;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QColor color = Qt::black;
  bool operator==(const FontSpec &) const = default;
};

struct FrameSpec {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
  int width = 1;  // tenths of a millimetre
  QColor color = Qt::black;
  bool operator==(const FrameSpec &) const = default;
};

// The designer's locks. Controls of one non-zero `groupId` move together.
struct Locks {
  int groupId = 0;
  bool blockDelete = false;
  bool blockMove = false;
  bool blockResize = false;
  bool blockEdit = false;
  bool blockChange = false;
  bool operator==(const Locks &) const = default;
};

struct Control {
  ControlKind kind = ControlKind::Label;
  QString name;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  FontSpec font;
  Alignment alignment = Alignment::Left;
  bool wordWrap = false;
  bool autoSize = false;
  bool transparent = true;
  QColor background = Qt::white;
  FrameSpec frame;
  bool fixBottomPosition = false;
  bool stretchHeightWithBand = false;
  Locks locks;

  // Label caption, expression text, memo lines (one per line), rich text as RTF.
  QString text;
  int degree = 0;  // labels and expressions: rotation in degrees
  QString mask;    // display format of expressions, DB text and system data
  // DB text, DB rich text, DB image and chart: the field and the dataset it belongs to.
  QString dataset;
  QString field;
  // DB text: value maps ("value=shown"), then its printing rules.
  QStringList mapList;
  bool suppressRepeatedValues = false;
  bool reprintOnNewPage = false;
  bool blankIfZero = false;
  SysDataKind sysData = SysDataKind::Date;
  ShapeKind shape = ShapeKind::Rectangle;
  int penWidth = 1;  // tenths of a millimetre
  QColor penColor = Qt::black;
  QColor brushColor = Qt::transparent;
  // Image: the picture's file bytes (PNG, JPEG, BMP), kept as they came.
  QByteArray picture;
  bool stretch = false;
  bool center = false;
  // Chart: the category field and the value fields of `dataset`.
  ChartKind chart = ChartKind::Bar;
  QStringList valueFields;
  bool operator==(const Control &) const = default;
};

struct Band {
  BandKind kind = BandKind::Detail;
  QString name;
  int height = 0;
  bool stretch = false;
  bool forceNewPage = false;
  bool keepTogether = false;
  // Group header: the expression whose change starts a group. Group footer: the header it closes.
  QString expression;
  QString groupHeader;
  // Group header: the detail rows are put in order of this group's expression (and of every group
  // outside it) before they print, so rows of one group that the caller wrote apart print together.
  bool orderRows = false;
  // Detail and sub-detail: the dataset run through; sub-detail: linked to `masterDataset`.
  QString dataset;
  QString masterDataset;
  // Child: the band it follows.
  QString parentBand;
  int loopCount = 1;  // loop band: printed this many times
  QStringList lines;  // strings band: printed once per line
  QList<Control> controls;
  bool operator==(const Band &) const = default;
};

struct ReportDefinition {
  PageSetup page;
  QStringList datasets;  // report-data names, in order
  QList<Band> bands;
  bool operator==(const ReportDefinition &) const = default;
};

}  // namespace kivo::report

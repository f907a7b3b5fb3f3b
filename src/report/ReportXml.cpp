/*
 * Turns the XML text of a report into a ReportDefinition and back, and loads and saves that text
 * as files. Reading runs in stages: size and binary checks, a pass over the raw tokens, then
 * Reader builds the definition and checks the names in it that refer to each other. A problem met
 * in the token pass or in Reader is thrown as Fail and becomes a full sentence in one place,
 * readReportDefinition. Reader and Writer share the name tables and have to agree on attribute
 * names and defaults, because Writer leaves out values that equal the default.
 */
#include "report/ReportXml.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <utility>

namespace kivo::report {

namespace ReportXml_ {

// Caps of a hostile file. A real report is a few hundred elements a few levels deep.
constexpr int kMaxDepth = 16;
constexpr int kMaxElements = 200000;
constexpr qsizetype kMaxPictureBytes = 8 * 1024 * 1024;
// Applies to one element's text at a time, counted in UTF-16 units. Attribute values have their
// own limit of 4096 in Reader::string.
constexpr qsizetype kMaxText = 1024 * 1024;
constexpr int kMaxLength = 100000;  // 10 m in tenths of a millimetre

// Thrown to give up reading. The message is a clause, without capital or full stop, because
// readReportDefinition puts it after "is damaged or not a report:" and adds the full stop itself.
struct Fail {
  QString message;
};

// Pairs an enum value with its spelling in the file. Both directions search the same table, so a
// value added here can be read and written at once. N must match the number of entries: too large
// a count would leave value-initialised entries with a null name.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char *>, N>;

// The strings in these tables are the file format itself. Changing one makes existing files that
// use it fail to load, while the order matters just for the first entry, which nameOf falls back
// to.
constexpr NameTable<PaperSize, 6> kPapers{{{PaperSize::A4, "A4"},
                                           {PaperSize::A5, "A5"},
                                           {PaperSize::A3, "A3"},
                                           {PaperSize::Letter, "Letter"},
                                           {PaperSize::Legal, "Legal"},
                                           {PaperSize::Custom, "Custom"}}};
constexpr NameTable<Orientation, 2> kOrientations{
    {{Orientation::Portrait, "Portrait"}, {Orientation::Landscape, "Landscape"}}};
constexpr NameTable<Duplex, 3> kDuplexes{
    {{Duplex::None, "None"}, {Duplex::LongEdge, "LongEdge"}, {Duplex::ShortEdge, "ShortEdge"}}};
constexpr NameTable<Alignment, 3> kAlignments{
    {{Alignment::Left, "Left"}, {Alignment::Center, "Center"}, {Alignment::Right, "Right"}}};
constexpr NameTable<ShapeKind, 5> kShapes{{{ShapeKind::Rectangle, "Rectangle"},
                                           {ShapeKind::Circle, "Circle"},
                                           {ShapeKind::HorizontalLine, "HorizontalLine"},
                                           {ShapeKind::VerticalLine, "VerticalLine"},
                                           {ShapeKind::RoundedRectangle, "RoundedRectangle"}}};
constexpr NameTable<ChartKind, 4> kCharts{
    {{ChartKind::Bar, "Bar"}, {ChartKind::Line, "Line"}, {ChartKind::Area, "Area"}, {ChartKind::Pie, "Pie"}}};
constexpr NameTable<SysDataKind, 8> kSysData{{{SysDataKind::Date, "Date"},
                                              {SysDataKind::Time, "Time"},
                                              {SysDataKind::DateTime, "DateTime"},
                                              {SysDataKind::PageNumber, "PageNumber"},
                                              {SysDataKind::PageCount, "PageCount"},
                                              {SysDataKind::ReportTitle, "ReportTitle"},
                                              {SysDataKind::DetailCount, "DetailCount"},
                                              {SysDataKind::DetailNo, "DetailNo"}}};
// Plain bands share one element told apart by `type`; the others have their own element.
constexpr NameTable<BandKind, 12> kBandTypes{{{BandKind::Title, "Title"},
                                              {BandKind::PageHeader, "PageHeader"},
                                              {BandKind::PageFooter, "PageFooter"},
                                              {BandKind::ColumnHeader, "ColumnHeader"},
                                              {BandKind::Detail, "Detail"},
                                              {BandKind::GroupFooter, "GroupFooter"},
                                              {BandKind::Summary, "Summary"},
                                              {BandKind::GroupHeader, "TQRDesignGroup"},
                                              {BandKind::Child, "TQRDesignChildBand"},
                                              {BandKind::SubDetail, "TQRDesignSubdetail"},
                                              {BandKind::Loop, "TQRDesignLoopband"},
                                              {BandKind::Strings, "TQRDesignStringsband"}}};
// Stands outside kBandTypes because it names no kind by itself: the kind comes from the element's
// type attribute. Names in that table that begin with "TQR" are elements, the others are values of
// type.
constexpr const char *kPlainBand = "TQRDesignBand";
constexpr NameTable<ControlKind, 11> kControls{{{ControlKind::Label, "TQRDesignLabel"},
                                                {ControlKind::Expression, "TQRDesignExpr"},
                                                {ControlKind::DBText, "TQRDesignDBText"},
                                                {ControlKind::SysData, "TQRDesignSysdata"},
                                                {ControlKind::Memo, "TQRDesignMemo"},
                                                {ControlKind::RichText, "TQRDesignRichtext"},
                                                {ControlKind::DBRichText, "TQRDesignDBRichtext"},
                                                {ControlKind::Shape, "TQRDesignShape"},
                                                {ControlKind::Image, "TQRDesignImage"},
                                                {ControlKind::DBImage, "TQRDesignDBImage"},
                                                {ControlKind::Chart, "TQRDesignTeeChart"}}};

// Linear search, which is enough for tables of a dozen entries at most. A value that is not in the
// table yields the first name instead of null, so callers can pass the result on without a check;
// it also means an enum value left out of its table would be written under the wrong name.
template <typename E, std::size_t N>
const char *nameOf(const NameTable<E, N> &table, E value) {
  for (const auto &[v, name] : table) {
    if (v == value) {
      return name;
    }
  }
  return table[0].second;
}

// Exact, case-sensitive match: "A4" is found, "a4" is not. On failure *out keeps what it held, so
// callers test the result before they use the value.
template <typename E, std::size_t N>
bool valueOf(const NameTable<E, N> &table, QStringView name, E *out) {
  for (const auto &[v, n] : table) {
    if (name == QLatin1String(n)) {
      *out = v;
      return true;
    }
  }
  return false;
}

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

// The XML parser's own message without its full stop, as it goes inside a sentence of ours.
QString parserError(const QXmlStreamReader &x) {
  // QXmlStreamReader messages may end in a full stop; left in, it would stand in the middle of the
  // sentence, before the position and the closing full stop added later.
  QString e = x.errorString();
  while (e.endsWith(u'.')) {
    e.chop(1);
  }
  return tr("%1 (line %2, column %3)").arg(e).arg(x.lineNumber()).arg(x.columnNumber());
}

// Safety pass over the raw tokens before any structure is read: well-formed, no DTD (so no
// entity declarations, internal or external), no entity references, bounded depth and size.
void checkTokens(const QByteArray &bytes) {
  // A reader of its own, so that Reader later starts again from the first byte. Because this pass
  // runs to the end of the input, Reader's loops can take "no further start element" to mean the
  // end of the parent and not a syntax error.
  QXmlStreamReader x(bytes);
  int depth = 0;
  int elements = 0;
  while (!x.atEnd()) {
    switch (x.readNext()) {
    case QXmlStreamReader::DTD:
      throw Fail{tr("it declares a document type, which report files never do (line %1)").arg(x.lineNumber())};
    // The five predefined entities, such as the one for the ampersand, arrive as ordinary
    // characters and do not end up here.
    case QXmlStreamReader::EntityReference:
      throw Fail{tr("it uses the entity \"%1\" (line %2)").arg(x.name().toString()).arg(x.lineNumber())};
    case QXmlStreamReader::StartElement:
      // The root counts as level 1, so an element on level 16 passes and one on level 17 is
      // refused. Depth drops again at the end tag, whereas the element count below only grows.
      if (++depth > kMaxDepth) {
        throw Fail{tr("its elements nest deeper than %1 levels (line %2)").arg(kMaxDepth).arg(x.lineNumber())};
      }
      if (++elements > kMaxElements) {
        throw Fail{tr("it has more than %1 elements").arg(kMaxElements)};
      }
      break;
    case QXmlStreamReader::EndElement: --depth; break;
    default: break;
    }
  }
  // atEnd() also becomes true on a parse error, so the loop ends the same way for a broken file
  // and a complete one; this test tells them apart. Empty input is caught here too, as a premature
  // end of the document.
  if (x.hasError()) {
    throw Fail{parserError(x)};
  }
}

// Reads one document, once. The methods share the position of x_: a read method is entered on the
// start tag of its element and returns with that element's end tag consumed, so the caller's loop
// goes on with the next sibling. For an element with attributes the order is: ask for the
// attributes, call done(), then move on to children or text, since x_ holds the attributes of the
// current element only.
class Reader {
public:
  explicit Reader(const QByteArray &bytes) : x_(bytes) {}

  ReportDefinition read() {
    if (!x_.readNextStartElement() || x_.name() != u"KivoReport") {
      throw Fail{tr("its root element is not KivoReport")};
    }
    // A missing version gives 0, since fallbacks are not range-checked, and passes the comparison
    // below. The comparison comes before done(), so a newer file whose root has extra attributes
    // is reported as newer and not as having an unknown attribute.
    const int version = number(u"version", 0, 1, 1000000);
    if (version > kReportFormatVersion) {
      // A marker, not a message for the user: readReportDefinition recognises the "@newer " prefix
      // and cuts the number out after it. A translation of this text has to keep the prefix
      // unchanged.
      throw Fail{tr("@newer %1").arg(version)};
    }
    done();
    ReportDefinition d;
    bool pageSeen = false;
    while (x_.readNextStartElement()) {
      const QStringView name = x_.name();
      // A second Page matches none of the later branches either and ends as an unexpected element.
      // Page, Dataset and band elements may come in any order.
      if (name == u"Page" && !pageSeen) {
        pageSeen = true;
        readPage(d.page);
      } else if (name == u"Dataset") {
        d.datasets << string(u"name");
        done();
        endLeaf();
      } else if (name == QLatin1String(kPlainBand) || isBandElement(name)) {
        // The 1001st band is refused, with the same message as an unknown element.
        if (d.bands.size() >= 1000) {
          throw unexpected();
        }
        d.bands << readBand();
      } else {
        throw unexpected();
      }
    }
    if (!pageSeen) {
      throw Fail{tr("it has no Page element")};
    }
    // Has to wait until the whole root is read, because a Dataset element may stand after the band
    // that uses it.
    checkReferences(d);
    return d;
  }

private:
  // What the engine would otherwise trip over mid-run: names that point nowhere or twice.
  // Datasets and band names compare without regard to case, as fields do in expressions.
  static void checkReferences(const ReportDefinition &d) {
    // Names are lowered before they go into the sets and before each lookup, so "Listings" and
    // "LISTINGS" are one dataset. Listing a dataset twice is accepted; the set just holds it once.
    QSet<QString> datasets;
    for (const QString &ds : d.datasets) {
      datasets.insert(ds.toLower());
    }
    // An empty name means no dataset and passes; the bands that cannot do without one are checked
    // separately below.
    auto needDataset = [&](const QString &ds, const QString &who) {
      if (!ds.isEmpty() && !datasets.contains(ds.toLower())) {
        throw Fail{tr("\"%1\" reads the dataset \"%2\", which the report does not list").arg(who, ds)};
      }
    };
    // Filled while walking the bands in file order, so a lookup sees earlier bands only. That is
    // what enforces "before it" in the messages: a child band cannot follow a later band or
    // itself, as its own name goes in at the end of its turn.
    QSet<QString> bands, groups, controls;
    for (const Band &b : d.bands) {
      const QString who = b.name.isEmpty() ? tr("a band") : b.name;
      needDataset(b.dataset, who);
      needDataset(b.masterDataset, who);
      // An empty parentBand fails as well, since unnamed bands are not entered in the set. A band
      // that has children therefore needs a name.
      if (b.kind == BandKind::Child && !bands.contains(b.parentBand.toLower())) {
        throw Fail{tr("the child band \"%1\" follows \"%2\", which is no band before it").arg(who, b.parentBand)};
      }
      if (b.kind == BandKind::GroupHeader && b.expression.trimmed().isEmpty()) {
        throw Fail{tr("the group band \"%1\" has no expression to group on").arg(who)};
      }
      // A footer without a groupHeader is accepted. One that names a band must name a group band:
      // groups holds just those, so the name of an earlier Detail band is refused here although it
      // is in bands.
      if (b.kind == BandKind::GroupFooter && !b.groupHeader.isEmpty() && !groups.contains(b.groupHeader.toLower())) {
        throw Fail{
            tr("the group footer \"%1\" closes \"%2\", which is no group band before it").arg(who, b.groupHeader)};
      }
      if (b.kind == BandKind::SubDetail && b.dataset.isEmpty()) {
        throw Fail{tr("the sub-detail band \"%1\" has no dataset").arg(who)};
      }
      for (const Control &c : b.controls) {
        // The set is not reset between bands, so control names are unique across the whole report.
        // Several controls may be unnamed.
        if (!c.name.isEmpty() && controls.contains(c.name.toLower())) {
          throw Fail{tr("two controls are named \"%1\"").arg(c.name)};
        }
        controls.insert(c.name.toLower());
        needDataset(c.dataset, c.name.isEmpty() ? who : c.name);
      }
      if (!b.name.isEmpty()) {
        if (bands.contains(b.name.toLower())) {
          throw Fail{tr("two bands are named \"%1\"").arg(b.name)};
        }
        bands.insert(b.name.toLower());
        if (b.kind == BandKind::GroupHeader) {
          groups.insert(b.name.toLower());
        }
      }
    }
  }

  Fail unexpected() const {
    return Fail{tr("unexpected element \"%1\" (line %2)").arg(x_.name().toString()).arg(x_.lineNumber())};
  }
  Fail badAttribute(QStringView name, const QString &why) const {
    return Fail{tr("attribute \"%1\" of \"%2\" %3 (line %4)")
                    .arg(name.toString(), x_.name().toString(), why)
                    .arg(x_.lineNumber())};
  }

  // Reads an attribute and records that it was asked for, which is what done() checks against.
  // Asking through x_ directly, or through has(), leaves no record, and done() would then refuse
  // the attribute as unknown.
  QStringView raw(QStringView name) {
    used_.insert(name.toString());
    return x_.attributes().value(name.toString());
  }
  bool has(QStringView name) const { return x_.attributes().hasAttribute(name.toString()); }
  // An attribute that is present but empty returns the empty string, not the fallback.
  QString string(QStringView name, const QString &fallback = {}) {
    if (!has(name)) {
      raw(name);
      return fallback;
    }
    const QStringView v = raw(name);
    if (v.size() > 4096) {
      throw badAttribute(name, tr("is too long"));
    }
    return v.toString();
  }
  // Absent gives the fallback unchecked, so a caller can pass one outside min and max to recognise
  // a missing attribute. A present value is parsed as 64 bits and compared before the cast:
  // 3000000000 is refused by the range instead of wrapping to a negative int, and a number too
  // long even for 64 bits clears ok.
  int number(QStringView name, int fallback, int min, int max) {
    if (!has(name)) {
      raw(name);
      return fallback;
    }
    bool ok = false;
    const qlonglong v = raw(name).toLongLong(&ok);
    if (!ok || v < min || v > max) {
      throw badAttribute(name, tr("is not a whole number from %1 to %2").arg(min).arg(max));
    }
    return int(v);
  }
  // Accepts exactly the two words Writer produces; "True" and "1" are errors.
  bool flag(QStringView name, bool fallback) {
    if (!has(name)) {
      raw(name);
      return fallback;
    }
    const QStringView v = raw(name);
    if (v == u"true") {
      return true;
    }
    if (v == u"false") {
      return false;
    }
    throw badAttribute(name, tr("is neither true nor false"));
  }
  QColor color(QStringView name, const QColor &fallback) {
    if (!has(name)) {
      raw(name);
      return fallback;
    }
    const QString v = raw(name).toString();
    const QColor c = QColor::fromString(v);
    // QColor::fromString also understands colour names, so "red" would be valid without the test
    // for the leading "#". Shorter hex forms such as "#ff0000" still pass and are opaque.
    if (!v.startsWith(u'#') || !c.isValid()) {
      throw badAttribute(name, tr("is not a colour \"#aarrggbb\""));
    }
    return c;
  }
  // A missing attribute gives the fallback, but a present one with an unlisted name is an error: a
  // file with shape="Star" is refused instead of being shown with some other shape.
  template <typename E, std::size_t N>
  E choice(QStringView name, const NameTable<E, N> &table, E fallback) {
    if (!has(name)) {
      raw(name);
      return fallback;
    }
    E out = fallback;
    if (!valueOf(table, raw(name), &out)) {
      throw badAttribute(name, tr("has the unknown value \"%1\"").arg(raw(name).toString()));
    }
    return out;
  }
  // Every attribute of the element must have been asked for: an unknown one is a typo or a
  // feature of a format this build does not know, and either way the report would print wrong.
  void done() {
    for (const QXmlStreamAttribute &a : x_.attributes()) {
      if (!used_.contains(a.name().toString())) {
        throw badAttribute(a.name(), tr("is not known"));
      }
    }
    // The next element starts with an empty record. Otherwise a name asked for here, such as
    // "width", would count as known on an element that never reads it.
    used_.clear();
  }
  // Rejects child elements and, just as important, consumes the leaf's end tag. Without this call
  // the parent's loop would meet that end tag first, take it for its own end and drop the siblings
  // that follow.
  void endLeaf() {
    if (x_.readNextStartElement()) {
      throw unexpected();
    }
  }
  // Must be called on the start tag and leaves x_ on the matching end tag, so no endLeaf() follows
  // it. A nested element is an error and not merged into the text.
  QString text() {
    const QString t = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (x_.hasError()) {
      throw Fail{parserError(x_)};
    }
    if (t.size() > kMaxText) {
      throw Fail{tr("a text longer than %1 characters (line %2)").arg(kMaxText).arg(x_.lineNumber())};
    }
    return t;
  }
  // The table also holds plain type names, so the prefix test is needed: "TQRDesignGroup" is a
  // band element, while an element called "Detail" is not, as that word is valid only in the type
  // attribute.
  static bool isBandElement(QStringView name) {
    BandKind k{};
    return valueOf(kBandTypes, name, &k) && name.startsWith(u"TQR");
  }

  void readPage(PageSetup &p) {
    p.paper = choice(u"paper", kPapers, p.paper);
    // Custom gives 0 by 0 here, which the branch for custom paper does not use.
    const PaperDimensions named = paperDimensions(p.paper);
    if (p.paper == PaperSize::Custom) {
      p.width = number(u"width", 2100, 100, 20000);
      p.height = number(u"height", 2970, 100, 20000);
    } else {
      // A named paper carries its own size; a file that gives another one is lying about one of them.
      p.width = number(u"width", named.width, 0, kMaxLength);
      p.height = number(u"height", named.height, 0, kMaxLength);
      // A file normally leaves the size of named paper out and gets the table's. Given sizes must
      // match it exactly: A4 with width 2159 fails, since A4 is 2100 wide.
      if (p.width != named.width || p.height != named.height) {
        throw Fail{tr("it gives %1 paper the size %2 by %3 instead of %4 by %5 tenths of a millimetre (line %6)")
                       .arg(QLatin1String(nameOf(kPapers, p.paper)))
                       .arg(p.width)
                       .arg(p.height)
                       .arg(named.width)
                       .arg(named.height)
                       .arg(x_.lineNumber())};
      }
    }
    p.orientation = choice(u"orientation", kOrientations, p.orientation);
    p.duplex = choice(u"duplex", kDuplexes, p.duplex);
    p.leftMargin = number(u"leftMargin", p.leftMargin, 0, 5000);
    p.topMargin = number(u"topMargin", p.topMargin, 0, 5000);
    p.rightMargin = number(u"rightMargin", p.rightMargin, 0, 5000);
    p.bottomMargin = number(u"bottomMargin", p.bottomMargin, 0, 5000);
    p.columns = number(u"columns", p.columns, 1, 50);
    p.columnSpace = number(u"columnSpace", p.columnSpace, 0, 5000);
    p.title = string(u"title");
    p.prepareAutomatically = flag(u"prepareAutomatically", p.prepareAutomatically);
    p.printIfEmpty = flag(u"printIfEmpty", p.printIfEmpty);
    // Both pairs are measured against the shorter side, so the result holds whichever way the page
    // is turned. On A4 that side is 2100: top 1000 plus bottom 1100 is refused, top 1000 plus
    // bottom 1099 passes.
    if (p.leftMargin + p.rightMargin >= std::min(p.width, p.height) ||
        p.topMargin + p.bottomMargin >= std::min(p.width, p.height)) {
      throw Fail{tr("its margins leave no room on the page (line %1)").arg(x_.lineNumber())};
    }
    done();
    endLeaf();
  }

  // The attributes are read alike for each kind of band, so a loopCount on a Detail band is
  // accepted and kept; orderRows is the one tied to a kind here. What a kind requires is checked
  // later in checkReferences.
  Band readBand() {
    Band b;
    if (x_.name() == QLatin1String(kPlainBand)) {
      b.kind = choice(u"type", kBandTypes, BandKind::Detail);
      // The shared table would let type="TQRDesignGroup" through, giving one band two spellings.
      // Such a name is valid only as the element itself.
      if (QLatin1String(nameOf(kBandTypes, b.kind)).startsWith(QLatin1String("TQR"))) {
        throw badAttribute(u"type", tr("names a band with an element of its own"));
      }
    } else {
      // The result needs no test: read() comes here only for kPlainBand or a name isBandElement
      // has already found in this table.
      valueOf(kBandTypes, x_.name(), &b.kind);
    }
    b.name = string(u"name");
    b.height = number(u"height", 0, 0, kMaxLength);
    b.stretch = flag(u"stretch", false);
    b.forceNewPage = flag(u"forceNewPage", false);
    b.keepTogether = flag(u"keepTogether", false);
    b.expression = string(u"expression");
    b.groupHeader = string(u"groupHeader");
    b.orderRows = flag(u"orderRows", false);
    // Only a true value is refused; orderRows="false" on another kind passes.
    if (b.orderRows && b.kind != BandKind::GroupHeader) {
      throw badAttribute(u"orderRows", tr("is for group bands only"));
    }
    b.dataset = string(u"dataset");
    b.masterDataset = string(u"masterDataset");
    b.parentBand = string(u"parentBand");
    b.loopCount = number(u"loopCount", 1, 0, 100000);
    done();
    // Lines and controls may be mixed, and each list keeps its own order. Once a list is full, its
    // next element falls through to the error branch.
    while (x_.readNextStartElement()) {
      ControlKind kind{};
      if (x_.name() == u"Line" && b.lines.size() < 100000) {
        b.lines << text();
      } else if (valueOf(kControls, x_.name(), &kind) && b.controls.size() < 5000) {
        b.controls << readControl(kind);
      } else {
        throw unexpected();
      }
    }
    return b;
  }

  // Reads the attributes of all control kinds regardless of which one this is, so a Label with a
  // penWidth is valid. The literal fallbacks, such as 0 for Degree and false for Stretch, have to
  // equal the defaults of Control: Writer omits a value equal to that default, and a different
  // fallback here would change it on the next load.
  Control readControl(ControlKind kind) {
    Control c;
    c.kind = kind;
    c.name = string(u"name");
    c.left = number(u"left", 0, -kMaxLength, kMaxLength);
    c.top = number(u"top", 0, -kMaxLength, kMaxLength);
    c.width = number(u"width", 0, 0, kMaxLength);
    c.height = number(u"height", 0, 0, kMaxLength);
    c.alignment = choice(u"alignment", kAlignments, c.alignment);
    c.wordWrap = flag(u"wordWrap", c.wordWrap);
    c.autoSize = flag(u"autoSize", c.autoSize);
    c.transparent = flag(u"transparent", c.transparent);
    c.background = color(u"background", c.background);
    c.fixBottomPosition = flag(u"FixBottomPosition", c.fixBottomPosition);
    c.stretchHeightWithBand = flag(u"StretchHeightWithBand", c.stretchHeightWithBand);
    c.degree = number(u"Degree", 0, -360, 360);
    c.mask = string(u"mask");
    c.dataset = string(u"dataset");
    c.field = string(u"field");
    c.suppressRepeatedValues = flag(u"SuppressRepeatedValues", false);
    c.reprintOnNewPage = flag(u"ReprintOnNewPage", false);
    c.blankIfZero = flag(u"BlankIfZero", false);
    c.sysData = choice(u"data", kSysData, c.sysData);
    c.shape = choice(u"shape", kShapes, c.shape);
    c.penWidth = number(u"penWidth", c.penWidth, 0, 1000);
    c.penColor = color(u"penColor", c.penColor);
    c.brushColor = color(u"brushColor", c.brushColor);
    c.stretch = flag(u"Stretch", false);
    c.center = flag(u"Center", false);
    c.chart = choice(u"chart", kCharts, c.chart);
    done();
    bool fontSeen = false, frameSeen = false, locksSeen = false, textSeen = false, pictureSeen = false;
    while (x_.readNextStartElement()) {
      const QStringView n = x_.name();
      // exchange returns the old flag and sets it, so the first Font is taken and a second one
      // falls through to unexpected(). The name is compared first, so other elements leave the
      // flag alone.
      if (n == u"Font" && !std::exchange(fontSeen, true)) {
        c.font.family = string(u"family", c.font.family);
        c.font.size = number(u"size", c.font.size, 10, 20000);
        c.font.bold = flag(u"bold", false);
        c.font.italic = flag(u"italic", false);
        c.font.underline = flag(u"underline", false);
        c.font.color = color(u"color", c.font.color);
        done();
        endLeaf();
      } else if (n == u"Frame" && !std::exchange(frameSeen, true)) {
        c.frame.left = flag(u"left", false);
        c.frame.top = flag(u"top", false);
        c.frame.right = flag(u"right", false);
        c.frame.bottom = flag(u"bottom", false);
        c.frame.width = number(u"width", c.frame.width, 0, 1000);
        c.frame.color = color(u"color", c.frame.color);
        done();
        endLeaf();
      } else if (n == u"Locks" && !std::exchange(locksSeen, true)) {
        c.locks.groupId = number(u"GroupID", 0, 0, 1000000);
        c.locks.blockDelete = flag(u"BlockDelete", false);
        c.locks.blockMove = flag(u"BlockMove", false);
        c.locks.blockResize = flag(u"BlockResize", false);
        c.locks.blockEdit = flag(u"BlockEdit", false);
        c.locks.blockChange = flag(u"BlockChange", false);
        // The old designer's own marker: read and ignored.
        flag(u"QRDesigner", false);
        done();
        endLeaf();
      } else if (n == u"Text" && !std::exchange(textSeen, true)) {
        // Comes before text(), which moves x_ past the start tag. As nothing has been asked for,
        // any attribute on this element is an error.
        done();
        c.text = text();
      } else if (n == u"Map" && c.mapList.size() < 10000) {
        done();
        c.mapList << text();
      } else if (n == u"Value" && c.valueFields.size() < 100) {
        c.valueFields << string(u"field");
        done();
        endLeaf();
      } else if (n == u"Picture" && !std::exchange(pictureSeen, true)) {
        // The fallback -1 can never equal a decoded size, so a Picture without the bytes attribute
        // is refused below.
        const int bytes = number(u"bytes", -1, 0, int(kMaxPictureBytes));
        done();
        const QString t = text();
        // Decoding stops with an error at a character outside the base64 alphabet instead of
        // skipping it, and the declared size then catches data that was cut short but still
        // decodes. Writer puts the base64 out as one unbroken run, which this requires.
        const auto decoded = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != bytes) {
          throw Fail{
              tr("its picture does not hold the %1 bytes it declares (line %2)").arg(bytes).arg(x_.lineNumber())};
        }
        c.picture = *decoded;
      } else {
        throw unexpected();
      }
    }
    return c;
  }

  QXmlStreamReader x_;
  QSet<QString> used_;
};

// Defaults written only when changed, so a file shows what its author set.
class Writer {
public:
  // Writes into the caller's array, which must outlive the Writer. The indentation is ignored on
  // reading, because readNextStartElement passes over text between elements.
  explicit Writer(QByteArray *out) : w_(out) { w_.setAutoFormatting(true); }

  void write(const ReportDefinition &d) {
    w_.writeStartDocument();
    w_.writeStartElement(QStringLiteral("KivoReport"));
    w_.writeAttribute(QStringLiteral("version"), QString::number(kReportFormatVersion));
    writePage(d.page);
    for (const QString &ds : d.datasets) {
      w_.writeEmptyElement(QStringLiteral("Dataset"));
      w_.writeAttribute(QStringLiteral("name"), ds);
    }
    for (const Band &b : d.bands) {
      writeBand(b);
    }
    w_.writeEndElement();
    w_.writeEndDocument();
  }

private:
  // With the default left at empty, an empty string is omitted and comes back as Reader's empty
  // fallback.
  void attr(const char *name, const QString &v, const QString &def = {}) {
    if (v != def) {
      w_.writeAttribute(QLatin1String(name), v);
    }
  }
  void attr(const char *name, int v, int def) {
    if (v != def) {
      w_.writeAttribute(QLatin1String(name), QString::number(v));
    }
  }
  // Kept apart from the int version so that flags are written as words; Reader::flag would refuse
  // 0 and 1.
  void attr(const char *name, bool v, bool def) {
    if (v != def) {
      w_.writeAttribute(QLatin1String(name), v ? QStringLiteral("true") : QStringLiteral("false"));
    }
  }
  void attr(const char *name, const QColor &v, const QColor &def) {
    if (v != def) {
      // HexArgb keeps the alpha channel, so opaque red becomes "#ffff0000" and a translucent
      // colour survives the round trip.
      w_.writeAttribute(QLatin1String(name), v.name(QColor::HexArgb));
    }
  }
  template <typename E, std::size_t N>
  void attr(const char *name, const NameTable<E, N> &table, E v, E def) {
    if (v != def) {
      w_.writeAttribute(QLatin1String(name), QLatin1String(nameOf(table, v)));
    }
  }

  void writePage(const PageSetup &p) {
    const PageSetup def;
    // QXmlStreamWriter still takes attributes after writeEmptyElement until something else is
    // written, so the attributes must follow at once, and there is no matching writeEndElement.
    // The same holds for the other empty elements below.
    w_.writeEmptyElement(QStringLiteral("Page"));
    w_.writeAttribute(QStringLiteral("paper"), QLatin1String(nameOf(kPapers, p.paper)));
    // For named paper the size is left out and Reader fills it in from paperDimensions. Custom
    // paper has no other source, so its size is written even when it equals Reader's fallback.
    if (p.paper == PaperSize::Custom) {
      w_.writeAttribute(QStringLiteral("width"), QString::number(p.width));
      w_.writeAttribute(QStringLiteral("height"), QString::number(p.height));
    }
    attr("orientation", kOrientations, p.orientation, def.orientation);
    attr("duplex", kDuplexes, p.duplex, def.duplex);
    attr("leftMargin", p.leftMargin, def.leftMargin);
    attr("topMargin", p.topMargin, def.topMargin);
    attr("rightMargin", p.rightMargin, def.rightMargin);
    attr("bottomMargin", p.bottomMargin, def.bottomMargin);
    attr("columns", p.columns, def.columns);
    attr("columnSpace", p.columnSpace, def.columnSpace);
    attr("title", p.title);
    attr("prepareAutomatically", p.prepareAutomatically, def.prepareAutomatically);
    attr("printIfEmpty", p.printIfEmpty, def.printIfEmpty);
  }

  void writeBand(const Band &b) {
    const Band def;
    const QLatin1String own(nameOf(kBandTypes, b.kind));
    // Reverses readBand: a GroupHeader is written as a TQRDesignGroup element, a Summary as
    // TQRDesignBand with type="Summary". The type is written for Detail too, although Reader would
    // assume it.
    if (own.startsWith(QLatin1String("TQR"))) {
      w_.writeStartElement(own);
    } else {
      w_.writeStartElement(QLatin1String(kPlainBand));
      w_.writeAttribute(QStringLiteral("type"), own);
    }
    attr("name", b.name);
    attr("height", b.height, def.height);
    attr("stretch", b.stretch, def.stretch);
    attr("forceNewPage", b.forceNewPage, def.forceNewPage);
    attr("keepTogether", b.keepTogether, def.keepTogether);
    attr("expression", b.expression);
    attr("groupHeader", b.groupHeader);
    attr("orderRows", b.orderRows, def.orderRows);
    attr("dataset", b.dataset);
    attr("masterDataset", b.masterDataset);
    attr("parentBand", b.parentBand);
    attr("loopCount", b.loopCount, def.loopCount);
    // Attributes have to be complete before the first child element is written. Lines go before
    // controls whatever their mix in the file that was read.
    for (const QString &line : b.lines) {
      w_.writeTextElement(QStringLiteral("Line"), line);
    }
    for (const Control &c : b.controls) {
      writeControl(c);
    }
    w_.writeEndElement();
  }

  // Each attribute is compared with a default-built Control. A new field needs a line here and one
  // in readControl, with the same attribute name and the same default; a name Reader does not ask
  // for makes the saved file fail to load.
  void writeControl(const Control &c) {
    const Control def;
    w_.writeStartElement(QLatin1String(nameOf(kControls, c.kind)));
    attr("name", c.name);
    attr("left", c.left, def.left);
    attr("top", c.top, def.top);
    attr("width", c.width, def.width);
    attr("height", c.height, def.height);
    attr("alignment", kAlignments, c.alignment, def.alignment);
    attr("wordWrap", c.wordWrap, def.wordWrap);
    attr("autoSize", c.autoSize, def.autoSize);
    attr("transparent", c.transparent, def.transparent);
    attr("background", c.background, def.background);
    attr("FixBottomPosition", c.fixBottomPosition, def.fixBottomPosition);
    attr("StretchHeightWithBand", c.stretchHeightWithBand, def.stretchHeightWithBand);
    attr("Degree", c.degree, def.degree);
    attr("mask", c.mask);
    attr("dataset", c.dataset);
    attr("field", c.field);
    attr("SuppressRepeatedValues", c.suppressRepeatedValues, def.suppressRepeatedValues);
    attr("ReprintOnNewPage", c.reprintOnNewPage, def.reprintOnNewPage);
    attr("BlankIfZero", c.blankIfZero, def.blankIfZero);
    attr("data", kSysData, c.sysData, def.sysData);
    attr("shape", kShapes, c.shape, def.shape);
    attr("penWidth", c.penWidth, def.penWidth);
    attr("penColor", c.penColor, def.penColor);
    attr("brushColor", c.brushColor, def.brushColor);
    attr("Stretch", c.stretch, def.stretch);
    attr("Center", c.center, def.center);
    attr("chart", kCharts, c.chart, def.chart);
    // The element appears if any part differs, and then holds just the parts that do. A font
    // changed to bold alone gives a Font with the single attribute bold.
    if (c.font != def.font) {
      w_.writeEmptyElement(QStringLiteral("Font"));
      attr("family", c.font.family, def.font.family);
      attr("size", c.font.size, def.font.size);
      attr("bold", c.font.bold, def.font.bold);
      attr("italic", c.font.italic, def.font.italic);
      attr("underline", c.font.underline, def.font.underline);
      attr("color", c.font.color, def.font.color);
    }
    if (c.frame != def.frame) {
      w_.writeEmptyElement(QStringLiteral("Frame"));
      attr("left", c.frame.left, def.frame.left);
      attr("top", c.frame.top, def.frame.top);
      attr("right", c.frame.right, def.frame.right);
      attr("bottom", c.frame.bottom, def.frame.bottom);
      attr("width", c.frame.width, def.frame.width);
      attr("color", c.frame.color, def.frame.color);
    }
    // The marker QRDesigner, which Reader accepts here, is not kept in the definition and so
    // disappears when a report is saved again.
    if (c.locks != def.locks) {
      w_.writeEmptyElement(QStringLiteral("Locks"));
      attr("GroupID", c.locks.groupId, def.locks.groupId);
      attr("BlockDelete", c.locks.blockDelete, false);
      attr("BlockMove", c.locks.blockMove, false);
      attr("BlockResize", c.locks.blockResize, false);
      attr("BlockEdit", c.locks.blockEdit, false);
      attr("BlockChange", c.locks.blockChange, false);
    }
    if (!c.text.isEmpty()) {
      w_.writeTextElement(QStringLiteral("Text"), c.text);
    }
    // Written even when a line is empty, so the number and positions of the entries are kept.
    for (const QString &m : c.mapList) {
      w_.writeTextElement(QStringLiteral("Map"), m);
    }
    for (const QString &v : c.valueFields) {
      w_.writeEmptyElement(QStringLiteral("Value"));
      w_.writeAttribute(QStringLiteral("field"), v);
    }
    if (!c.picture.isEmpty()) {
      w_.writeStartElement(QStringLiteral("Picture"));
      // The size before encoding: 3 bytes become 4 base64 characters but are declared as 3, which
      // is what Reader compares after decoding.
      w_.writeAttribute(QStringLiteral("bytes"), QString::number(c.picture.size()));
      w_.writeCharacters(QString::fromLatin1(c.picture.toBase64()));
      w_.writeEndElement();
    }
    w_.writeEndElement();
  }

  QXmlStreamWriter w_;
};

// The old designer's files are Delphi component streams ("TPF0"); anything else with NUL bytes
// near the start is not text at all.
bool looksBinary(const QByteArray &bytes) { return bytes.startsWith("TPF0") || bytes.left(4096).contains('\0'); }

}  // namespace ReportXml_

// Portrait sizes in tenths of a millimetre, so A4 at 210 by 297 mm is 2100 by 2970. Custom has no
// size of its own and gives 0 by 0, which callers must not use as a page size. Changing a number
// here makes files that state the old size for that paper fail in readPage.
PaperDimensions paperDimensions(PaperSize paper) {
  switch (paper) {
  case PaperSize::A4: return {2100, 2970};
  case PaperSize::A5: return {1480, 2100};
  case PaperSize::A3: return {2970, 4200};
  case PaperSize::Letter: return {2159, 2794};
  case PaperSize::Legal: return {2159, 3556};
  case PaperSize::Custom: break;
  }
  return {0, 0};
}

// Never throws Fail to its caller: either ok is set and the definition filled, or error holds a
// sentence for the user. The file name serves the messages only; nothing is opened here.
ReportReadResult readReportDefinition(const QByteArray &bytes, const QString &fileName) {
  using namespace ReportXml_;
  ReportReadResult result;
  // Shows the name without its folder. A path that ends in a slash has no last part and is shown
  // whole.
  const QString shown = QFileInfo(fileName).fileName().isEmpty() ? fileName : QFileInfo(fileName).fileName();
  if (bytes.size() > kMaxReportFileBytes) {
    result.error = tr("The report file \"%1\" is larger than %2 MB and is not read.")
                       .arg(shown)
                       .arg(kMaxReportFileBytes / (1024 * 1024));
    return result;
  }
  // Must come before looksBinary, which matches "TPF0" as well and would give the general message
  // without the advice to recreate the report.
  if (bytes.startsWith("TPF0")) {
    result.error = tr("The report file \"%1\" is an old binary report, which this version cannot read. "
                      "Recreate the report in the report designer.")
                       .arg(shown);
    return result;
  }
  // A NUL in the first 4096 bytes is enough, so XML saved as UTF-16 also ends here, as its plain
  // letters contain zero bytes.
  if (looksBinary(bytes)) {
    result.error = tr("The report file \"%1\" is binary, not a report of this version (an old report "
                      "or another kind of file).")
                       .arg(shown);
    return result;
  }
  try {
    checkTokens(bytes);
    Reader reader(bytes);
    // Assigned only once read() has returned, so a failure halfway leaves no partly filled
    // definition in the result.
    result.definition = reader.read();
    result.ok = true;
  } catch (const Fail &fail) {
    // The prefix is 7 characters long, so "@newer 12" leaves "12" for the message.
    if (fail.message.startsWith(QLatin1String("@newer "))) {
      result.error = tr("The report file \"%1\" was written by a newer version of Vendara (report format "
                        "%2; this version reads up to %3). Update Vendara to open it.")
                         .arg(shown, fail.message.mid(7))
                         .arg(kReportFormatVersion);
    } else {
      // Both texts go in through one arg call, which replaces the placeholders in a single pass.
      // With two calls, a "%2" in the file name would be taken for the place of the message.
      result.error = tr("The report file \"%1\" is damaged or not a report: %2.").arg(shown, fail.message);
    }
  }
  return result;
}

// Handles what concerns the file on disk and shows its full path, while errors in the content come
// from readReportDefinition and show the bare name. The missing file is tested first to get a
// message of its own instead of the system's text for a failed open.
ReportReadResult loadReportDefinition(const QString &fileName) {
  using ReportXml_::tr;
  ReportReadResult result;
  QFile file(fileName);
  if (!file.exists()) {
    result.error = tr("The report file \"%1\" does not exist.").arg(fileName);
    return result;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = tr("The report file \"%1\" cannot be opened: %2.").arg(fileName, file.errorString());
    return result;
  }
  // Read one byte past the cap, so a larger file is told apart without reading it whole.
  return readReportDefinition(file.read(kMaxReportFileBytes + 1), fileName);
}

// Checks none of Reader's rules, so the definition must already keep them: unique names, parents
// before their children, values within range. Otherwise the text is produced but cannot be read
// back.
QByteArray reportDefinitionXml(const ReportDefinition &definition) {
  QByteArray out;
  ReportXml_::Writer(&out).write(definition);
  return out;
}

// The error pointer may be null and is left untouched on success.
bool saveReportDefinition(const ReportDefinition &definition, const QString &fileName, QString *error) {
  using ReportXml_::tr;
  QSaveFile file(fileName);
  const QByteArray bytes = reportDefinitionXml(definition);
  // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening,
  // writing or committing fails, the chain stops there, the new data is discarded and an existing
  // report stays as it was. Without commit() nothing would be saved at all.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) {
      *error = tr("The report file \"%1\" cannot be saved: %2.").arg(fileName, file.errorString());
    }
    return false;
  }
  return true;
}

}  // namespace kivo::report

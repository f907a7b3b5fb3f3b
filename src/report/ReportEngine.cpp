/*
 * Turns a report definition and its datasets into a list of laid-out pages. One engine object
 * compiles the bands and their expressions, walks the master dataset row by row, lays each band
 * out as elements relative to its own corner, and then places those elements at a cursor shared by
 * all the printing methods. Groups open and close as their values change, and totals are fed after
 * each row is printed. Page counts in headers and footers are filled in at the end, while a count
 * needed elsewhere makes the entry function run a second, fresh engine. Compiling must come before
 * everything else, because layouts and deferred texts keep pointers into the compiled bands.
 */
#include "report/ReportEngine.h"

#include "common/Useful.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "report/PageSpill.h"
#include "report/ReportExpression.h"
#include "richtext/RichText2PlainText.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::report {

namespace ReportEngine_ {

// Lengths here are tenths of a millimetre, and 96 pixels make an inch of 254 such units, so a
// picture 96 pixels wide comes out 25.4 mm wide.
constexpr double kTenthMmPerPixel = 254.0 / 96.0;  // a picture's pixel at screen resolution

// A fault in a definition or its data, with where it lies; becomes PrepareResult::error.
struct EngineError {
  QString message;
};

// Carries no data: it unwinds the whole preparation from wherever progress is reported, and
// prepareReport turns it into the Cancelled status.
class Cancelled {};

// `relative` ("Pic2/A001.jpg") below `folder`, every part found without regard to case; empty
// when a part is missing.
QString findEntryPath(QString folder, const QString &relative) {
  // Empty parts are dropped, so a leading or doubled slash does no harm. "Pic2/A001.jpg" takes two
  // steps: the entry found for "Pic2" becomes the folder in which "A001.jpg" is looked for.
  const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    folder = FindEntryNoCase(FolderWithSlash(folder), parts[i], !last);
    if (folder.isEmpty()) {
      return {};
    }
  }
  // Without any part the loop never ran and `folder` is still the starting folder, which is not a
  // match, so the answer is empty.
  return parts.isEmpty() ? QString() : folder;
}

// The picture file a DB picture's field names: the name as given, then with ".bmp", ".jpg" and
// ".ThumbNail" added. Relative names against the pictures folder (the current folder when unset).
QString findPictureFile(const QString &name, const QString &picturesFolder) {
  const bool absolute = QDir::isAbsolutePath(name);
  // An absolute name is walked from the root like any other path, so its folders are matched
  // without regard to case too: "/data/a.jpg" is looked up as "data" and then "a.jpg".
  const QString root =
      absolute ? QStringLiteral("/") : (picturesFolder.isEmpty() ? QDir::currentPath() : picturesFolder);
  // The order decides which file wins: the empty extension comes first, so a name that already
  // carries its extension is not passed over for a longer one.
  for (const char *ext : {"", ".bmp", ".jpg", ".ThumbNail"}) {
    const QString found = findEntryPath(root, name + QLatin1String(ext));
    if (!found.isEmpty()) {
      return found;
    }
  }
  return {};
}

// The order of rows put in order of their groups: empty values first, then booleans, numbers,
// text and dates, each among its own kind by value (text without regard to case).
int compareForOrder(const ExprValue &a, const ExprValue &b) {
  // Values of different kinds are ranked by kind alone, so a number is never compared with a text
  // and a column of mixed values still gets one consistent order.
  if (a.v.index() != b.v.index()) {
    return a.v.index() < b.v.index() ? -1 : 1;
  }
  const auto three = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (a.isBool()) {
    return three(std::get<bool>(a.v), std::get<bool>(b.v));
  }
  if (a.isNumber()) {
    return three(std::get<double>(a.v), std::get<double>(b.v));
  }
  if (a.isText()) {
    // Texts that differ in case alone compare as equal, so a stable sort leaves such rows in the
    // dataset's own order.
    return QString::compare(std::get<QString>(a.v), std::get<QString>(b.v), Qt::CaseInsensitive);
  }
  if (a.isDateTime()) {
    return three(std::get<QDateTime>(a.v), std::get<QDateTime>(b.v));
  }
  // Two empty values are equal.
  return 0;
}

// Puts a dataset back on the row it stood on when made (if that row still exists).
class PositionKeeper {
public:
  explicit PositionKeeper(db::Dataset *dataset) : m_dataset(dataset), m_at(dataset->bookmark()) {}
  ~PositionKeeper() {
    // Without a valid bookmark there is no row to go back to, so the dataset is left as it is.
    if (!m_at.isValid()) {
      return;
    }
    // The report is prepared; a dataset that cannot go back stays where the walk left it.
    db::restoreAfterScope(*m_dataset, false, [this] { m_dataset->gotoBookmark(m_at); });
  }
  // A copy would move the dataset back a second time when it is destroyed.
  PositionKeeper(const PositionKeeper &) = delete;
  PositionKeeper &operator=(const PositionKeeper &) = delete;

private:
  db::Dataset *m_dataset;
  db::Bookmark m_at;
};

// Text with "%%expression%%" parts (memo and rich-text lines).
struct TemplatePart {
  // A part is one or the other: when `expression` is set the literal is empty and is not read.
  QString literal;
  std::optional<Expression> expression;
};

struct CompiledControl {
  // Points into the report definition, which therefore has to outlive the engine.
  const Control *control = nullptr;
  std::optional<Expression> expression;  // Expression controls
  std::vector<TemplatePart> parts;       // Memo and rich text
  QImage image;                          // Image controls, decoded once
  // Set by emitLayouts when a text is really placed on a page, not when it is laid out; `hasLast`
  // tells an empty last text from none at all.
  QString lastPrinted;                   // SuppressRepeatedValues
  bool hasLast = false;
  QString where;  // "band \"x\", control \"y\"" for messages
};

struct CompiledBand {
  const Band *band = nullptr;
  std::vector<CompiledControl> controls;
  std::optional<Expression> groupExpression;
  // The value the open group stands for; printRow compares each new row with it while `groupOpen`
  // is set.
  ExprValue groupValue;
  bool groupOpen = false;
  // An index into the engine's band list, as in the two lists below; -1 when the group has no
  // footer.
  int footer = -1;              // group header: its footer band
  std::vector<int> children;    // child bands printed after this one
  std::vector<int> subDetails;  // detail: sub-detail bands over its rows
  QString line;                 // strings band: the line being printed
};

// One band laid out, not yet placed: elements relative to the band's top left.
struct BandLayout {
  int band = -1;
  double height = 0;
  QList<PageElement> elements;
  // Held back here because a layout may be thrown away and made again on the next page;
  // emitLayouts copies these to the controls once the band has its place.
  std::vector<std::pair<CompiledControl *, QString>> printed;  // for SuppressRepeatedValues
  // Page-count texts to fill in at the end: element index and the control's expression.
  std::vector<std::pair<int, CompiledControl *>> deferred;
};

ExprValue fieldToValue(const db::Field &field) {
  if (field.isNull()) {
    return {};
  }
  const db::FieldType type = field.type();
  if (db::isTextType(type)) {
    return ExprValue::text(field.asString());
  }
  // Whole numbers and fractions both become doubles, so expressions and group order deal with one
  // kind of number.
  if (db::isIntegerType(type) || db::isFloatType(type)) {
    return ExprValue::number(field.asFloat());
  }
  switch (type) {
  // A date becomes midnight of that day, which lets dates and timestamps be compared and formatted
  // in the same way.
  case db::FieldType::Date: return ExprValue::dateTime(QDateTime(field.asDate(), QTime(0, 0)));
  case db::FieldType::Timestamp: return ExprValue::dateTime(field.asDateTime());
  // A time of day has no kind of its own here. As zero-padded text it still sorts correctly:
  // "09:05:00" comes before "10:00:00".
  case db::FieldType::Time: return ExprValue::text(field.asTime().toString(QStringLiteral("hh:mm:ss")));
  case db::FieldType::Logical: return ExprValue::boolean(field.asBoolean());
  default: return {};  // pictures and binary data print through DB image controls only
  }
}

QString controlWhere(const Band &band, const Control &control) {
  return QStringLiteral("band \"%1\", control \"%2\"").arg(band.name, control.name);
}

class Engine : public ExpressionContext {
public:
  Engine(const ReportDefinition &definition, const ReportDataContext &data, const PrepareOptions &options,
         int knownPageCount)
      : m_def(definition), m_data(data), m_options(options), m_knownPageCount(knownPageCount) {
    // Read once, so that every date and time printed in this run agrees, however long the
    // preparation takes.
    m_now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    m_pageSize = printedPageSize(definition.page);
    // Nothing is painted on this image. It lends its resolution to the font metrics, so text
    // heights come out directly in the report's units.
    m_measure = QImage(1, 1, QImage::Format_RGB32);
    m_measure.setDotsPerMeterX(10000);  // 254 dpi: one pixel is a tenth of a millimetre
    m_measure.setDotsPerMeterY(10000);
  }

  bool needsSecondPass() const { return m_needsSecondPass; }

  PrepareResult run() {
    PrepareResult result;
    compile();
    db::Dataset *master = masterDataset();
    std::optional<PositionKeeper> keeper;
    if (master) {
      // Opening has to come before the bookmark, first() and the record count, which all need an
      // active dataset.
      if (!master->isActive()) {
        master->open();
      }
      // The keeper must note the row before first() moves the dataset. Being local to this method,
      // it puts the row back on leaving, also when an error or a cancel unwinds the run.
      if (m_orderedLevels > 0) {
        keeper.emplace(master);
      }
      master->first();
      // Used for the progress percentage and the detail count; the ordered walk later replaces it
      // with the number of rows it collected.
      m_rowCount = master->recordCount();
      // Leaves before the first page is started, so an empty report has no pages and calls no page
      // callbacks.
      if (master->eof() && !m_def.page.printIfEmpty) {
        result.status = PrepareResult::Status::Empty;
        return result;
      }
    }
    startPage();
    // Loop and strings bands print where they stand in the definition, so one listed before the
    // detail band appears above the rows and one listed after it appears below them.
    for (int i = 0; i < int(m_bands.size()); ++i) {
      if (i == m_masterBand) {
        walkMaster(master);
      } else if (isFreeBand(i)) {
        printBandWithChildren(i);
      }
    }
    if (m_masterBand < 0) {
      closeGroups(0);
    }
    // Summary bands wait until all rows and free bands are printed, whatever their place in the
    // definition, so their totals cover the whole walk.
    for (int i = 0; i < int(m_bands.size()); ++i) {
      if (m_bands[size_t(i)].band->kind == BandKind::Summary) {
        printBandWithChildren(i);
      }
    }
    finishPage();
    // Has to follow finishPage, as the last page's footer may still add texts waiting for the
    // count and only now is the number of pages final.
    fillPageCounts();
    result.status = PrepareResult::Status::Done;
    result.report.title = m_def.page.title;
    result.report.pages = std::move(m_pages);
    return result;
  }

  // ExpressionContext
  std::optional<ExprValue> fieldValue(const QString &dataset, const QString &field) override {
    db::Dataset *ds = m_data.dataset(dataset);
    // The two kinds of nothing differ: no value at all means there is no such dataset or field,
    // which callers report as an error, while a known field without a current row gives a null
    // value.
    if (!ds || !ds->hasField(field)) {
      return std::nullopt;
    }
    if (!ds->isActive() || ds->isEmpty()) {
      return ExprValue::null();
    }
    return fieldToValue(ds->field(field));
  }
  // startPage appends the page before anything is laid out on it, so the size of the list is the
  // current page's number counted from 1.
  int pageNumber() override { return int(m_pages.size()); }
  int pageCount() override {
    // A known count comes from an earlier pass or from fillPageCounts. Otherwise the pages so far
    // serve as a stand-by value, and unless the text will be filled in at the end, the whole
    // report is asked for again.
    if (m_knownPageCount > 0) {
      return m_knownPageCount;
    }
    if (!m_deferrable) {
      m_needsSecondPass = true;
    }
    return int(m_pages.size());
  }
  QDateTime now() override { return m_now; }
  QString currentLine() override { return m_currentLine; }

private:
  const ReportDefinition &m_def;
  const ReportDataContext &m_data;
  const PrepareOptions &m_options;
  int m_knownPageCount;
  QDateTime m_now;
  QSizeF m_pageSize;
  QImage m_measure;

  // Must not grow or be reordered after compile(): BandLayout and Deferred keep pointers to the
  // controls inside it.
  std::vector<CompiledBand> m_bands;
  int m_masterBand = -1;
  std::vector<int> m_groups;  // group header bands, outermost first
  // The group levels the rows are put in order of before the walk (outermost first); 0: none.
  size_t m_orderedLevels = 0;

  QList<PreparedPage> m_pages;
  std::shared_ptr<PageSpill> m_spill;  // made when the first page leaves the window
  bool m_spillFailed = false;
  double m_y = 0;              // next free position on the current page
  double m_bottom = 0;         // where the page footer starts
  // Guards every page break. A band too tall even for a fresh page is printed there anyway instead
  // of starting new pages without end.
  bool m_pageHasBody = false;  // anything but headers placed on the current page
  // Rows in columns start at `m_columnTop` in each column, and `m_columnBottom` remembers how far
  // down the longest column reached, so that full-width bands can continue below it.
  int m_column = 0;
  double m_columnTop = 0;
  double m_columnBottom = 0;
  int m_rowNo = 0;
  int m_rowCount = 0;
  int m_lastPercent = -1;
  QString m_currentLine;
  bool m_needsSecondPass = false;
  bool m_deferrable = false;  // laying out a page-count text that is filled in at the end
  // Where a page-count text stands: the page counted from 0, the element's index within that page,
  // and the control that makes the text.
  struct Deferred {
    int page;
    int element;
    CompiledControl *control;
  };
  std::vector<Deferred> m_deferred;

  // ---- Compiling

  Expression compileExpression(const QString &text, const QString &where) {
    try {
      return Expression::parse(text);
    } catch (const ExpressionError &e) {
      throw EngineError{QStringLiteral("%1: %2").arg(where, QString::fromUtf8(e.what()))};
    }
  }

  // Cuts the text into literals and expressions in turn. "No %%A%% of" gives the literal "No ",
  // the expression "A" and the literal " of". An empty text gives no parts, and an opening mark
  // without its partner is an error that names its character position, counted from 1.
  std::vector<TemplatePart> compileTemplate(const QString &text, const QString &where) {
    std::vector<TemplatePart> parts;
    int pos = 0;
    while (pos < text.size()) {
      const int open = text.indexOf(QLatin1String("%%"), pos);
      if (open < 0) {
        parts.push_back({text.mid(pos), std::nullopt});
        break;
      }
      const int close = text.indexOf(QLatin1String("%%"), open + 2);
      if (close < 0) {
        throw EngineError{QStringLiteral("%1: \"%%\" at character %2 is not closed").arg(where).arg(open + 1)};
      }
      // The literal is empty when an expression starts the text or directly follows another one;
      // it then adds nothing to the printed line.
      parts.push_back({text.mid(pos, open - pos), std::nullopt});
      parts.push_back({QString(), compileExpression(text.mid(open + 2, close - open - 2), where)});
      pos = close + 2;
    }
    return parts;
  }

  // Works in three loops because each needs the one before: names are gathered first, so a footer
  // or child may stand ahead of the band it names, and sub-details are attached once the master
  // band is known.
  void compile() {
    QHash<QString, int> byName;
    for (const Band &band : m_def.bands) {
      CompiledBand cb;
      cb.band = &band;
      for (const Control &control : band.controls) {
        CompiledControl cc;
        cc.control = &control;
        cc.where = controlWhere(band, control);
        switch (control.kind) {
        case ControlKind::Expression: cc.expression = compileExpression(control.text, cc.where); break;
        case ControlKind::Memo: cc.parts = compileTemplate(control.text, cc.where); break;
        case ControlKind::RichText: cc.parts = compileTemplate(RichTextToPlainText(control.text), cc.where); break;
        case ControlKind::Image: cc.image = QImage::fromData(control.picture); break;
        case ControlKind::Chart:
          // A chart not yet given its data (just placed in the designer) prints empty.
          if (control.dataset.isEmpty()) {
            break;
          }
          [[fallthrough]];
        case ControlKind::DBText:
        case ControlKind::DBRichText:
        case ControlKind::DBImage:
          // Checked up front so that a missing dataset fails before any page is made; dbImage and
          // chartOf use the pointer without asking again.
          if (!m_data.dataset(control.dataset)) {
            throw EngineError{QStringLiteral("%1: the dataset \"%2\" is not available").arg(cc.where, control.dataset)};
          }
          break;
        default: break;
        }
        cb.controls.push_back(std::move(cc));
      }
      if (band.kind == BandKind::GroupHeader) {
        cb.groupExpression = compileExpression(band.expression, QStringLiteral("band \"%1\"").arg(band.name));
      }
      // Band names match without regard to case. If two bands share a name, the later one replaces
      // the earlier in the lookup.
      byName.insert(band.name.toLower(), int(m_bands.size()));
      m_bands.push_back(std::move(cb));
    }
    for (int i = 0; i < int(m_bands.size()); ++i) {
      const Band &band = *m_bands[size_t(i)].band;
      // The first detail band becomes the master, the one whose dataset drives the walk.
      if (band.kind == BandKind::Detail && m_masterBand < 0) {
        m_masterBand = i;
      } else if (band.kind == BandKind::GroupHeader) {
        m_groups.push_back(i);
        if (band.orderRows) {
          // Levels outside the marked group are ordered as well, because an inner group can be
          // contiguous only within its outer ones. With three groups of which just the second is
          // marked, the first two levels are sorted.
          m_orderedLevels = m_groups.size();
        }
      } else if (band.kind == BandKind::GroupFooter) {
        const int header = byName.value(band.groupHeader.toLower(), -1);
        // A footer or child naming an unknown band stays unattached and does not print, since
        // these bands are reached through the band they belong to.
        if (header >= 0) {
          m_bands[size_t(header)].footer = i;
        }
      } else if (band.kind == BandKind::Child) {
        const int parent = byName.value(band.parentBand.toLower(), -1);
        if (parent >= 0) {
          m_bands[size_t(parent)].children.push_back(i);
        }
      }
    }
    for (int i = 0; i < int(m_bands.size()); ++i) {
      const Band &band = *m_bands[size_t(i)].band;
      if (band.kind == BandKind::SubDetail && m_masterBand >= 0) {
        m_bands[size_t(m_masterBand)].subDetails.push_back(i);
      }
    }
  }

  db::Dataset *masterDataset() {
    if (m_masterBand < 0) {
      return nullptr;
    }
    // A detail band without a dataset of its own takes the report's first one. With neither, the
    // result is null and the detail prints once; a name that cannot be found is an error.
    QString name = m_bands[size_t(m_masterBand)].band->dataset;
    if (name.isEmpty() && !m_def.datasets.isEmpty()) {
      name = m_def.datasets.first();
    }
    if (name.isEmpty()) {
      return nullptr;
    }
    db::Dataset *ds = m_data.dataset(name);
    if (!ds) {
      throw EngineError{QStringLiteral("band \"%1\": the dataset \"%2\" is not available")
                            .arg(m_bands[size_t(m_masterBand)].band->name, name)};
    }
    return ds;
  }

  // Bands printed on their own where they stand: loop and strings bands.
  bool isFreeBand(int i) const {
    const BandKind kind = m_bands[size_t(i)].band->kind;
    return kind == BandKind::Loop || kind == BandKind::Strings;
  }

  // ---- Walking the data

  void walkMaster(db::Dataset *master) {
    if (!master) {
      printDetail();  // a detail band over no dataset prints once
      return;
    }
    if (m_orderedLevels > 0) {
      walkInGroupOrder(master);
      return;
    }
    while (!master->eof()) {
      printRow();
      master->next();
    }
    // No further row will show a changed value, so the groups still open after the last one are
    // closed here and print their footers.
    closeGroups(0);
  }

  // The ordered walk: one pass collects each row's place and group values, a stable sort puts
  // them in order, and the rows print in that order (whatever is linked to the master follows each
  // move as in the plain walk). A row deleted in between is passed over.
  void walkInGroupOrder(db::Dataset *master) {
    struct Placed {
      db::Bookmark at;
      std::vector<ExprValue> key;
    };
    std::vector<Placed> rows;
    for (; !master->eof(); master->next()) {
      // The keys are evaluated now, while the dataset stands on the row; the sort itself never
      // touches the dataset.
      Placed row{master->bookmark(), {}};
      row.key.reserve(m_orderedLevels);
      for (size_t level = 0; level < m_orderedLevels; ++level) {
        const CompiledBand &group = m_bands[size_t(m_groups[level])];
        row.key.push_back(evaluate(*group.groupExpression, QStringLiteral("band \"%1\"").arg(group.band->name)));
      }
      rows.push_back(std::move(row));
    }
    // Levels are compared from the outermost inwards and the first difference decides. Rows equal
    // on all levels keep the dataset's own order, because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [](const Placed &a, const Placed &b) {
      for (size_t level = 0; level < a.key.size(); ++level) {
        if (const int c = compareForOrder(a.key[level], b.key[level]); c != 0) {
          return c < 0;
        }
      }
      return false;
    });
    m_rowCount = int(rows.size());
    for (const Placed &row : rows) {
      if (master->gotoBookmark(row.at)) {
        printRow();
      }
    }
    closeGroups(0);
  }

  // The master's current row: the groups it closes and opens, the detail, the totals, progress.
  void printRow() {
    ++m_rowNo;
    // The first level whose value changed, or none.
    int changed = -1;
    // All values are read before any band prints, also for the levels after the first change,
    // since openGroup needs them for every group it reopens.
    std::vector<ExprValue> values(m_groups.size());
    for (size_t level = 0; level < m_groups.size(); ++level) {
      CompiledBand &group = m_bands[size_t(m_groups[level])];
      values[level] = evaluate(*group.groupExpression, QStringLiteral("band \"%1\"").arg(group.band->name));
      // A group not yet open counts as changed, so the first row opens all groups.
      if (changed < 0 && (!group.groupOpen || !(values[level] == group.groupValue))) {
        changed = int(level);
      }
    }
    if (changed >= 0) {
      // A change closes and reopens all levels inside it, even those whose own value stayed the
      // same. With country and city groups, a new country closes city, then country, and opens
      // country, then city. The footers print before this row is accumulated, so their totals end
      // with the previous row.
      closeGroups(changed);
      for (size_t level = size_t(changed); level < m_groups.size(); ++level) {
        openGroup(int(level), values[level]);
      }
    }
    printDetail();
    // Must follow the printing: if this row forces a page break, the old page's footer prints
    // inside place() and its totals must not yet contain the row.
    accumulateAll();
    reportProgress();
  }

  void reportProgress() {
    if (!m_options.progress) {
      return;
    }
    // Row 3 of 8 gives 37. The limit of 100 covers a record count lower than the rows really
    // walked, and a count of zero reports 100 instead of dividing by it.
    const int percent = m_rowCount > 0 ? std::min(100, m_rowNo * 100 / m_rowCount) : 100;
    // Reporting, and with it the check for a cancel, happens only when the whole percentage
    // changes, which keeps long walks from flooding the receiver.
    if (percent != m_lastPercent) {
      m_lastPercent = percent;
      m_options.progress->report(percent, 100);
      if (m_options.progress->cancelled()) {
        throw Cancelled();
      }
    }
  }

  void openGroup(int level, const ExprValue &value) {
    CompiledBand &header = m_bands[size_t(m_groups[size_t(level)])];
    header.groupOpen = true;
    header.groupValue = value;
    // The footer's totals start from zero here, before the first row of the new group is
    // accumulated.
    if (header.footer >= 0) {
      resetAggregates(m_bands[size_t(header.footer)]);
    }
    // The break comes before the layout, so a page number in the header is that of the page it
    // lands on.
    if (header.band->forceNewPage && m_pageHasBody) {
      newPage();
    }
    std::vector<BandLayout> layouts = layoutWithChildren(m_groups[size_t(level)]);
    // A group header never stays alone at the foot of a page: it keeps to the first detail row.
    double keep = 0;
    // The detail band's designed height is used, not its stretched one. A header of 80 before a
    // detail of 50 therefore moves to a new page when less than 130 is free.
    if (m_masterBand >= 0) {
      keep = m_bands[size_t(m_masterBand)].band->height;
    }
    place(layouts, header.band->keepTogether, keep);
  }

  // Closes the groups from `level` inwards, innermost footer first.
  void closeGroups(int level) {
    // Inner footers print first, so the outer group's footer ends up beneath them; levels that are
    // not open are passed over.
    for (int l = int(m_groups.size()) - 1; l >= level; --l) {
      CompiledBand &header = m_bands[size_t(m_groups[size_t(l)])];
      if (!header.groupOpen) {
        continue;
      }
      header.groupOpen = false;
      if (header.footer >= 0) {
        printBandWithChildren(header.footer);
      }
    }
  }

  void printDetail() {
    if (m_masterBand < 0) {
      return;
    }
    CompiledBand &detail = m_bands[size_t(m_masterBand)];
    if (detail.band->forceNewPage && m_pageHasBody) {
      newPage();
    }
    std::vector<BandLayout> layouts = layoutWithChildren(m_masterBand);
    // The master's bands are the ones placed in columns; sub-detail bands use the full width.
    place(layouts, detail.band->keepTogether, 0, m_def.page.columns > 1);
    for (int sub : detail.subDetails) {
      const Band &band = *m_bands[size_t(sub)].band;
      db::Dataset *ds = m_data.dataset(band.dataset);
      if (!ds) {
        throw EngineError{
            QStringLiteral("band \"%1\": the dataset \"%2\" is not available").arg(band.name, band.dataset)};
      }
      if (!ds->isActive()) {
        ds->open();
      }
      // Started again from the first row for every master row, so a dataset linked to the master
      // prints the rows belonging to it.
      for (ds->first(); !ds->eof(); ds->next()) {
        printBandWithChildren(sub);
      }
    }
  }

  void printBandWithChildren(int index) {
    CompiledBand &cb = m_bands[size_t(index)];
    const Band &band = *cb.band;
    // One printing of the band with its children. It is laid out anew each time because its texts
    // can depend on the current line.
    auto once = [&] {
      if (band.forceNewPage && m_pageHasBody) {
        newPage();
      }
      std::vector<BandLayout> layouts = layoutWithChildren(index);
      place(layouts, band.keepTogether);
    };
    if (band.kind == BandKind::Loop) {
      for (int i = 0; i < band.loopCount; ++i) {
        // A loop band offers its counter as the current line, starting at 1; a strings band offers
        // its text instead. Both clear it afterwards so that later bands do not read a stale line.
        m_currentLine = QString::number(i + 1);
        once();
      }
      m_currentLine.clear();
    } else if (band.kind == BandKind::Strings) {
      for (const QString &line : band.lines) {
        m_currentLine = line;
        once();
      }
      m_currentLine.clear();
    } else {
      once();
    }
  }

  // Feeds the current master row to every expression with totals, in whichever band it stands. How
  // much a total covers is decided by when its band is reset: at group opening for group footers,
  // at the end of a page for page headers and footers.
  void accumulateAll() {
    for (CompiledBand &band : m_bands) {
      for (CompiledControl &control : band.controls) {
        const auto feed = [&](Expression &e) {
          if (!e.hasAggregates()) {
            return;
          }
          try {
            e.accumulate(*this);
          } catch (const ExpressionError &error) {
            throw EngineError{QStringLiteral("%1: %2").arg(control.where, QString::fromUtf8(error.what()))};
          }
        };
        if (control.expression) {
          feed(*control.expression);
        }
        for (TemplatePart &part : control.parts) {
          if (part.expression) {
            feed(*part.expression);
          }
        }
      }
    }
  }

  static void resetAggregates(CompiledBand &band) {
    for (CompiledControl &control : band.controls) {
      if (control.expression) {
        control.expression->resetAggregates();
      }
      for (TemplatePart &part : control.parts) {
        if (part.expression) {
          part.expression->resetAggregates();
        }
      }
    }
  }

  // Adds the place in the definition to an expression's fault, so the user can tell which band or
  // control caused it.
  ExprValue evaluate(const Expression &e, const QString &where) {
    try {
      return e.evaluate(*this);
    } catch (const ExpressionError &error) {
      throw EngineError{QStringLiteral("%1: %2").arg(where, QString::fromUtf8(error.what()))};
    }
  }

  // ---- Pages

  double contentWidth() const {
    const PageSetup &p = m_def.page;
    return m_pageSize.width() - p.leftMargin - p.rightMargin;
  }
  double columnWidth() const {
    const int columns = std::max(1, m_def.page.columns);
    // The gaps between columns come off first: a content width of 1900 with two columns and a
    // space of 50 gives (1900 - 50) / 2 = 925 for each.
    return (contentWidth() - (columns - 1) * m_def.page.columnSpace) / columns;
  }

  void startPage() {
    PreparedPage page;
    page.size = m_pageSize;
    m_pages.append(page);
    m_y = m_def.page.topMargin;
    m_pageHasBody = false;
    double footer = 0;
    // Room for all page footers is set aside before anything prints, so body bands break above the
    // place where finishPage will put them.
    for (const CompiledBand &band : m_bands) {
      if (band.band->kind == BandKind::PageFooter) {
        footer += band.band->height;
      }
    }
    m_bottom = m_pageSize.height() - m_def.page.bottomMargin - footer;
    for (CompiledBand &band : m_bands) {
      for (CompiledControl &control : band.controls) {
        // Forgetting the last text lets a control that suppresses repeated values print once again
        // at the top of the new page. This has to happen before the headers below are laid out.
        if (control.control->reprintOnNewPage) {
          control.hasLast = false;
        }
      }
    }
    const bool first = m_pages.size() == 1;
    for (int i = 0; i < int(m_bands.size()); ++i) {
      const BandKind kind = m_bands[size_t(i)].band->kind;
      if (kind == BandKind::PageHeader || (kind == BandKind::Title && first)) {
        // Headers go straight to emitLayouts, not through place(): they must neither start a page
        // themselves nor count as page body.
        emitLayouts(layoutWithChildren(i), 0);
      }
    }
    for (int i = 0; i < int(m_bands.size()); ++i) {
      if (m_bands[size_t(i)].band->kind == BandKind::ColumnHeader) {
        emitLayouts(layoutWithChildren(i), 0);
      }
    }
    m_column = 0;
    m_columnTop = m_y;
    m_columnBottom = m_y;
  }

  void finishPage() {
    // Moves the cursor to the reserved strip, so footers stand at the same height however full the
    // page is.
    m_y = m_bottom;
    for (int i = 0; i < int(m_bands.size()); ++i) {
      if (m_bands[size_t(i)].band->kind == BandKind::PageFooter) {
        emitLayouts({layout(i)}, 0);
      }
    }
    // Reset after the footer has printed, so these totals start over for each page.
    for (CompiledBand &band : m_bands) {
      const BandKind kind = band.band->kind;
      if (kind == BandKind::PageHeader || kind == BandKind::PageFooter) {
        resetAggregates(band);
      }
    }
    // The callbacks come while the page is still in memory. Page counts in its header and footer
    // are not final yet, since fillPageCounts runs after the last page.
    if (m_options.pageAvailable) {
      m_options.pageAvailable(int(m_pages.size()) - 1);
    }
    if (m_options.pagePrepared && !m_pages.empty()) {
      m_options.pagePrepared(int(m_pages.size()) - 1, m_pages.back());
    }
    spillBehindWindow();
    if (m_options.progress) {
      // Each page is news to whoever shows the preparation, even at the same percentage.
      m_options.progress->report(std::max(0, m_lastPercent), 100);
      if (m_options.progress->cancelled()) {
        throw Cancelled();
      }
    }
  }

  // The page leaving the window of pages kept in memory goes to disk. Without a store (no private
  // folder could be made) pages simply stay in memory.
  void spillBehindWindow() {
    const int window = m_options.pagesInMemory;
    // With a window of 3, finishing the fifth page gives 5 - 1 - 3 = 1, so the second page leaves
    // and the last three stay. The page just finished is never the one that leaves.
    const int leaving = int(m_pages.size()) - 1 - window;
    if (window <= 0 || leaving < 0) {
      return;
    }
    // A failed attempt to make the store is remembered, so it is not tried again for every page.
    if (!m_spill && !m_spillFailed) {
      m_spill = PageSpill::create();
      m_spillFailed = !m_spill;
    }
    if (m_spill && m_spill->spill(m_pages[leaving]) && m_options.pageSpilled) {
      m_options.pageSpilled(leaving, m_pages[leaving]);
    }
  }

  void newPage() {
    finishPage();
    startPage();
  }

  // Places laid-out bands at the cursor, starting a new page (or column) first when they do not
  // fit; `keepTogether` keeps them all on one page, else the first one decides. `extra` is room
  // that must be free below them (a group header keeps to its first row).
  void place(std::vector<BandLayout> &layouts, bool keepTogether, double extra = 0, bool columns = false) {
    if (layouts.empty()) {
      return;
    }
    // Suppose the page ends at 2700, the cursor is at 2500 and the bands are 150 and 100 high.
    // Kept together they need 250 and move to a new page; otherwise the first one fits, and the
    // loop below sends only the second to the next page.
    double needed = layouts.front().height;
    if (keepTogether) {
      needed = 0;
      for (const BandLayout &l : layouts) {
        needed += l.height;
      }
    }
    if (!columns && m_column > 0) {
      // Full-width bands continue below the lowest column.
      m_y = std::max(m_y, m_columnBottom);
      m_column = 0;
    }
    // The small allowance keeps rounding in the added heights from pushing out a band that exactly
    // fills the page.
    if (m_y + needed + extra > m_bottom + 0.001 && m_pageHasBody) {
      // Free columns on this page are used up first. The next column begins at the common top,
      // after the depth reached by this one has been noted.
      if (columns && m_column + 1 < std::max(1, m_def.page.columns)) {
        ++m_column;
        m_columnBottom = std::max(m_columnBottom, m_y);
        m_y = m_columnTop;
      } else {
        newPage();
      }
      // Texts like page numbers and suppressed values depend on the page: lay them out again.
      for (BandLayout &l : layouts) {
        l = layout(l.band);
      }
    }
    for (BandLayout &l : layouts) {
      if (!keepTogether && m_y + l.height > m_bottom + 0.001 && m_pageHasBody) {
        newPage();
        l = layout(l.band);
      }
      // The column offset is worked out here, after any page break, because newPage sets the
      // column back to the first. With columns 925 wide and a space of 50, the second one starts
      // 975 to the right.
      emitLayouts({l}, columns ? m_column * (columnWidth() + m_def.page.columnSpace) : 0);
      m_pageHasBody = true;
    }
    if (columns) {
      m_columnBottom = std::max(m_columnBottom, m_y);
    } else {
      // Columns start below the last full-width band.
      m_columnTop = m_y;
      m_columnBottom = m_y;
    }
  }

  void emitLayouts(const std::vector<BandLayout> &layouts, double xOffset) {
    PreparedPage &page = m_pages.last();
    const double x0 = m_def.page.leftMargin + xOffset;
    for (const BandLayout &l : layouts) {
      // A text counts as printed only from this point. Were it noted in layout(), a band laid out
      // twice for a page break would take its own text for a repeat and leave it out.
      for (const auto &[control, text] : l.printed) {
        control->lastPrinted = text;
        control->hasLast = true;
      }
      // Element indices in a layout count from the layout's own start. Adding the number of
      // elements already on the page turns them into page indices: element 3 after 12 others
      // becomes 15.
      const int base = int(page.elements.size());
      for (PageElement element : l.elements) {
        // Moves the element's box from band coordinates to page coordinates; the visit works for
        // all element kinds because each has a `box`.
        std::visit([&](auto &e) { e.box.translate(x0, m_y); }, element);
        page.elements.append(std::move(element));
      }
      for (const auto &[index, control] : l.deferred) {
        m_deferred.push_back({int(m_pages.size()) - 1, base + index, control});
      }
      m_y += l.height;
    }
  }

  void fillPageCounts() {
    const int pages = int(m_pages.size());
    m_knownPageCount = pages;
    // A page kept on disk takes its filled-in texts on its handle; they apply as it is read back.
    for (const Deferred &d : m_deferred) {
      // controlText reads the page number from this member, since by now the page list's size is
      // the total and not the page the text stands on.
      m_pagesForDeferred = d.page + 1;
      PreparedPage &stored = m_pages[d.page];
      const QString text = controlText(*d.control, true);
      if (stored.spilled) {
        // The handle is copied and replaced, not changed in place, because a copy of the page
        // handed out through pageSpilled may share it.
        auto handle = std::make_shared<SpilledPage>(*stored.spilled);
        handle->texts.insert(d.element, text);
        stored.spilled = std::move(handle);
      } else {
        // The element is sure to be a text run: layout() notes the index just before it appends
        // one.
        std::get<TextRun>(stored.elements[d.element]).text = text;
      }
    }
  }
  int m_pagesForDeferred = 0;

  // ---- Laying out one band

  std::vector<BandLayout> layoutWithChildren(int index) {
    // The band itself comes first, which place() relies on when only the first band decides
    // whether a page break is needed.
    std::vector<BandLayout> layouts{layout(index)};
    for (int child : m_bands[size_t(index)].children) {
      layouts.push_back(layout(child));
    }
    return layouts;
  }

  QFont fontOf(const FontSpec &spec) const {
    QFont font(spec.family);
    // Sizes are stored in tenths of a point, so 95 means 9.5 points. At least 1 is used, because
    // Qt does not accept a point size of zero or less.
    font.setPointSizeF(std::max(1, spec.size) / 10.0);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    return font;
  }

  static Qt::Alignment alignmentOf(Alignment a) {
    switch (a) {
    case Alignment::Center: return Qt::AlignHCenter | Qt::AlignTop;
    case Alignment::Right: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
  }

  QString formatValue(const ExprValue &value, const QString &mask) const {
    // A mask applies to numbers and dates; texts, booleans and empty values print as they are.
    if (!mask.isEmpty()) {
      if (value.isNumber()) {
        return formatNumber(mask, std::get<double>(value.v));
      }
      if (value.isDateTime()) {
        return formatDateTime(mask, std::get<QDateTime>(value.v));
      }
    }
    return value.toText();
  }

  bool isPageCountText(const CompiledControl &cc) const {
    const Control &c = *cc.control;
    if (c.kind == ControlKind::SysData) {
      return c.sysData == SysDataKind::PageCount;
    }
    if (c.kind == ControlKind::Expression) {
      // An expression can wait until the end only if nothing else in it changes with time: by then
      // the dataset has moved on and the totals have been reset or have grown.
      return cc.expression->readsPageCount() && !cc.expression->readsFields() && !cc.expression->hasAggregates();
    }
    return false;
  }

  // The text a control prints now; `final` when page counts are known (filled in at the end).
  QString controlText(CompiledControl &cc, bool final = false) {
    const Control &c = *cc.control;
    switch (c.kind) {
    case ControlKind::Label: return c.text;
    case ControlKind::Expression: {
      if (final) {
        // Evaluated again for the page it stands on, now that the count is known.
        struct PageOnly : ExpressionContext {
          int page, pages;
          QDateTime clock;
          std::optional<ExprValue> fieldValue(const QString &, const QString &) override { return std::nullopt; }
          int pageNumber() override { return page; }
          int pageCount() override { return pages; }
          QDateTime now() override { return clock; }
        } ctx;
        ctx.page = m_pagesForDeferred;
        ctx.pages = m_knownPageCount;
        ctx.clock = m_now;
        try {
          return formatValue(cc.expression->evaluate(ctx), c.mask);
        } catch (const ExpressionError &error) {
          throw EngineError{QStringLiteral("%1: %2").arg(cc.where, QString::fromUtf8(error.what()))};
        }
      }
      return formatValue(evaluate(*cc.expression, cc.where), c.mask);
    }
    case ControlKind::DBText:
    case ControlKind::DBRichText: {
      const auto value = fieldValue(c.dataset, c.field);
      if (!value) {
        throw EngineError{QStringLiteral("%1: there is no field %2.%3").arg(cc.where, c.dataset, c.field)};
      }
      // Tested on the value before formatting, as a mask could turn zero into something like
      // "0.00".
      if (c.blankIfZero && value->isNumber() && std::get<double>(value->v) == 0) {
        return {};
      }
      QString text = formatValue(*value, c.mask);
      if (c.kind == ControlKind::DBRichText) {
        return RichTextToPlainText(text);
      }
      for (const QString &entry : c.mapList) {
        const int eq = entry.indexOf(u'=');
        // Compares with the formatted text, and the first match wins. The split is at the first
        // equals sign, so "1=A=B" prints "A=B" for a value of 1. Entries without an equals sign
        // are ignored.
        if (eq >= 0 && entry.left(eq) == text) {
          return entry.mid(eq + 1);
        }
      }
      return text;
    }
    case ControlKind::SysData: {
      switch (c.sysData) {
      case SysDataKind::Date:
        return c.mask.isEmpty() ? m_now.date().toString(QStringLiteral("dd/MM/yyyy")) : formatDateTime(c.mask, m_now);
      case SysDataKind::Time:
        return c.mask.isEmpty() ? m_now.time().toString(QStringLiteral("hh:mm:ss")) : formatDateTime(c.mask, m_now);
      case SysDataKind::DateTime:
        return c.mask.isEmpty() ? m_now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : formatDateTime(c.mask, m_now);
      case SysDataKind::PageNumber: return QString::number(m_pages.size());
      // Empty until the count is final; layout() then either marks the text to be filled in, uses
      // the count from an earlier pass, or asks for a second one.
      case SysDataKind::PageCount: return final ? QString::number(m_knownPageCount) : QString();
      case SysDataKind::ReportTitle: return m_def.page.title;
      case SysDataKind::DetailCount: return QString::number(m_rowCount);
      case SysDataKind::DetailNo: return QString::number(m_rowNo);
      }
      return {};
    }
    case ControlKind::Memo:
    case ControlKind::RichText: {
      QString text;
      for (const TemplatePart &part : cc.parts) {
        // Expression results inside a memo or rich text take their plain text form, without a
        // mask.
        text += part.expression ? evaluate(*part.expression, cc.where).toText() : part.literal;
      }
      return text;
    }
    default: return {};
    }
  }

  // A chart control's data: its dataset walked from first to last (its place kept), one category
  // per row from the category field's text, one series per value field (a pie shows the first
  // only). Nulls and text that is no number count as 0; rows past the cap are left out.
  ChartElement chartOf(const Control &c, const QString &where, const QRectF &box) {
    ChartElement chart;
    chart.box = box;
    chart.title = c.text.left(kMaxChartLabel);
    switch (c.chart) {
    case ChartKind::Bar: chart.kind = PreparedChart::Bar; break;
    case ChartKind::Line: chart.kind = PreparedChart::Line; break;
    case ChartKind::Area: chart.kind = PreparedChart::Area; break;
    case ChartKind::Pie: chart.kind = PreparedChart::Pie; break;
    }
    if (c.dataset.isEmpty() || c.field.isEmpty()) {
      return chart;
    }
    db::Dataset *ds = m_data.dataset(c.dataset);
    QStringList fields = c.valueFields.mid(0, c.chart == ChartKind::Pie ? 1 : kMaxChartSeries);
    // All fields are checked before the walk, so a wrong name fails even when the dataset has no
    // rows.
    for (const QString &name : QStringList{c.field} + fields) {
      if (!ds->hasField(name)) {
        throw EngineError{QStringLiteral("%1: there is no field %2.%3").arg(where, c.dataset, name)};
      }
    }
    // The series are made before the test for rows, so a chart without data still knows its series
    // names.
    for (const QString &name : fields) {
      chart.series.append(ChartSeries{name.left(kMaxChartLabel), {}});
    }
    if (!ds->isActive() || ds->isEmpty()) {
      return chart;
    }
    const db::Bookmark place = ds->bookmark();
    // Keeps whatever is attached to the dataset from following every step of this walk; it is
    // switched on again only after the old row is back.
    ds->disableControls();
    for (ds->first(); !ds->eof() && chart.categories.size() < kMaxChartCategories; ds->next()) {
      const auto category = fieldValue(c.dataset, c.field);
      chart.categories.append(formatValue(category ? *category : ExprValue::null(), c.mask).left(kMaxChartLabel));
      for (qsizetype i = 0; i < fields.size(); ++i) {
        const db::Field field = ds->field(fields[i]);
        bool number = false;
        const double value = field.isNull() ? 0 : field.value().toDouble(&number);
        // `number` stays false for nulls and for text that does not convert, and those become 0,
        // so every series has exactly one value per category.
        chart.series[i].values.append(number && std::isfinite(value) ? value : 0);
      }
    }
    ds->gotoBookmark(place);
    ds->enableControls();
    return chart;
  }

  QImage dbImage(const Control &c, const QString &where) {
    db::Dataset *ds = m_data.dataset(c.dataset);
    if (!ds->hasField(c.field)) {
      throw EngineError{QStringLiteral("%1: there is no field %2.%3").arg(where, c.dataset, c.field)};
    }
    if (!ds->isActive() || ds->isEmpty()) {
      return {};
    }
    const db::Field field = ds->field(c.field);
    if (field.isNull()) {
      return {};
    }
    const db::FieldType type = field.type();
    // These field types hold the picture itself. Data that cannot be decoded gives a null image,
    // which addPicture skips.
    if (type == db::FieldType::Graphic || type == db::FieldType::Binary) {
      return QImage::fromData(field.asBytes());
    }
    // Otherwise the field names a picture file: as given, or, as a record's picture name (its
    // code or Ref), with ".bmp", ".jpg" or ".ThumbNail" added - the first that exists, as the
    // picture controls find it. Relative names lie under the pictures folder.
    QString name = field.asString().trimmed();
    if (name.isEmpty()) {
      return {};
    }
    // Backslashes become slashes because findEntryPath splits names at slashes alone.
    const QString file = findPictureFile(name.replace(u'\\', u'/'), m_options.picturesFolder);
    return file.isEmpty() ? QImage() : QImage(file);
  }

  void addPicture(BandLayout &out, const Control &c, const QImage &image, const QRectF &box) {
    if (image.isNull()) {
      return;
    }
    QRectF target = box;
    if (!c.stretch) {
      // Unstretched pictures keep their size at screen resolution and are cut to the control. A
      // picture of 192 pixels is 508 wide; centred in a box of 254 at left 0 it starts at -127,
      // and the intersection leaves 0 to 254.
      const QSizeF natural(image.width() * kTenthMmPerPixel, image.height() * kTenthMmPerPixel);
      target.setSize(natural);
      if (c.center) {
        target.moveCenter(box.center());
      }
      target = target.intersected(box);
      // The part of the picture that shows inside the control.
      const QRectF shown(
          (target.left() - (c.center ? box.center().x() - natural.width() / 2 : box.left())) / kTenthMmPerPixel,
          (target.top() - (c.center ? box.center().y() - natural.height() / 2 : box.top())) / kTenthMmPerPixel,
          target.width() / kTenthMmPerPixel, target.height() / kTenthMmPerPixel);
      // In that example `shown` starts at pixel 127 / 2.6458 = 48 and is 96 wide, the middle half
      // of the picture. Partial pixels at the edges are rounded outwards to whole ones.
      out.elements.append(ImageElement{target, image.copy(shown.toAlignedRect())});
      return;
    }
    if (c.kind == ControlKind::DBImage) {
      // Database pictures fit their frame by the picture settings (letter-box, crop or stretch).
      const PlacedBitmap placed = placeBitmap(target.toRect(), image, m_options.pictures);
      out.elements.append(ImageElement{QRectF(placed.rect), placed.bitmap});
      return;
    }
    out.elements.append(ImageElement{target, image});
  }

  // Lays a band out for the page that is current now, without placing it. The first loop settles
  // texts and the band's final height, which the second needs before it can position controls that
  // follow the growth.
  BandLayout layout(int index) {
    CompiledBand &cb = m_bands[size_t(index)];
    const Band &band = *cb.band;
    BandLayout out;
    out.band = index;
    out.height = band.height;
    // First pass: texts and how tall a stretching band grows.
    struct Item {
      CompiledControl *cc;
      QString text;
      bool skip = false;
      double height;
    };
    std::vector<Item> items;
    items.reserve(cb.controls.size());
    double grown = band.height;
    const bool pageBand = band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter;
    for (CompiledControl &cc : cb.controls) {
      const Control &c = *cc.control;
      Item item{&cc, {}, false, double(c.height)};
      const bool isText = c.kind == ControlKind::Label || c.kind == ControlKind::Expression ||
                          c.kind == ControlKind::DBText || c.kind == ControlKind::SysData ||
                          c.kind == ControlKind::Memo || c.kind == ControlKind::RichText ||
                          c.kind == ControlKind::DBRichText;
      if (isText) {
        // Raised just around this call, so that pageCount() knows the text will be filled in later
        // and does not ask for a second pass.
        m_deferrable = pageBand && isPageCountText(cc);
        item.text = controlText(cc);
        m_deferrable = false;
        if (c.suppressRepeatedValues && cc.hasLast && cc.lastPrinted == item.text) {
          item.skip = true;
        }
        if (band.stretch && (c.wordWrap || c.kind == ControlKind::Memo || c.kind == ControlKind::RichText ||
                             c.kind == ControlKind::DBRichText)) {
          const QFontMetricsF metrics(fontOf(c.font), &m_measure);
          // Measures the wrapped text in a practically endless height. The control never gets
          // smaller than designed, as the maximum below shows.
          const QRectF bounds = metrics.boundingRect(QRectF(0, 0, c.width, 1e6),
                                                     int(alignmentOf(c.alignment)) | Qt::TextWordWrap, item.text);
          item.height = std::max(item.height, std::ceil(bounds.height()));
          grown = std::max(grown, c.top + item.height);
        }
      }
      items.push_back(item);
    }
    // A band of 50 with a control at top 10 whose text needs 85 grows to 95, so `growth` is 45. A
    // control fixed to the bottom at 45 then moves to 90.
    const double growth = grown - band.height;
    out.height = grown;
    for (Item &item : items) {
      const Control &c = *item.cc->control;
      double top = c.top;
      double height = item.height;
      if (c.fixBottomPosition) {
        top += growth;
      }
      if (c.stretchHeightWithBand) {
        height += growth;
      }
      const QRectF box(c.left, top, c.width, height);
      // The background goes into the list ahead of the control's content, and the frame lines
      // follow after it. Shapes bring their own brush instead.
      if (!c.transparent && c.kind != ControlKind::Shape) {
        out.elements.append(ShapeElement{box, PreparedShape::Rectangle, Qt::transparent, 0, c.background});
      }
      switch (c.kind) {
      case ControlKind::Shape: {
        ShapeElement shape{box, PreparedShape::Rectangle, c.penColor, double(c.penWidth), c.brushColor};
        if (c.shape == ShapeKind::Circle) {
          shape.shape = PreparedShape::Ellipse;
        } else if (c.shape == ShapeKind::HorizontalLine) {
          shape.shape = PreparedShape::Line;
          // A line is described by a box without height, or without width for a vertical one,
          // running through the middle of the control.
          shape.box = QRectF(box.left(), box.center().y(), box.width(), 0);
        } else if (c.shape == ShapeKind::VerticalLine) {
          shape.shape = PreparedShape::Line;
          shape.box = QRectF(box.center().x(), box.top(), 0, box.height());
        }
        out.elements.append(shape);
        break;
      }
      case ControlKind::Image: addPicture(out, c, item.cc->image, box); break;
      case ControlKind::DBImage: addPicture(out, c, dbImage(c, item.cc->where), box); break;
      case ControlKind::Chart: out.elements.append(chartOf(c, item.cc->where, box)); break;
      default: {
        // Only the text is left out for a repeated value; background and frame are still drawn, so
        // table grids stay whole.
        if (item.skip) {
          break;
        }
        TextRun run;
        run.box = box;
        run.text = item.text;
        run.fontFamily = c.font.family;
        run.pointSize = c.font.size / 10.0;
        run.bold = c.font.bold;
        run.italic = c.font.italic;
        run.underline = c.font.underline;
        run.color = c.font.color;
        run.alignment = alignmentOf(c.alignment);
        run.wordWrap = c.wordWrap || c.kind == ControlKind::Memo || c.kind == ControlKind::RichText;
        if (c.kind == ControlKind::Label || c.kind == ControlKind::Expression) {
          run.rotation = c.degree;
        }
        if (pageBand && isPageCountText(*item.cc)) {
          // The index is taken before the run is appended, which makes it the position the run is
          // about to get.
          out.deferred.emplace_back(int(out.elements.size()), item.cc);
        } else if (item.cc->control->kind == ControlKind::SysData &&
                   item.cc->control->sysData == SysDataKind::PageCount) {
          // A page count in a body band cannot be filled in at the end, so it is printed when an
          // earlier pass has supplied it and otherwise calls for one more pass. Expressions reach
          // the same decision through pageCount().
          if (m_knownPageCount > 0) {
            run.text = QString::number(m_knownPageCount);
          } else {
            m_needsSecondPass = true;
          }
        }
        out.elements.append(run);
        if (c.suppressRepeatedValues) {
          out.printed.emplace_back(item.cc, item.text);
        }
      }
      }
      const FrameSpec &f = c.frame;
      const auto line = [&](QPointF a, QPointF b) {
        out.elements.append(ShapeElement{QRectF(a, b), PreparedShape::Line, f.color, double(f.width), Qt::transparent});
      };
      if (f.left)
        line(box.topLeft(), box.bottomLeft());
      if (f.top)
        line(box.topLeft(), box.topRight());
      if (f.right)
        line(box.topRight(), box.bottomRight());
      if (f.bottom)
        line(box.bottomLeft(), box.bottomRight());
    }
    return out;
  }
};

}  // namespace ReportEngine_

QSizeF printedPageSize(const PageSetup &page) {
  // Width and height are stored for the upright page and swapped for landscape: 2100 by 2970
  // becomes 2970 by 2100.
  const QSizeF portrait(page.width, page.height);
  return page.orientation == Orientation::Landscape ? portrait.transposed() : portrait;
}

PrepareResult prepareReport(const ReportDefinition &definition, const ReportDataContext &data,
                            const PrepareOptions &options) {
  using namespace ReportEngine_;
  PrepareResult result;
  try {
    int knownPageCount = 0;
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass gets a new engine, so totals, group state and suppressed texts from the first do
      // not leak into the second. The page callbacks in `options` run again as well.
      Engine engine(definition, data, options, knownPageCount);
      result = engine.run();
      // Two passes are the limit. Once a count above zero is handed in, the engine no longer asks
      // for another, and a run always has at least one page when it is done.
      if (!engine.needsSecondPass() || result.status != PrepareResult::Status::Done) {
        break;
      }
      // "PAGES" outside the page header and footer: once more, now that the count is known.
      knownPageCount = int(result.report.pages.size());
    }
  } catch (const EngineError &e) {
    // Clears what an earlier pass may have left, so a failed or cancelled preparation never
    // returns pages.
    result = {};
    result.status = PrepareResult::Status::Failed;
    result.error = e.message;
  } catch (const Cancelled &) {
    result = {};
    result.status = PrepareResult::Status::Cancelled;
  } catch (const db::DbError &e) {
    result = {};
    result.status = PrepareResult::Status::Failed;
    result.error = QString::fromUtf8(e.what());
  }
  return result;
}

}  // namespace kivo::report

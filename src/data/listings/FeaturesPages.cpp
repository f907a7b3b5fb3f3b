// The features category's pages and fields from their tables, and the reader of one group.
#include "data/listings/FeaturesPages.h"

#include "data/core/SCodeF.h"
#include "db/Table.h"

namespace kivo {

namespace {

// FONTS lookups for one call: a code without a row keeps what the piece held before.
class FontPieces {
public:
  // The table is opened once and serves every lookup made through this object.
  FontPieces() : m_fonts(QStringLiteral("FONTS")) { m_fonts.open(); }

  // The piece is both input and output: it is assigned only when the code is found, so the caller
  // must pass the same string from row to row for the earlier font to carry over.
  void look(int code, QString &piece) {
    if (m_fonts.findKey({code}))
      piece = m_fonts.field(QStringLiteral("Font")).asString();
  }

private:
  db::Table m_fonts;
};

}  // namespace

QList<FeaturesPageRow> LoadFeaturesPages(const QString &category) {
  // Key order is Category, Code: the range holds exactly the category's pages in page order.
  db::Table head(QStringLiteral("EXHEAD"));
  head.open();
  head.setRange({category}, {category});
  FontPieces fonts;
  // Declared outside the loop on purpose: if page 1 finds its heading font and page 2's code has
  // no row, page 2 gets page 1's font. Inside the loop it would come out empty. The three fonts
  // carry over independently of each other.
  QString headingFont, fieldHeadingFont, fieldFont;
  QList<FeaturesPageRow> pages;
  for (head.first(); !head.eof(); head.next()) {
    FeaturesPageRow row;
    row.code = head.field(QStringLiteral("Code")).asInteger();
    row.page.heading = head.field(QStringLiteral("Heading")).asString();
    // Only an exact "N" hides the heading; an empty value or a lowercase "n" shows it.
    row.page.showHeading = head.field(QStringLiteral("ShowHeading")).asString() != u"N";
    fonts.look(head.field(QStringLiteral("HeadingFont")).asInteger(), headingFont);
    fonts.look(head.field(QStringLiteral("FieldHeadingFont")).asInteger(), fieldHeadingFont);
    fonts.look(head.field(QStringLiteral("FieldFont")).asInteger(), fieldFont);
    row.page.headingFont = headingFont;
    row.page.fieldHeadingFont = fieldHeadingFont;
    row.page.fieldFont = fieldFont;
    pages.append(row);
  }
  return pages;
}

QList<FeaturesFieldRow> LoadFeaturesFields(int pageCode) {
  // Key order is Link, Top, Across.
  db::Table fields(QStringLiteral("EXFLDS"));
  fields.open();
  // Only the first key field, Link, is bounded, so the page's fields come in order of Top, then
  // Across.
  fields.setRange({pageCode}, {pageCode});
  QList<FeaturesFieldRow> rows;
  for (fields.first(); !fields.eof(); fields.next()) {
    FeaturesFieldRow row;
    row.name = fields.field(QStringLiteral("Name")).asString();
    row.kind = featureKindOf(fields.field(QStringLiteral("TypeID")).asString());
    row.lookup = fields.field(QStringLiteral("Lookup")).asString();
    row.top = fields.field(QStringLiteral("Top")).asInteger();
    row.across = fields.field(QStringLiteral("Across")).asInteger();
    row.width = fields.field(QStringLiteral("Width")).asInteger();
    row.height = fields.field(QStringLiteral("Height")).asInteger();
    rows.append(row);
  }
  return rows;
}

void GetGroupValues(const QString &features, const QString &category, int group, QString &result) {
  // A group below 1 empties the result without reading a table. Otherwise each call loads the
  // category's pages afresh.
  result = group < 1 ? QString() : FeaturesGroupValues(features, LoadFeaturesPages(category), group);
}

QString FeaturesGroupValues(const QString &features, const QList<FeaturesPageRow> &pages, int group) {
  // Counts only pages that show a heading, since the increment runs after that test. With pages
  // headed, unheaded, headed, group 2 is the third page. A group past the last headed page gives
  // empty text.
  int headed = 0;
  for (const FeaturesPageRow &row : pages)
    if (row.page.showHeading && ++headed == group)
      return featuresGroupText(features, row.page);
  return QString();
}

void FeaturesEditingSupportProcedure(const QString &lookup, QStringList &items) {
  CodeFunc().AddDescriptions(lookup, items);
}

}  // namespace kivo

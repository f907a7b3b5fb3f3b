// The pages and fields of a features category from their tables, and the reader of one group.
//
//   QString group;
//   GetGroupValues(features, "R1", 1, group);   // the first headed group as plain text
//
// The pages of a features category are the EXHEAD rows of that category in key order; the fields
// of a page are the EXFLDS rows linked to it; fonts are FONTS rows (see FeaturesText.h for the
// text itself).
#pragma once

#include "data/listings/FeaturesText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// The items of the group-th headed group (from 1) of the features category, as plain text, or
// empty.
void GetGroupValues(const QString &features, const QString &category, int group, QString &result);

// Appends the items of a drop-down field's list, named by the field's Lookup.
using FeaturesListFiller = std::function<void(const QString &lookup, QStringList &items)>;

// The list filler of the listing screens: the Descriptions of the code list whose TypeID is the
// lookup.
void FeaturesEditingSupportProcedure(const QString &lookup, QStringList &items);

// One EXHEAD row with its fonts.
struct FeaturesPageRow {
  int code = 0;
  FeaturesPage page;
};

// GetGroupValues over pages already loaded (LoadFeaturesPages), for callers that read several
// groups of one category.
QString FeaturesGroupValues(const QString &features, const QList<FeaturesPageRow> &pages, int group);

// One EXFLDS row.
struct FeaturesFieldRow {
  QString name;
  FeatureKind kind = FeatureKind::None;
  QString lookup;
  int top = 0;
  int across = 0;
  int width = 0;
  int height = 0;
};

// The pages of a category in key order. A font code without a FONTS row leaves that font as the
// row before set it (empty for the first row). DbError when a table cannot be read.
QList<FeaturesPageRow> LoadFeaturesPages(const QString &category);
// The fields of one page in key order.
QList<FeaturesFieldRow> LoadFeaturesFields(int pageCode);

}  // namespace kivo

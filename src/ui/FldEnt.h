// The listing features entry form and the reader of one features group.
//
//   QString features = adText.field("Features").asString();
//   if (ShowFieldEnt("R1", features, FeaturesEditingSupportProcedure)) ...   // OK pressed
//   QString group;
//   GetGroupValues(features, "R1", 1, group);   // the first headed group as plain text
//
// The pages of a features category are the EXHEAD rows of that category in key order; the fields
// of a page are the EXFLDS rows linked to it; fonts are FONTS rows (see FeaturesText.h for the
// text itself).
#pragma once

#include "data/FeaturesText.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TFieldEnt;
}

namespace kivo {

// The items of the group-th headed group (from 1) of the features category, as plain text, or
// empty.
void GetGroupValues(const QString &features, const QString &category, int group, QString &result);

// Appends the items of a drop-down field's list, named by the field's Lookup.
using FeaturesListFiller = std::function<void(const QString &lookup, QStringList &items)>;

// The list filler of the listing screens: the Descriptions of the code list whose TypeID is the
// lookup.
void FeaturesEditingSupportProcedure(const QString &lookup, QStringList &items);

// Shows the entry form for the category, pre-filled from `features`. On OK `features` becomes the
// newly written text and the result is true; on Cancel, or when the tables cannot be read (the
// user is told why), it stays exactly as it was.
bool ShowFieldEnt(const QString &category, QString &features, const FeaturesListFiller &fillList);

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

// "FieldEnt": one page per page row of the category, the fields placed where their rows say. The
// form lives from its first use to the end; its pages live for one call.
//
// Tabbing past Cancel reaches a narrow entry at the end of the bottom panel: entering it turns to
// the next page (after the last, the first) and puts the focus on that page's first field.
class TFieldEnt : public QDialog {
  Q_OBJECT
public:
  explicit TFieldEnt(QWidget *parent = nullptr);
  ~TFieldEnt() override;

  // One call of ShowFieldEnt: places the pages pre-filled from `features`, shows the form
  // modally and on OK writes the text anew into `features`. DbError when a table cannot be read
  // (nothing is shown and `features` is unchanged).
  bool Execute(const QString &category, QString &features, const FeaturesListFiller &fillList);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct PlacedField {
    FeatureKind kind = FeatureKind::None;
    QString name;
    QWidget *input = nullptr;
  };
  struct PlacedPage {
    FeaturesPage page;
    QWidget *widget = nullptr;
    QList<PlacedField> fields;
  };

  void placePages(const QString &category, const QString &features);
  void placeField(PlacedPage &page, const FeaturesFieldRow &row, const QString &features, const QString &heading);
  QString buildText() const;
  void freePages();
  void focusFirstField(int page);
  void turnPage();

  std::unique_ptr<Ui::TFieldEnt> ui;
  QList<PlacedPage> m_pages;
  FeaturesListFiller m_fillList;
};

extern QPointer<TFieldEnt> FieldEnt;

}  // namespace kivo

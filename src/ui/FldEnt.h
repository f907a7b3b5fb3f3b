// The listing features entry form.
//
//   QString features = adText.field("Features").asString();
//   if (ShowFieldEnt("R1", features, FeaturesEditingSupportProcedure)) ...   // OK pressed
//   QString group;
//   GetGroupValues(features, "R1", 1, group);   // the first headed group as plain text
//
// The pages and fields it places come from data/FeaturesPages.h; the text it writes is described
// in data/FeaturesText.h.
#pragma once

#include "data/listings/FeaturesPages.h"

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

// Shows the entry form for the category, pre-filled from `features`. On OK `features` becomes the
// newly written text and the result is true; on Cancel, or when the tables cannot be read (the
// user is told why), it stays exactly as it was.
bool ShowFieldEnt(const QString &category, QString &features, const FeaturesListFiller &fillList);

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

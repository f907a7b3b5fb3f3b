// The activity criteria of a selection: listing, type, scheduled or completed, a date window and
// words of the description.
//
//   TActivityCriteria c = state.ActivityCriteria;
//   ShowActivitySelect(c, 0, "B", contactList.SelectedListing());   // "B" contacts, "L" listings
//
// The date presets count from today as the form's clock gives it (the system date unless a clock
// is given), so "Last Week" is from eight days ago up to tomorrow. The form lives for the run and
// keeps its last choices; Use is "Y" exactly when some criterion is set.
#pragma once

#include "data/contacts/SelectionRules.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TActivitySelect;
}

namespace kivo {

namespace db {
class Table;
}

class TActivitySelect : public QDialog {
  Q_OBJECT
public:
  using Clock = std::function<QDate()>;
  explicit TActivitySelect(Clock today = {}, QWidget *parent = nullptr);
  ~TActivitySelect() override;

  // Shows the form for `kind` ("L" listings, anything else contacts) with the Contact Database's
  // linked listing `selectedListing` (0: none); on OK writes the criteria and answers true.
  bool Execute(TActivityCriteria &criteria, const QString &kind, int selectedListing);

  // The form's listing table, on the listing "For this listing" means.
  db::Table &listings();

private:
  QDate today() const;
  ActivityWithin within() const;
  void withinChosen();
  void showListing();
  void lookUpListing();
  void insertStandardText();
  void clearSelection();

  std::unique_ptr<Ui::TActivitySelect> ui;
  Clock m_today;
  std::unique_ptr<db::Table> m_listings;
  std::unique_ptr<db::Table> m_property;
};

extern QPointer<TActivitySelect> ActivitySelect;

// `ignored` is kept for the callers' sake. The criteria change only on OK (answered true).
bool ShowActivitySelect(TActivityCriteria &criteria, int ignored, const QString &kind, int selectedListing = 0);

}  // namespace kivo

// "SelectStreets": the Gallery's streets, from the properties (of the chosen suburbs when there
// are any), with saved groups of streets ("areas") from AREAS.
//
//   if (ShowSelectStreets(sel.Streets, &sel.Suburbs, sel.SuburbsAreDistricts))
//     refresh();
//
// The source list starts with one " Area: <name>" entry per saved area; moving one adds its
// streets to the other side and leaves the area where it is. "Save Area" keeps the chosen
// streets under a name. The form lives for the run and keeps its lists while the suburbs stay the
// same. Suburbs are bound into the street query, never written into its text.
#pragma once

#include "data/listings/GallerySelections.h"
#include "ui/DualList.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace kivo {

class TSelectStreets : public TDualListDlg {
  Q_OBJECT
public:
  explicit TSelectStreets(QWidget *parent = nullptr);
  ~TSelectStreets() override;

  // `suburbs` may be nullptr; `districts` says whether they are districts.
  bool Execute(QStringList &streets, const QStringList *suburbs, bool districts);
  // An area entry adds its streets to `target` and stays; a missing area is dropped.
  void MoveSelected(QListWidget *list, QListWidget *target) override;
  // "Streets For Listings Only": only the streets of listings with status A or C, once.
  void ListingsOnlyClick();
  void SaveAreaClick();
  // The query the lists were last filled from.
  const TStreetsQuery &query() const { return m_query; }

private:
  void addTo(QListWidget *target, const QString &text, const QVariant &object = {});
  void addStreets();

  QLabel *m_shownFor;
  QLabel *m_subList;
  QPushButton *m_listingsOnly;
  QPushButton *m_saveArea;
  TStreetsQuery m_query;
  QStringList m_suburbs;
  bool m_districts = false;
  bool m_onlyListings = false;
  bool m_filled = false;
};

extern QPointer<TSelectStreets> SelectStreets;

bool ShowSelectStreets(QStringList &streets, const QStringList *suburbs, bool districts);

}  // namespace kivo

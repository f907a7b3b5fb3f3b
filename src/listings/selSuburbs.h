// "SelectSuburbs": the Gallery's suburbs, or districts, chosen from those the properties name.
//
//   if (ShowSelectSuburbs(sel.Suburbs, sel.Streets, sel.SuburbsAreDistricts))
//     refresh();      // the streets were emptied when the suburbs changed
//
// The form lives for the run and keeps both lists between uses (the chosen side is not loaded
// from the suburbs given). The by-district flag changes only on OK, like everything else.
#pragma once

#include "ui/DualList.h"

#include <QPointer>

class QCheckBox;
class QLabel;

namespace kivo {

class TSelectSuburbs : public TDualListDlg {
  Q_OBJECT
public:
  explicit TSelectSuburbs(QWidget *parent = nullptr);
  ~TSelectSuburbs() override;

  bool Execute(QStringList &suburbs, QStringList &streets, bool &byDistrict);
  // Empties both lists and fills the source with the distinct suburbs or districts.
  void FillLists();

private:
  QLabel *m_streetsCleared;
  QLabel *m_streetsLimited;
  QCheckBox *m_byDistrict;
};

extern QPointer<TSelectSuburbs> SelectSuburbs;

bool ShowSelectSuburbs(QStringList &suburbs, QStringList &streets, bool &byDistrict);

}  // namespace kivo

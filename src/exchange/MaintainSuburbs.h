// "Maintain Readin Suburbs and Districts": the read-in control list SUBURBS in a grid. A suburb
// whose "Sales" flag is "Y" has its sales taken in by the statistics read-ins, one whose
// "Listings" flag is set its listings by the listing transfers.
//
//   CheckAndCreateForm(MaintainSuburbs)->show();   // kept for the run, shown without waiting
#pragma once

#include "db/Table.h"
#include "ui/KivostdForm.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TMaintainSuburbs;
}

namespace kivo {

class DataSource;

class TMaintainSuburbs : public TStdForm {
  Q_OBJECT
public:
  explicit TMaintainSuburbs(QWidget *parent = nullptr);
  ~TMaintainSuburbs() override;

  db::Table &Suburbs() { return m_table; }
  // "Ok": a pending edit is posted and the form closes.
  void bbOkClick();

private:
  void step(const std::function<void()> &move);
  std::unique_ptr<Ui::TMaintainSuburbs> ui;
  db::Table m_table{QStringLiteral("SUBURBS")};
  DataSource *m_source = nullptr;
};

extern QPointer<TMaintainSuburbs> MaintainSuburbs;

}  // namespace kivo

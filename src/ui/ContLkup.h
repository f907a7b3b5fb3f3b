// "ContactLookUp": the older contact lookup over the table lookup base.
#pragma once

#include "data/core/LookupQueries.h"
#include "db/Query.h"
#include "ui/r_lookup_frm.h"

#include <QPointer>

namespace kivo {

// "Search On" Surname, Kivora Code, Greeting or one of the three phones; the list is read on show
// and whenever the search field changes, restricted by a status or salesperson given for one
// call, else to the acting salesperson's contacts unless the office acts.
class TContactLookUp : public TRLookUp {
  Q_OBJECT
public:
  explicit TContactLookUp(QWidget *parent = nullptr);
  ~TContactLookUp() override;

  db::Query *ListQuery() const { return list_.get(); }
  int LookupContact(db::Dataset *table, const QString &keyField);
  int LookupContactByStatus(db::Dataset *table, const QString &keyField, const QString &status);
  int LookupContactOfSalesperson(db::Dataset *table, const QString &keyField, const QString &sper);
  void PrepareList() override;

protected:
  QString SearchField() const override;

private:
  int lookupWith(db::Dataset *table, const QString &keyField, const QString &status, const QString &sper);

  std::unique_ptr<db::Query> list_;
  QString status_, sper_;
};

// The one instance, created at start-up and kept to the end.
extern QPointer<TContactLookUp> ContactLookUp;

}  // namespace kivo

// The picker of the portal's regions and suburbs: the cached list, searched by the beginning of
// a suburb, refreshed from the portal's agent server on demand.
#pragma once

#include "data/publishing/PortalSuburbs.h"

#include <QDialog>

#include <memory>

class QStandardItemModel;
class QSortFilterProxyModel;

namespace Ui {
class TfAllvaneSuburbs;
}

namespace kivo {

class TfAllvaneSuburbs : public QDialog {
  Q_OBJECT
public:
  // Loads the cache; without one, says so and downloads first. `cacheFile` empty: the user's
  // cache (PortalSuburbsCacheName); `host` empty: the [Allvane] RegionListHost setting.
  explicit TfAllvaneSuburbs(QWidget *parent = nullptr, const QString &cacheFile = QString(),
                            const QString &host = QString());
  ~TfAllvaneSuburbs() override;

  // Shows the picker modally; on OK gives the current row's region and suburb and answers true.
  bool SelectSuburb(QString &region, QString &suburb);

  // "Get Latest List": true when a new list arrived; a failure keeps the list and the cache and
  // says why.
  bool bbGetListClick();
  const QList<PortalSuburb> &List() const { return list_; }
  int VisibleRows() const;
  // The current row's values; empty when there is none.
  PortalSuburb Current() const;

private:
  void fill();
  void applySearch(const QString &text);

  std::unique_ptr<Ui::TfAllvaneSuburbs> ui_;
  QStandardItemModel *model_ = nullptr;
  QString cacheFile_;
  QString host_;
  QList<PortalSuburb> list_;
};

}  // namespace kivo

// "Select a TradeMe Suburb (or nearest match)": the office's TradeMe suburb list, searched by
// suburb name; a double click or OK chooses.
#pragma once

#include "db/MemDataset.h"
#include "ui/LookupBaseClass.h"

namespace kivo {

class TfTrademeSuburbIDLookup : public TfLookupBaseClass {
  Q_OBJECT
public:
  // Reads the list from `file` (empty: the data folder's TradeMeSuburbs.csv).
  explicit TfTrademeSuburbIDLookup(QWidget *parent = nullptr, const QString &file = QString());
  ~TfTrademeSuburbIDLookup() override;

  // The chosen Suburb_ID; 0 when cancelled or when the list is not installed (which is said).
  int SelectSuburbID();
  bool Loaded() const { return m_loaded; }

private:
  db::MemDataset m_suburbs;
  bool m_loaded = false;
  QString m_error;
};

}  // namespace kivo

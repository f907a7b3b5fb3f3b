// What other subsystems use of read-ins, synchronisation and System Maintenance. Installed by
// src/exchange.
#pragma once

#include <QStringList>

namespace kivo {

class ExchangeServices {
public:
  virtual ~ExchangeServices() = default;
  // "System Maintenance".
  virtual void ShowSystemMaintenance() = 0;
  // "Transfer Data from Synchro Server". False: nothing was read in.
  virtual bool ShowSyncroServerReadIn() = 0;
  // "Vendara Readin", the zipped table transfer. False: nothing was read in.
  virtual bool ShowVDReadIn() = 0;
  // The "Read in Data" hub, reading a transfer disk in by itself when one is there. False:
  // nothing was read in.
  virtual bool AutoReadIn() = 0;
  // "Transfer Buyers" over the contacts of those codes (as text).
  virtual void ShowTransferBuyers(const QStringList &codes) = 0;
};

// The installed table, or the one that says each screen is not available yet.
ExchangeServices &exchangeServices();
// Installs a table (not owned; nullptr: the not-available one). Returns the previous one.
ExchangeServices *setExchangeServices(ExchangeServices *table);

}  // namespace kivo

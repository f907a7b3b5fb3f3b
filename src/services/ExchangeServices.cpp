// The exchange subsystem's table and its not-available default.
#include "services/ExchangeServices.h"

#include "common/NotAvailable.h"
#include "services/EntryTable.h"

namespace kivo {

namespace {

// Stands in for read-ins, photo transfers and System Maintenance until an exchange table is
// installed. The overrides that open a screen or start a transfer report their name, and those
// with a result return false, which the interface defines as nothing read in or restored. The two
// create calls do nothing. RunSynchroCarryOver is not overridden, so the empty body in
// ExchangeServices runs and no message appears.
class NotAvailableExchangeServices final : public ExchangeServices {
public:
  void ShowSystemMaintenance() override { ShowNotAvailable(QStringLiteral("ShowSystemMaintenance")); }
  bool ShowSyncroServerReadIn() override {
    ShowNotAvailable(QStringLiteral("ShowSyncroServerReadIn"));
    return false;
  }
  bool ShowVDReadIn() override {
    ShowNotAvailable(QStringLiteral("ShowVDReadIn"));
    return false;
  }
  // False also keeps a caller from treating its tables as changed, as the interface gives it the
  // meaning that no data came in.
  bool AutoReadIn() override {
    ShowNotAvailable(QStringLiteral("AutoReadIn"));
    return false;
  }
  bool ReadInPhotoTransfer(const QString &) override {
    ShowNotAvailable(QStringLiteral("ReadInPhotoTransfer"));
    return false;
  }
  bool ShowAuditTransfer(const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowAuditTransfer"));
    return false;
  }
  void ShowBrandedReportsInstaller(const QString &, bool) override {
    ShowNotAvailable(QStringLiteral("ShowBrandedReportsInstaller"));
  }
  bool ShowBrackleyTransfer(const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowBrackleyTransfer"));
    return false;
  }
  bool ShowRealBaseTransfer(const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowRealBaseTransfer"));
    return false;
  }
  bool ShowVisionTransferUtility(const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowVisionTransferUtility"));
    return false;
  }
  void ShowKPXHelper() override { ShowNotAvailable(QStringLiteral("ShowKPXHelper")); }
  void ShowTransferBuyers(const QStringList &) override { ShowNotAvailable(QStringLiteral("ShowTransferBuyers")); }
  // Nothing to make: the screens that need them say they are not available.
  void CreateSystemMaintenance() override {}
  void bCheckHistoryPhotosClick() override { ShowNotAvailable(QStringLiteral("bCheckHistoryPhotosClick")); }
  void bCheckListingPhotosClick() override { ShowNotAvailable(QStringLiteral("bCheckListingPhotosClick")); }
  void LinkRestoredPhotos(const QStringList &) override { ShowNotAvailable(QStringLiteral("LinkRestoredPhotos")); }
  // Silent because it only prepares a window without showing it. The message comes later, if
  // ShowPhotoTransferUtility or TransferPhotosIn is called.
  void CreatePhotoTransfer() override {}
  // The list of restored names is not touched, so whatever the caller had in it remains; the false
  // result is what tells that no file was added.
  bool TransferPhotosIn(QStringList &, const QString &) override {
    ShowNotAvailable(QStringLiteral("TransferPhotosIn"));
    return false;
  }
  void ShowPhotoTransferUtility() override { ShowNotAvailable(QStringLiteral("ShowPhotoTransferUtility")); }
};

// Both objects live from the first call to the end of the program. The fallback comes first
// because the holder stores a reference to it, not a copy.
EntryTable<ExchangeServices> &exchangeServicesTable() {
  static NotAvailableExchangeServices fallback;
  static EntryTable<ExchangeServices> t(fallback);
  return t;
}

}  // namespace

// Asks the holder afresh on each call, so a table installed after start-up takes effect for the
// next caller.
ExchangeServices &exchangeServices() { return exchangeServicesTable().get(); }

// Passing nullptr brings the fallback back; the result is nullptr if no table had been installed
// before.
ExchangeServices *setExchangeServices(ExchangeServices *services) { return exchangeServicesTable().set(services); }

}  // namespace kivo

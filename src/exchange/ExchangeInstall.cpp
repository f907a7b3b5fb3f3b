// The exchange subsystem's table: each entry forwards to the subsystem's own function.
#include "exchange/ExchangeInstall.h"

#include "exchange/AuditTransfer.h"
#include "exchange/BrackleyXfer.h"
#include "exchange/InstallBrandedReports.h"
#include "exchange/KPXHelper.h"
#include "exchange/PhotoTranfer.h"
#include "exchange/ReadIn.h"
#include "exchange/RealBaseTransfer.h"
#include "exchange/SysMaint.h"
#include "exchange/TransferOut.h"
#include "exchange/VDReadIn.h"
#include "exchange/VisionXfer.h"
#include "services/ExchangeServices.h"
#include "sync/SynchroIniFile.h"

#include "common/NotAvailable.h"

namespace kivo::exchange {

namespace {

// Every read-in and transfer is answered here.
class Services final : public ExchangeServices {
public:
  // The kivo:: prefix is needed wherever the forwarded function has the member's own name: without
  // it the call would find this member first and recurse without end.
  void ShowSystemMaintenance() override { kivo::ShowSystemMaintenance(); }
  bool ShowSyncroServerReadIn() override { return kivo::ShowSyncroServerReadIn(); }
  bool ShowVDReadIn() override { return kivo::ShowVDReadIn(); }
  bool AutoReadIn() override { return kivo::RunReadInHub(); }
  // Restored, then relinked: the two steps the table also offers apart.
  bool ReadInPhotoTransfer(const QString &archive) override {
    // Both calls below are this class's own members, so each creates the window it needs first.
    // The first fills the list of restored files and the second relinks exactly those. A failed
    // transfer returns before the relinking, even if some files are already in the list.
    QStringList restored;
    if (!TransferPhotosIn(restored, archive))
      return false;
    LinkRestoredPhotos(restored);
    return true;
  }
  bool ShowAuditTransfer(const QString &file) override { return kivo::ShowAuditTransfer(file); }
  void ShowBrandedReportsInstaller(const QString &file, bool installNow) override {
    kivo::ShowBrandedReportsInstaller(file, installNow);
  }
  bool ShowBrackleyTransfer(const QString &file) override { return kivo::ShowBrackleyTransfer(file); }
  bool ShowRealBaseTransfer(const QString &file) override { return kivo::ShowRealBaseTransfer(file); }
  bool ShowVisionTransferUtility(const QString &file) override { return kivo::ShowVisionTransferUtility(file); }
  void ShowKPXHelper() override { kivo::ShowKPXHelper(); }

  void ShowTransferBuyers(const QStringList &codes) override { kivo::ShowTransferBuyers(codes); }
  void CreateSystemMaintenance() override { kivo::CreateSystemMaintenance(); }
  void bCheckHistoryPhotosClick() override {
    // SystemMaint is a global pointer used on the next line without a null check, so the window
    // has to be created first. The other members that use SystemMaint keep the same order.
    kivo::CreateSystemMaintenance();
    SystemMaint->bCheckHistoryPhotosClick();
  }
  void bCheckListingPhotosClick() override {
    kivo::CreateSystemMaintenance();
    SystemMaint->bCheckListingPhotosClick();
  }
  void LinkRestoredPhotos(const QStringList &files) override {
    kivo::CreateSystemMaintenance();
    SystemMaint->LinkRestoredPhotos(files);
  }
  void CreatePhotoTransfer() override { kivo::CreatePhotoTransfer(); }
  bool TransferPhotosIn(QStringList &restored, const QString &archive) override {
    // Creation comes first here too, because fPhotoTransfer is dereferenced at once. The list is
    // the caller's own, passed on by address, so the restored files land directly in it.
    kivo::CreatePhotoTransfer();
    return fPhotoTransfer->TransferPhotosIn(&restored, archive);
  }
  void ShowPhotoTransferUtility() override { kivo::ShowPhotoTransferUtility(); }
  void RunSynchroCarryOver() override { RunSynchroCarryOverAtStart(); }
};

}  // namespace

void install() {
  // The table keeps the address it is given, so the object has to outlive this call; a plain local
  // would leave a dangling pointer. Being static, it is built on the first call, and a repeated
  // call sets the same object again.
  static Services services;
  setExchangeServices(&services);
}

}  // namespace kivo::exchange

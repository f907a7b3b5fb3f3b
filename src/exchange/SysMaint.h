// "System Maintenance": the board of buttons that opens the maintenance editors of every part of
// the program, with its own photo checks and the relinking of photos restored from a photo
// transfer.
//
//   ShowSystemMaintenance();                       // modal; the hub is kept for later calls
//   CreateSystemMaintenance();
//   SystemMaint->bCheckHistoryPhotosClick();       // the sales photo check, with its progress
//   SystemMaint->LinkRestoredPhotos(restored);     // after a photo transfer came in
#pragma once

#include "ui/KivostdForm.h"

#include "data/listings/GalleryPhotoCheck.h"
#include "db/Table.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;

namespace Ui {
class TSystemMaint;
}

namespace kivo {

class TSystemMaint : public TStdForm {
  Q_OBJECT
public:
  explicit TSystemMaint(QWidget *parent = nullptr);
  ~TSystemMaint() override;

  // "Check / Update Sales Photos" and "Check / Update Listing Photos", each under the cancellable
  // please-wait window. A pictures folder that cannot be trusted is reported and nothing changes.
  TPhotoCheckResult bCheckHistoryPhotosClick();
  TPhotoCheckResult bCheckListingPhotosClick();
  // The photo links of the records named by the restored files; nothing for no list.
  void LinkRestoredPhotos(const QStringList &files);

  // Kept for the listing sort order, closed while idle: every listing (Code, CustomSort) and the
  // activities (Listing, TypeID, Date_, Time_).
  db::Table Listings{QStringLiteral("LISTINGS")};
  db::Table Sales{QStringLiteral("SALES")};
  db::Table propSales{QStringLiteral("PROPERTY")};
  db::Table activity{QStringLiteral("ACTIVITY")};
  db::Table Activity1{QStringLiteral("ACTIVITY")};

private:
  void guarded(const std::function<void()> &work);
  void notYet(QAbstractButton *button);

  std::unique_ptr<Ui::TSystemMaint> ui;
};

extern QPointer<TSystemMaint> SystemMaint;

// Creates the code-table editor and the hub once each, without showing them.
void CreateSystemMaintenance();
// CreateSystemMaintenance, then the hub modally.
void ShowSystemMaintenance();

// What the program hands the hub at start-up: the seconds its start took (the version label's
// hint) and the settings editor of the shell. Unset, the hint shows 0.00s and "INI Settings" is
// disabled.
void setStartupSecondsSource(std::function<double()> source);
void setIniSettingsEditor(std::function<void(QWidget *parent)> editor);

}  // namespace kivo

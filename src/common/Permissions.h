// TPermission: who is acting (a salesperson or the office) and what this session may change.
//
//   kivo::CreateUserPermission();                       // start-up: Rights = 3
//   if (auto *p = kivo::UserPermission(); p && !p->CanModifyListings()) ...
//   if (kivo::ChangeDateStampingOn()) ds.field("ChangeDate").setAsDate(today);
//   kivo::FreeUserPermission();                         // when the main menu goes
//
// A plain object: the login, the main menu and the maintenance panel set its fields; every
// screen and record rule reads them. The clock is injectable so the transfer-freshness rule can
// be tested on any day.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace kivo {

class TPermission {
public:
  using Clock = std::function<QDateTime()>;
  enum Right : quint8 { ModifyListings = 1, ModifyContacts = 2 };

  // Everything empty, false or 0, except StampChangeDate (true); the local clock when none given.
  explicit TPermission(Clock clock = {});

  // The acting salesperson's LinkCode, or "O" for the office (all salespeople).
  QString SperCode;
  // SperCode is "O": lists show every salesperson's rows, printed matter no one salesperson.
  bool ActingAsOffice = false;
  // SYSTEM.Sper was "*" at login: everybody shares one data folder.
  bool OfficeInstall = false;
  // SYSTEM.LastTransfer at login: the last transfer received from the office; invalid = never.
  QDateTime LastTransfer;
  // Bit 0 (ModifyListings) and bit 1 (ModifyContacts).
  quint8 Rights = 0;
  // Debug mode: screens show the SQL they build.
  bool ShowSQL = false;
  // The in-house invoicing features are shown.
  bool Invoicing = false;
  // The record rules stamp ChangeDate on every post; transfers switch it off to keep read-in dates.
  bool StampChangeDate = true;

  bool CanModifyListings() const { return (Rights & ModifyListings) != 0; }
  bool CanModifyContacts() const { return (Rights & ModifyContacts) != 0; }
  // Whole days since LastTransfer, rounded to the nearest (halves to the even neighbour);
  // 0 when there never was a transfer.
  int DaysSinceTransfer() const;
  // Listing Enquiry and the Gallery open only while the last transfer is fresh: never received,
  // at most 14 days old, or in the first days of January (ISO week 1, day of the month <= 20).
  bool GalleryAllowed() const;

  QDateTime now() const;

private:
  Clock m_clock;
};

// The one instance; nullptr before start-up creates it and after the main menu frees it.
TPermission *UserPermission();
// Creates (or replaces) the one instance with Rights 3 (may modify listings and contacts).
TPermission &CreateUserPermission(TPermission::Clock clock = {});
void FreeUserPermission();
// The record rules' test: true while no permission object exists or its StampChangeDate is on.
bool ChangeDateStampingOn();

}  // namespace kivo

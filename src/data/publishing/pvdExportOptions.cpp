/*
 * Loads the handheld export's choices from one settings section and writes them back. The default
 * constructor and Save() use the program's settings through kivoIni(), while the other pair takes
 * any TKivoIni. Both directions spell the key names out separately, so a renamed key must change
 * in both.
 */
#include "data/publishing/pvdExportOptions.h"

#include "common/KivoINIFile.h"

namespace kivo {

namespace pvdexportoptions {
const QString kSection = QStringLiteral("PocketVendaraExport");
// A value out of range becomes 0 and is not clamped: with a high of 5, a stored 7 reads as 0, not
// 5.
int within(int value, int high) { return value >= 0 && value <= high ? value : 0; }
}  // namespace pvdexportoptions

TPocketVendaraExportOptions::TPocketVendaraExportOptions() : TPocketVendaraExportOptions(kivoIni()) {}

TPocketVendaraExportOptions::TPocketVendaraExportOptions(const TKivoIni &ini) {
  using pvdexportoptions::kSection;
  using pvdexportoptions::within;
  // The defaults given here repeat the member initialisers in the header, so change both together.
  Sales = ini.readBool(kSection, QStringLiteral("Sales"), true);
  Listings = ini.readBool(kSection, QStringLiteral("Listings"), true);
  Contacts = within(ini.readInteger(kSection, QStringLiteral("Contacts"), 0), 1);
  SalesPeople = ini.readBool(kSection, QStringLiteral("SalesPeople"), false);
  ListingPhotos = within(ini.readInteger(kSection, QStringLiteral("ListingPhotos"), 0), 5);
  SalePhotos = within(ini.readInteger(kSection, QStringLiteral("SalePhotos"), 0), 5);
  SaleMap = ini.readBool(kSection, QStringLiteral("SaleMap"), false);
  ListingMap = ini.readBool(kSection, QStringLiteral("ListingMap"), false);
}

void TPocketVendaraExportOptions::Save() const { SaveTo(kivoIni()); }

// Numbers are written as they stand, without the range check: a ListingPhotos of 9 is stored as 9
// and reads back as 0.
void TPocketVendaraExportOptions::SaveTo(TKivoIni &ini) const {
  using pvdexportoptions::kSection;
  ini.writeBool(kSection, QStringLiteral("Sales"), Sales);
  ini.writeBool(kSection, QStringLiteral("Listings"), Listings);
  ini.writeInteger(kSection, QStringLiteral("Contacts"), Contacts);
  ini.writeBool(kSection, QStringLiteral("SalesPeople"), SalesPeople);
  ini.writeInteger(kSection, QStringLiteral("ListingPhotos"), ListingPhotos);
  ini.writeInteger(kSection, QStringLiteral("SalePhotos"), SalePhotos);
  ini.writeBool(kSection, QStringLiteral("SaleMap"), SaleMap);
  ini.writeBool(kSection, QStringLiteral("ListingMap"), ListingMap);
}

}  // namespace kivo

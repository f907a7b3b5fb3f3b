// What the handheld export takes along, kept in the settings' "PocketVendaraExport" section.
#pragma once

namespace kivo {

class TKivoIni;

class TPocketVendaraExportOptions {
public:
  // The values of the settings file (defaults where a key is missing); photo counts outside 0..5
  // and contact choices outside 0..1 read as 0.
  TPocketVendaraExportOptions();
  explicit TPocketVendaraExportOptions(const TKivoIni &ini);
  void Save() const;
  void SaveTo(TKivoIni &ini) const;

  bool Sales = true;
  bool Listings = true;
  int Contacts = 0;  // 0 "No Contacts", 1 "Active Buyers"
  bool SalesPeople = false;
  int ListingPhotos = 0;  // 0 "None", 1 to 5
  int SalePhotos = 0;
  bool SaleMap = false;
  bool ListingMap = false;
};

}  // namespace kivo

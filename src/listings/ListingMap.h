// The "Map" page of Listing Enquiry: the property's map picture with a flag the user drags onto
// it, the map's context menu, and the buttons fetching maps and opening the address in a web map
// and in Google Earth.
//
// The flag's place is stored on the property as PosX and PosY in thousandths of the map
// control's width and height (null: not placed). The map with the large flag drawn in is written
// to "LastMap.bmp" before reports print.
#pragma once

#include "data/listings/ListingMapRules.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TListingMap;
}

namespace kivo {

namespace db {
class Dataset;
}
class DataSource;

class TListingMap : public QWidget {
  Q_OBJECT
public:
  // On the property dataset (fields Map, PosX, PosY, Address, St_No, Street) and the listing's
  // reference (for the media folder and the KML's name).
  TListingMap(db::Dataset &property, DataSource &propertySource, std::function<QString()> listingRef,
              QWidget *parent = nullptr);
  ~TListingMap() override;

  Ui::TListingMap *form() const { return ui.get(); }
  // The small flag and its large counterpart drawn into saved maps.
  QWidget *HousePos() const { return m_housePos; }
  QImage LargeFlag() const { return m_largeFlag; }

  // What the page calls outside itself; tests replace them.
  struct HandOvers {
    // The provider's page (target, caption, street number, street): true when a map was taken.
    std::function<bool(const QString &, const QString &, const QString &, const QString &)> showMapZone;
    // The map picture on its own, large.
    std::function<void(const QString &)> viewPicture;
    // A downloaded file for "Get From Web": true when written.
    std::function<bool(const QString &, const QString &)> download;
    // After a map went into the media folder.
    std::function<void()> refreshMedia;
    // Google Earth's program, empty when not installed.
    std::function<QString()> googleEarthProgram;
  };
  HandOvers &handOvers() { return m_handOvers; }

  void DrawMap();
  void ResetFlagPosition(bool clear);
  bool RenderMapWithFlag(QImage &rendered) const;
  // `file` empty: "LastMap.bmp" in the pictures folder.
  void SaveMapWithFlag(const QString &file = QString());
  void CopyMapToClipboard();
  // Something dropped on the map at `at` (map control coordinates).
  void MapDragDrop(QPoint at);
  // The stored flag position; nullopt when not placed.
  std::optional<FlagPosition> FlagPos() const;

  // The context menu's enabling as on opening it, and its items.
  void UpdateMapMenu();
  void ResetFlagClick();
  void UnlinkMapClick();
  void ViewMapClick();
  void FixAspectClick();
  void SendToMediaClick();
  void GetFromWebClick();
  void PasteMapClick();
  // The buttons.
  void LoadMapFromFileClick();
  void GetAMapClick();
  void GoogleMapsClick();
  void MapPublisherClick();
  void GoogleEarthExecute();
  // The geocoding request running for Google Earth (cancel() stops it).
  GeocodeLookup &Geocoder() { return *m_geocoder; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  QString mapName() const;
  QString mapFile() const;
  void repaintMap();
  void setMapName(const QString &name, bool post);
  bool editProperty();

  std::unique_ptr<Ui::TListingMap> ui;
  db::Dataset &m_prop;
  DataSource &m_propSource;
  std::function<QString()> m_listingRef;
  QWidget *m_housePos = nullptr;
  QImage m_largeFlag;
  QMenu *m_menu = nullptr;
  GeocodeLookup *m_geocoder = nullptr;
  HandOvers m_handOvers;
  QPoint m_pressAt;
};

}  // namespace kivo

// "SalesHistory": one sale at a time of a listing data module, with its property, main photo and
// the Gallery's tick.
//
//   ShowSalesHistory(code, module);   // module->sales already stands on the sale to show
//
// On the Gallery's module Prior and Next (Page Up, Page Down) walk the Gallery's sales list in
// its order (the module's sales table follows that list); on any other module they walk the
// sales table itself.
#pragma once

#include "ui/KivostdForm.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QMenu;

namespace Ui {
class TSalesHistory;
}

namespace kivo {

namespace db {
class Dataset;
}
class DataSource;
class TDBPic;
class TKivoStdListData;

class TSalesHistory : public TStdForm {
  Q_OBJECT
public:
  explicit TSalesHistory(QWidget *parent = nullptr);
  ~TSalesHistory() override;

  Ui::TSalesHistory *form() const { return ui.get(); }
  TKivoStdListData *ListData() const { return m_listData; }
  // Binds the form to a module (not owned).
  void SetListData(TKivoStdListData *module);
  // The name a new main photo of the current sale gets.
  QString NewSalePictureName() const;
  // The dataset Prior and Next walk.
  db::Dataset *NavigatorDataset() const;
  bool OnGallery() const;

  // ---- Photos and map
  // Photo n (1 the main photo, 2 to 5 the extra ones); the map control.
  TDBPic *Photo(int n) const { return m_pics[n - 1]; }
  TDBPic *Map() const { return m_map; }
  // The photo menu (pmPicture) made ready for a press on `pic`: what it offers enabled.
  QMenu *PreparePhotoMenu(TDBPic *pic);
  // The map menu (pmMap) made ready: "Unlink Map" with a map shown, "Get Map" without one.
  QMenu *PrepareMapMenu();
  // The actions of the photo menu on the control it was prepared for, and of the map menu.
  void EditMainPhoto();
  void DeletePhoto();
  void CopyPhoto();
  void PastePhoto();
  void UnlinkMap();
  // "Get Map": the map window on a new map name; its answer links the map to the property.
  void GetMap();
  // The sale's media folder when it exists (never created); empty otherwise.
  QString SaleMediaFolder() const;
  // The rolling pictures of the sale's media folder.
  void ShowRollingPics();

  // The map window; replaced by tests. Arguments: target file, caption, street number, street.
  std::function<bool(const QString &, const QString &, const QString &, const QString &)> showMapZone;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Closing saves the sale and its property being edited here (the module's tables, which the
  // form does not own); a save refused keeps the form open with the edit.
  void done(int result) override;

private:
  void saleMoved();
  void updateTick();
  void setGalleryTick(bool ticked);
  void showListing();
  void step(bool forward);

  std::unique_ptr<Ui::TSalesHistory> ui;
  TKivoStdListData *m_listData = nullptr;
  DataSource *m_sales = nullptr;
  DataSource *m_prop = nullptr;
  TDBPic *m_pic = nullptr;  // DBPic1
  std::array<TDBPic *, 5> m_pics{};
  TDBPic *m_map = nullptr;
  TDBPic *m_pressed = nullptr;  // the photo control the menu acts on
  QMenu *m_photoMenu = nullptr;
  QMenu *m_mapMenu = nullptr;
  QAction *m_rollingPics = nullptr;  // aShowRollingPics
  QVariant m_shownCode;
};

TSalesHistory *SalesHistory();
void FreeSalesHistory();
// Shows the form on the module's current sale; the text is not used.
void ShowSalesHistory(const QString &text, TKivoStdListData *module);

}  // namespace kivo

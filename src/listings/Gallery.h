// "Gallery": the browser over the office's listings and sales, as grids or as a wall of photo
// panels, narrowed by the selection dialogs, sorted by the sort combo or a column title, coloured
// against the "For" contact, with ticks that the batch actions, reports and letters work on.
//
//   ShowGallery(-1);                  // the main menu; a contact's Code to match against one
//   ListingList()->RefreshQueries();  // after a criterion changed
//   ListingList()->Ticks();           // the ticked listing and sale codes, in tick order
//
// One form for the run, over the Gallery's data module (created at start-up, or here when
// missing). The queries are built lazily: a change of criteria closes both and rebuilds the
// current page's; the other page's is rebuilt when that page is shown.
#pragma once

#include "data/listings/GalleryBatch.h"
#include "data/listings/GalleryPictureMark.h"
#include "listings/GalleryBrowse.h"
#include "ui/KivostdForm.h"

#include <QDate>
#include <QHash>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QAbstractItemView;
class QMenu;

namespace Ui {
class TListingList;
}

namespace kivo {

class DBGridColumns;
class DatasetModel;
class T__dmGallery;
class TGalleryDelegate;
class TGalleryWallDelegate;

class TListingList : public TStdForm, public GalleryBrowse {
  Q_OBJECT
public:
  explicit TListingList(QWidget *parent = nullptr);
  ~TListingList() override;

  Ui::TListingList *form() const { return ui.get(); }
  T__dmGallery &dm() const { return *m_dm; }

  // 0 the listings, 1 the sales.
  int CurrentPage() const;
  void SetCurrentPage(int page);

  void RefreshQueries();
  void BuildListingsQuery();
  void BuildSalesQuery();
  void ShowListingCount();
  void ShowSalesCount();
  QString SalesRangeLabel() const;
  void ResetGallerySelection(bool refresh);

  // ---- Ticks: per page, listing or sale codes in the order they were ticked.
  const QList<int> &Ticked(int page) const { return m_ticks[page]; }
  bool IsTicked(int page, int code) const { return m_ticks[page].contains(code); }
  void SetTicked(int page, int code, bool ticked);
  void ToggleRow(int page, int row);
  void ClearTicks(int page);
  TGalleryTicks Ticks() const { return {m_ticks[0], m_ticks[1]}; }
  // The code shown in a row of a page's grid; 0 when none.
  int CodeOfRow(int page, int row) const;
  // Ticks every row of the listings for which the test of `kind` holds ("EXCLUSIVE", "TRADEME",
  // "REALENZ"); any other kind clears the ticks.
  void SelectRowsWhere(const QString &kind);
  void SelectAllClick();

  // ---- Sort orders
  void DisplaySortOrder();
  void SortOrderChange(int index);
  void TitleClick(int page, int column);

  // ---- Batch actions
  // The report rows and header from the ticks; false (and the reason shown) when it failed.
  bool CreateTmpFile();
  void PrintReports();
  void PrintLetters();
  // "Rolling Pictures": the ticked listings' rolling-pictures report as pictures, shown as a slide show.
  void RollingPicturesClick();
  // The Toolbox with the items this office and run may see.
  QMenu *PrepareToolbox();
  void ChangeStatus();
  void ChangeCategory();
  // "Modify Columns": the column editor on the grid of the page the grids show.
  void ModifyColumns();
  // The column layout of a page's grid (kept in the user's settings folder); nullptr until the
  // page's query first opened.
  DBGridColumns *GridLayout(int page) const { return m_layouts[page]; }
  // What the first grid column shows of a row's picture 1 ([Gallery] ImagesCollumn).
  TGalleryPictureMark PictureMarkOfRow(int page, int row) const;
  // The sales' and listings' photo checks, in a please-wait window ([Gallery] AutoUpdatePhotos).
  void UpdatePhotos();
  // "Create Advertising Insertions" and "Add a Note" for the ticked listings, after their dialogs.
  void AddAdvertisingInsertions();
  void AddNote();
  // "Delete Listings" and "Delete Sales" on the ticked rows, after the questions.
  void DeleteListingsClick();
  void DeleteSalesClick();
  // Set by "Delete Listings": the acting salesperson's own listings are kept.
  bool KeepOwnListings = false;
  void ShowToolbox();
  QMenu *ExtraOptionsMenu() const { return m_toolbox; }

  void ShowListing();
  // The row colour of a listings row against the "For" contact; invalid when no tint applies.
  QColor RowColour(int row) const;

  // GalleryBrowse: what Listing Enquiry asks while it walks the Gallery's list.
  db::Dataset *listingsQuery() override;
  bool currentSelected() override;
  void setCurrentSelected(bool selected) override;

  // The day the forms count from (tests fix it).
  std::function<QDate()> Today;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Collects the ticked rows through `walk`, deletes them with `remove`, unticks them on `page`,
  // refreshes the grids and shows what `report` says of the counts.
  // The walk over the ticked rows under the "Processing Listings" window, which steps once per row
  // and whose Cancel stops it after the current row.
  TGalleryWalkResult RunWalk(TGalleryWalk walk);
  void DeleteTicked(int page, const TGalleryWalk &walk,
                    TGalleryDeleteCounts (*remove)(const QList<int> &, const std::function<bool()> &),
                    QString (*report)(const TGalleryDeleteCounts &, double));
  void setupGrids();
  void setupButtons();
  void setupToolbox();
  void quickStatus(const QString &letters);
  void quickRecent();
  void updateQuickStatus();
  void updateCriteriaButtons();
  void updateContact();
  void showPicturesClick(bool on);
  void pageChanged(int page);
  void lookupContact();
  void showSql();
  void findBy(int page, const QString &field, const QString &caption, const QString &prompt);
  // Runs the selection dialog on a copy of the state; on OK writes it back and rebuilds.
  void editSelection(const std::function<bool(struct TGallerySelection &)> &dialog);
  QAbstractItemView *gridOf(int page) const;
  void applyColumns(int page);
  DatasetModel *modelOf(int page) const { return m_models[page]; }
  QDate today() const { return Today ? Today() : QDate::currentDate(); }

  std::unique_ptr<Ui::TListingList> ui;
  T__dmGallery *m_dm = nullptr;
  std::array<DatasetModel *, 2> m_models{};
  std::array<DatasetModel *, 2> m_gridModels{};
  std::array<DBGridColumns *, 2> m_layouts{};
  int m_imagesColumn = 0;
  // Picture marks by picture name until the queries are rebuilt.
  mutable std::array<QHash<QString, TGalleryPictureMark>, 2> m_pictureMarks;
  std::array<QList<int>, 2> m_ticks;
  std::array<bool, 2> m_selectAllOn{};
  std::array<bool, 2> m_columnsSet{};
  TGalleryDelegate *m_gridDelegate = nullptr;
  TGalleryWallDelegate *m_wallDelegates[2] = {};
  QMenu *m_toolbox = nullptr;
  bool m_building = false;
};

// The one Gallery form; nullptr until first shown.
TListingList *ListingList();
void FreeListingList();
// Shows the Gallery (modeless) when the transfer rule allows, else says why; a contact Code other
// than -1 or 0 moves the Gallery's "For" contact to that contact either way. Answers whether the
// Gallery may be used.
bool ShowGallery(int contactCode);

}  // namespace kivo

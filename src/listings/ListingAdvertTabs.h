// Listing Enquiry's "Advert", "Features", "Activity" and "Internet" pages and its toolbar.
//
//   auto *tabs = new TListingAdvertTabs(dm, form);     // dm: the listing module the form edits
//   tabs->placeInto(ui->tsAdvert, ui->tsFeatures, ui->tsActivity, ui->tsInternet, ui->pnlToolbar);
//   tabs->actions().postListing = [] { PostListing(); };
//   tabs->setVendorVisible(true);                      // with the form's vendor tabs
//   tabs->setCmaAllowed(viewVendorEnabled);            // with "View Current Vendor"
//
// The pages are built from one Designer form and moved into the form's own tab pages, so the
// form keeps its page order and captions. What needs no display (the gauge, the composer's
// placement, the filter, the hand-overs) lives in data/ListingActions; the pages only show it.
// Screens of other parts are reached through the entry-point tables of src/services; each says it
// is not available until its subsystem installs it.
#pragma once

#include "data/listings/ListingActions.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QTextEdit;

namespace Ui {
class TListingAdvertTabs;
}

namespace kivo {

class TKivoStdListData;
class DatasetModel;

class TListingAdvertTabs : public QWidget {
  Q_OBJECT
public:
  explicit TListingAdvertTabs(TKivoStdListData &module, QWidget *parent = nullptr);
  ~TListingAdvertTabs() override;

  // Moves each page into its container (given a layout when it has none); nullptr leaves that
  // page here.
  void placeInto(QWidget *tsAdvert, QWidget *tsFeatures, QWidget *tsActivity, QWidget *tsInternet, QWidget *toolbar);

  Ui::TListingAdvertTabs *form() const { return ui.get(); }
  TListingActions &actions() { return m_actions; }
  // The actions by their names: aSpellCheck, aThesaurus, aReadAdvert, aAdvertComposer,
  // PrintReports, aAppointmentsAndTasks, aPrintLetters, aEmailButton, aSendVendorEmail,
  // aFindBuyers, aPrepareCMA, aPrepareSalesContract, aWebLink, aOpen2View,
  // aLookupAllvaneRegionSuburb (the last two for buttons on other pages of the form).
  QAction *action(const QString &name) const;

  // The advert composer's two questions (the phrase, empty to stop; where it goes, an
  // AdvertWhere); by default the listing screens' composer.
  std::function<QString()> selectAdPhrase;
  std::function<int()> askAdvertWhere;
  // The features entry; the default is the shared one over the listing's feature set.
  std::function<bool(const QString &category, QString &features)> editFeatures;
  // "Add Activity" for the vendor and listing; the default opens a new activity through the
  // contact screens.
  std::function<void(int vendorCode, int listingCode)> addActivity;
  // The e-mail image form after a declined "Use Email Wizard?"; by default the listing screens'.
  std::function<void()> emailImage;

  // The vendor's private parts: the private features with their label, "Clear", "Edit Features".
  QList<QWidget *> vendorOnlyWidgets() const;
  void setVendorVisible(bool visible);
  // "Prepare CMA" follows "View Current Vendor".
  void setCmaAllowed(bool allowed);
  // What the form does when shown and activated: the activity filter caption, "Show Street".
  void showActivityPage();
  void refreshShowStreet();
  void applyActivityFilter();
  void setActivityDisabled(bool disabled);
  // Re-reads the gauge from the advert text.
  void updateGauge();
  // The enabled state of the web link and the other actions that follow the current listing.
  void updateActions();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildActions();
  void bindFields();
  void connectButtons();
  void compose();
  // The spell checker, or the thesaurus on the word at the cursor, on the focused advert control.
  void spellCheck(bool thesaurus);
  void readAloud();
  void composeInto(QTextEdit *edit, const QString &phrase, int where);
  void onFocusChanged(QWidget *now);
  void editActivity();
  void deleteActivity();
  void editFeaturesClicked();
  void clearFeatures();
  void setEditAsText(bool asText);
  int vendorCode() const;
  int listingCode() const;
  // Runs a user's action: a database error is reported, never thrown out of the slot.
  void guarded(const std::function<void()> &work);

  std::unique_ptr<Ui::TListingAdvertTabs> ui;
  TKivoStdListData &m_module;
  TListingActions m_actions;
  DatasetModel *m_activityModel = nullptr;
  QList<QPointer<QWidget>> m_placed;  // pages moved into the form's containers
  QPointer<QWidget> m_advertFocus;    // the heading or one of the two texts, while focused
  bool m_cmaAllowed = true;
};

}  // namespace kivo

// The rainbow of the Contact Database's grid: a proxy over the list's model whose background is
// each row's buyer-matching colour, so the view paints it under its own selection highlight
// (highlighted rows keep the selection colour).
//
//   auto *rainbow = new TContactRainbowModel(
//       [this](int row) { return contactAtRow(row); },              // the list's row as a contact
//       [] { return MatchListingOf(listingEnquiryListings()); },   // the listing to match against
//       grid);
//   rainbow->setSourceModel(listModel);
//   grid->setModel(rainbow);
//   BindRainbowToggles(sbRainbowBuyerReq, sbRainbowPrice, sbRainbowBeds, rainbow);
//
// A row that no test colours, or every row while all toggles are up, has no background of its
// own. Colours are kept per row until the source changes, the listing moves (refresh()) or a
// toggle changes.
#pragma once

#include "data/contacts/BuyerMatchColour.h"

#include <QHash>
#include <QIdentityProxyModel>

#include <functional>

class QAbstractButton;

namespace kivo {

class TContactRainbowModel : public QIdentityProxyModel {
  Q_OBJECT
public:
  using ContactAt = std::function<TMatchContact(int sourceRow)>;
  using CurrentListing = std::function<TMatchListing()>;

  TContactRainbowModel(ContactAt contactAt, CurrentListing listing, QObject *parent = nullptr);

  const TRainbowSwitches &switches() const { return m_switches; }
  // Sets the toggles and repaints every row.
  void setSwitches(const TRainbowSwitches &switches);
  // The listing or the rows' values changed: reads the listing again and repaints every row.
  void refresh();

  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
  void forget();
  void repaint();

  ContactAt m_contactAt;
  CurrentListing m_currentListing;
  TRainbowSwitches m_switches;
  mutable std::optional<TMatchListing> m_listing;
  mutable QHash<int, QColor> m_colours;  // by source row; invalid: no colour of its own
};

// Makes three checkable buttons the rainbow toggles of `model`: at most one is down at a time,
// all may be up, and any change repaints the grid.
void BindRainbowToggles(QAbstractButton *buyerReq, QAbstractButton *price, QAbstractButton *beds,
                        TContactRainbowModel *model);

}  // namespace kivo

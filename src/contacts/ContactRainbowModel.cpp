// The buyer-matching background of the Contact Database's rows.
#include "contacts/ContactRainbowModel.h"

#include <QAbstractButton>
#include <QBrush>

namespace kivo {

// Gives each grid row a background colour for buyer matching, worked out when a view first asks
// for it and then kept. data() fills two caches, the listing to match against and one colour per
// source row. The model's own signals drop colours when rows change, while setSwitches() and
// refresh() also drop the listing and then announce a repaint. BindRainbowToggles() turns the
// state of three buttons into the switches that data() tests.
TContactRainbowModel::TContactRainbowModel(ContactAt contactAt, CurrentListing listing, QObject *parent)
    : QIdentityProxyModel(parent), m_contactAt(std::move(contactAt)), m_currentListing(std::move(listing)) {
  // Any change of the rows may change their colours (rows move up or down on insertion too).
  connect(this, &QAbstractItemModel::modelReset, this, [this] { forget(); });
  // Colours are keyed by row number: after an insertion at row 2, the colour kept for row 5 would
  // belong to the row now at 6. The listing does not depend on the rows, so it stays.
  connect(this, &QAbstractItemModel::rowsInserted, this, [this] { m_colours.clear(); });
  connect(this, &QAbstractItemModel::rowsRemoved, this, [this] { m_colours.clear(); });
  connect(this, &QAbstractItemModel::rowsMoved, this, [this] { m_colours.clear(); });
  connect(this, &QAbstractItemModel::layoutChanged, this, [this] { m_colours.clear(); });
  connect(this, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
            // repaint() sends exactly this role after forget() has emptied the cache, so there is
            // nothing to drop. An empty role list means that anything may have changed and goes on
            // to the loop.
            if (roles.size() == 1 && roles.first() == Qt::BackgroundRole)
              return;  // our own repaint
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
              m_colours.remove(mapToSource(index(row, 0)).row());
          });
}

void TContactRainbowModel::forget() {
  m_listing.reset();
  m_colours.clear();
}

void TContactRainbowModel::repaint() {
  const int rows = rowCount();
  const int columns = columnCount();
  // Without rows or columns there is no last cell to name in the signal.
  if (rows > 0 && columns > 0)
    Q_EMIT dataChanged(index(0, 0), index(rows - 1, columns - 1), {Qt::BackgroundRole});
}

void TContactRainbowModel::setSwitches(const TRainbowSwitches &switches) {
  m_switches = switches;
  forget();
  repaint();
}

void TContactRainbowModel::refresh() {
  forget();
  repaint();
}

QVariant TContactRainbowModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::BackgroundRole || !m_switches.any() || !index.isValid())
    return QIdentityProxyModel::data(index, role);
  const int row = mapToSource(index).row();
  auto it = m_colours.constFind(row);
  if (it == m_colours.constEnd()) {
    // The listing is read once, for the first row that needs a colour, and then serves the other
    // rows until forget().
    if (!m_listing)
      m_listing = m_currentListing ? m_currentListing() : TMatchListing{};
    // An invalid window colour marks "nothing matched": the view keeps its own background.
    it = m_colours.insert(row, GetColour(*m_listing, m_contactAt(row), m_switches, QColor()));
  }
  // "No colour" is cached too, so an unmatched row is not tested again at each paint.
  if (!it->isValid())
    return QIdentityProxyModel::data(index, role);
  return QBrush(*it);
}

void BindRainbowToggles(QAbstractButton *buyerReq, QAbstractButton *price, QAbstractButton *beds,
                        TContactRainbowModel *model) {
  const QList<QAbstractButton *> buttons{buyerReq, price, beds};
  for (QAbstractButton *button : buttons) {
    button->setCheckable(true);
    QObject::connect(button, &QAbstractButton::toggled, model, [=](bool down) {
      // One down puts the others up; their own toggles come back here with nothing down.
      if (down)
        for (QAbstractButton *other : buttons)
          if (other != button && other->isChecked())
            other->setChecked(false);
      // With price down, pressing beds raises price, whose own signal sets {false, false, true};
      // the outer call then sets the same again.
      model->setSwitches({buyerReq->isChecked(), price->isChecked(), beds->isChecked()});
    });
  }
  // toggled() reports changes only, so buttons that are already down are read once here.
  model->setSwitches({buyerReq->isChecked(), price->isChecked(), beds->isChecked()});
}

}  // namespace kivo

#include "moc_ContactRainbowModel.cpp"

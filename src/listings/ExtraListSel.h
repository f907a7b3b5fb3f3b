// "Extra Selections": the Gallery's menu of further selections under its "Other Selections"
// button, in three columns ("Listings and Sales", "Listings Only", "Sales Only").
//
//   TSelListExtraHost host;
//   host.selection = &sel;                          // the Gallery's selection state
//   host.form = gallery;  host.selOther = gallery->SelOther;
//   host.RefreshQueries = [gallery] { gallery->RefreshQueries(); };
//   ShowSelListExtra(host);                         // pops the menu up under SelOther
//   gallery->SelOther->setDown(AnyExtraListSelections());
//
// Each entry writes its criterion into the selection (through its dialog when it has one) and
// then, unless it says otherwise, asks the Gallery to rebuild its queries; its tick shows whether
// the criterion is set. The form is made once and kept; its entries are QActions named after
// the entries ("miCategory", "miOHNext8", ...), so callers and tests reach them by name.
#pragma once

#include "data/listings/GallerySelections.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace kivo {

// What the Gallery hands the menu: its state and the calls back into it. Calls left empty are
// skipped.
struct TSelListExtraHost {
  TGallerySelection *selection = nullptr;
  QWidget *form = nullptr;      // the Gallery form
  QWidget *selOther = nullptr;  // its "Other Selections" button, under which the menu opens
  std::function<void()> RefreshQueries;
  std::function<void()> ShowListingCount;
  std::function<void(const QString &)> SelectRowsWhere;  // "TRADEME", "REALENZ"
  std::function<void()> PicsOnlyUp;                      // the Gallery's "pictures only" button goes up
  std::function<QDate()> today;                          // the system date when empty
  // The day of "Open Homes (On Date)"; none when cancelled. The date pop-up when empty.
  std::function<std::optional<QDate>()> pickDate;
};

class TSelListExtra : public QWidget {
  Q_OBJECT
public:
  explicit TSelListExtra(QWidget *parent = nullptr);
  ~TSelListExtra() override;

  void setHost(const TSelListExtraHost &host) { m_host = host; }
  const TSelListExtraHost &host() const { return m_host; }
  // The pop-up of three columns.
  QWidget *PopupMenu1() const { return m_popup; }
  // Sets the ticks the state gives and shows the pop-up at `at` (screen position).
  void Popup(const QPoint &at);
  // True when any entry of the three columns is ticked.
  bool AnyTicked() const;
  // Unticks every entry of the three columns.
  void UntickAll();

private:
  QAction *entry(const char *name, const QString &caption, bool checkable = true);
  void entryTriggered(QAction *action);
  void syncTicks();
  void syncRealEnzTicks();
  void tickFromState(QAction *action, ExtraEntry e);
  void refresh();
  QDate today() const;
  bool fullAddress() const;

  TSelListExtraHost m_host;
  QWidget *m_popup;
  QMenu *m_tradeMe;
  QList<QAction *> m_entries;  // the three columns' entries, in order
};

extern QPointer<TSelListExtra> SelListExtra;

// Creates the form when missing, hands it the Gallery and pops the menu up under SelOther.
void ShowSelListExtra(const TSelListExtraHost &host);
// False while the form does not exist; otherwise whether any entry is ticked.
bool AnyExtraListSelections();
// Unticks every entry (when the form exists) and shows street addresses on reports again: the
// Gallery's "Show All / Reset to Defaults".
void ResetAnyExtraListSelections();

}  // namespace kivo

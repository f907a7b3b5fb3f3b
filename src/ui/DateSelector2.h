// The pop-up month calendar that screens open beside a button or edit to pick a date.
#pragma once

#include "db/Dataset.h"

#include <QDate>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>

class QCalendarWidget;

namespace Ui {
class TfDateSelection2;
}

namespace kivo {

// Where the selector's top-left corner goes when it opens beside `anchor` (the anchor's rectangle
// in screen coordinates) on a screen whose usable area is `screen`:
// - just below the anchor's bottom-left corner;
// - above the anchor instead when it would reach into the lowest 28 pixels of the screen;
// - moved left so that its right edge lines up with the anchor's when it would pass the right edge;
// - finally kept whole on the screen (a huge anchor or a tiny screen must not lose the calendar).
QPoint PlaceBesideAnchor(const QRect &anchor, const QSize &selector, const QRect &screen);
// Without an anchor: x / y as given, -1 for the mouse position, -2 for centred on the mouse;
// the result is kept on the screen too.
QPoint PlaceAtPosition(int x, int y, const QPoint &mouse, const QSize &selector, const QRect &screen);

// "Date Selector": a caption-less pop-up sized to its calendar. A click on a day or Enter
// confirms the date and closes; Esc, or a click outside the selector (a pop-up closes itself
// then), closes without a choice.
// The calendar's own keys move the date (Page Up/Down a month, arrows a day or a week).
class TfDateSelection2 : public QDialog {
  Q_OBJECT
public:
  explicit TfDateSelection2(QWidget *parent = nullptr);
  ~TfDateSelection2() override;

  QCalendarWidget *calendar() const;
  QDate date() const;
  void setDate(const QDate &date);

  // Everything one call sets: anchor and position, target field; cleared by each entry function
  // so that nothing of an earlier call is used again.
  void Prepare(QWidget *anchor, int x, int y);
  void SetTargetField(db::Dataset *dataset, int fieldIndex);
  // Places the selector (see Prepare) and shows it, modally or not; returns at once.
  void Popup(bool modal);

  // Closes the selector; writes the date into the target field when one was chosen.
  void done(int result) override;

  bool Closed() const { return closed_; }
  bool Chosen() const { return chosen_; }

Q_SIGNALS:
  void selectorClosed();

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void choose();
  void writeTargetField();

  std::unique_ptr<Ui::TfDateSelection2> ui;
  QPointer<QWidget> anchor_;
  int x_ = -1, y_ = -1;
  QPointer<db::Dataset> target_;
  int targetField_ = -1;
  bool closed_ = true;
  bool chosen_ = false;
};

// Shows the selector at x, y (or -1: the mouse, -2: centred on the mouse) on `date` (today when
// `useGivenDate` is off) and waits until it closes. True, with `date` set, when the user confirmed
// a date; `date` is unchanged otherwise. The selector is freed afterwards.
bool SelectDatePopup2(QDate &date, bool useGivenDate, int x, int y, bool modal);
// The same, opened under `edit`.
bool SelectDatePopupControl(QDate &date, bool useGivenDate, QWidget *edit, bool modal);
// Opens the kept selector under `anchor` on the field's date (today when the field is empty)
// without waiting; a confirmed date is written into the field, putting its dataset into Edit
// state unless it is editing or inserting already; nothing is posted. No dataset: nothing shown.
void dbSelectDatePopup2(db::Dataset *dataset, const QString &fieldName, QWidget *anchor);

// The selector kept by dbSelectDatePopup2 (and the one the waiting functions show while they wait).
extern QPointer<TfDateSelection2> fDateSelection2;

}  // namespace kivo

// "Contact Lookup": the contact picker most screens use, searching as the user types.
#pragma once

#include "data/contacts/ContactPickerList.h"
#include "data/core/LookupQueries.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Ui {
class TfContactLookup;
}

namespace kivo {

class LookupGrid;

// The list holds every contact with lower-case companions of the columns it can be ordered by,
// read a window of rows at a time (however many contacts there are) and kept between uses as it
// was opened unless "Auto Refresh" is ticked (then it is opened again on the next use). "C"
// (contains, the default) lists the rows whose ordering column holds the typed text; "L"
// (locate) moves to the first row whose ordering column starts with it. A salesperson signed in
// (not the office) sees only their own contacts. A click on a column title orders the list by
// that column when it has a lower-case companion, staying on the current contact; otherwise the
// order stays.
//
// Typing searches once per pause (kSearchPause after the last key): keys that come faster cost
// nothing, and the result is the one typing slowly gives. Whatever reads the list or the choice
// (List(), CurrentCode(), OK, Enter) first runs a search still waiting, so it never acts on the
// rows of an older text.
class TfContactLookup : public QDialog {
  Q_OBJECT
public:
  explicit TfContactLookup(QWidget *parent = nullptr);
  ~TfContactLookup() override;

  // The list as the typed text lists it.
  db::Query *List() const;
  const QString &OrderField() const { return orderField_; }
  bool SetOrderField(const QString &field);
  // The rule in force (rebuilt on show, on every keystroke in "C", on the e-mail toggle).
  const ContactLookupFilter &Filter() const { return filter_; }
  // The chosen contact's Code; 0 when the list is empty.
  int CurrentCode() const;
  // Opens the list when closed and applies the rule; DbError when it cannot be read.
  void PrepareList();
  // Runs the search of the typed text now when it waits for a pause in typing.
  void SearchNow();
  static constexpr int kSearchPause = 150;  // milliseconds
  // Reads the list again ("Refresh").
  void Refresh();
  bool AutoRefresh() const;
  // After a use: with "Auto Refresh" ticked the list is closed, to be read again next time.
  void AfterUse();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  void openList();
  void applyFilter();
  void searchTyped();

  std::unique_ptr<Ui::TfContactLookup> ui;
  std::unique_ptr<ContactPickerList> list_;
  LookupGrid *grid_ = nullptr;
  QTimer *searchPause_ = nullptr;
  QString orderField_ = QStringLiteral("Surname");
  ContactLookupFilter filter_;
};

extern QPointer<TfContactLookup> fContactLookup;

// Shows the picker modally; the chosen contact's Code on OK, 0 on Cancel. The picker is kept.
int ShowNewContactLookup();

// The acting salesperson's code: "O" for the office, or when nobody has signed in.
QString ActingSperCode();

}  // namespace kivo

// "Contact Lookup": the contact picker most screens use, searching as the user types.
#pragma once

#include "data/contacts/ContactPickerList.h"
#include "data/core/LookupQueries.h"

#include <QDialog>
#include <QPointer>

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
class TfContactLookup : public QDialog {
  Q_OBJECT
public:
  explicit TfContactLookup(QWidget *parent = nullptr);
  ~TfContactLookup() override;

  db::Query *List() const { return list_.get(); }
  const QString &OrderField() const { return orderField_; }
  bool SetOrderField(const QString &field);
  // The rule in force (rebuilt on show, on every keystroke in "C", on the e-mail toggle).
  const ContactLookupFilter &Filter() const { return filter_; }
  // The chosen contact's Code; 0 when the list is empty.
  int CurrentCode() const;
  // Opens the list when closed and applies the rule; DbError when it cannot be read.
  void PrepareList();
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
  QString orderField_ = QStringLiteral("Surname");
  ContactLookupFilter filter_;
};

extern QPointer<TfContactLookup> fContactLookup;

// Shows the picker modally; the chosen contact's Code on OK, 0 on Cancel. The picker is kept.
int ShowNewContactLookup();

// The acting salesperson's code: "O" for the office, or when nobody has signed in.
QString ActingSperCode();

}  // namespace kivo

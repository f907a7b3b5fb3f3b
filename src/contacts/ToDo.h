// TToDoList, "To do List / Scheduled tasks and appointments": the office's agenda, or one
// contact's or listing's whole activity history, with batch complete, delete, reports and letters.
//
//   CreateToDoList()->ShowAll();                           // the main menu's to-do list
//   ShowToDoListing(40, "12 Kauri Rd");                    // from Listing Enquiry
//   ShowToDoContact(10, "J Hunt");                         // from contact entry
//
// Created once and kept to the end of the run, shown modelessly; the date tab, type buttons and
// check boxes stay as the user left them between showings. The rows and rules live in the data
// module T__dmToDo; this form turns its widgets into a window and a filter.
#pragma once

#include "data/contacts/ToDoDS.h"
#include "ui/KivostdForm.h"

#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TToDoList;
}

namespace kivo {

class DatasetModel;

class TToDoList : public TStdForm {
  Q_OBJECT
public:
  explicit TToDoList(QWidget *parent = nullptr);
  ~TToDoList() override;

  T__dmToDo &Module() { return *m_dm; }

  // The clock "today" comes from (tests fix it); the start date becomes its today.
  void SetClock(std::function<QDate()> today) {
    m_today = std::move(today);
    m_start = m_today();
  }

  void ShowAll();
  // For the listing (its code) or contact: heading, "Show Completed" shown and ticked, "All"
  // dates, all types.
  void ShowForListing(int listingCode, const QString &text);
  void ShowForContact(int contactCode, const QString &text);

  void ApplyRange();
  void ApplyFilter();
  // The keys of the highlighted rows, in the order they were highlighted.
  QList<TActivityKey> SelectedKeys() const;
  // The batch operation over the highlighted rows under the please-wait window; rows the
  // database refused are listed in one warning afterwards.
  void ForEachSelected(const QString &operation, const QString &letterFile = {});

  QDate StartDate() const { return m_start; }
  int ListingCode() const { return m_listing; }
  int ContactCode() const { return m_contact; }

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void done(int result) override;

private:
  void guarded(const std::function<void()> &action);
  void DateTabChanged(int index);
  void TypeButtonClicked(QObject *button);
  void SperClicked();
  void SetButtons();
  void UpdateCaption();
  void FillDetails();
  void EditActivity();
  void AddActivity();
  void DeleteActivities();
  void SelectAll(bool on);
  void CompleteTasks();
  void PrintReports();
  void PrintLetters();
  void ShowSQL();
  void ResetForOne(const QString &heading);

  std::unique_ptr<Ui::TToDoList> ui;
  QPointer<T__dmToDo> m_dm;
  DatasetModel *m_model = nullptr;
  std::function<QDate()> m_today;
  QDate m_start;
  int m_listing = 0;
  int m_contact = 0;
};

extern QPointer<TToDoList> ToDoList;

// Creates the module and the form when missing.
TToDoList *CreateToDoList();
void ShowToDoListing(int listingCode, const QString &address);
void ShowToDoContact(int contactCode, const QString &fullName);
// The custom prompt ToDoPrintOptionKind answered with the smart-letter print dialog.
void registerToDoPrintOptionForm();

}  // namespace kivo

// TOHContacts, "Open Home Visitors": for one listing and one open-home date the agent picks or
// adds each visitor, types the visitor's comment and saves a visit for that visitor and listing.
//
//   ShowOHContacts("40", QDate(2024, 5, 12), QTime(13, 0));   // modal; the form is kept
//
// The visitor row started on opening and after each save stays unsaved until a save that has a
// visitor (chosen or named); closing cancels it, so an abandoned entry leaves no contact behind.
#pragma once

#include "ui/KivostdForm.h"

#include <QDate>
#include <QPointer>
#include <QTime>

#include <memory>

namespace Ui {
class TOHContacts;
}

namespace kivo {

class DatasetModel;
class T__dmOpenHomeContacts;

class TOHContacts : public TStdForm {
  Q_OBJECT
public:
  explicit TOHContacts(QWidget *parent = nullptr);
  ~TOHContacts() override;

  // The module, created with the form and living as long as it does.
  T__dmOpenHomeContacts &Module() { return *m_dm; }
  // Everything opening does short of showing: listing, date, filter, visits, a new visitor.
  void Prepare(const QString &listingCode, const QDate &date);
  // "Save": the visitor and the visit, or a message saying why nothing was written.
  void SaveVisitor();
  // The date the date edit holds in the short date format (or d/m/yyyy), with the time of day
  // typed after it into `time` (invalid when none); invalid when empty or either is unreadable.
  QDate EnteredDate(QTime *time = nullptr) const;

protected:
  void done(int result) override;

private:
  void showListing();
  void showVisitor();
  void dateEdited();
  void commentEdited();
  void findContacts();
  void addOrEditContact();
  void editContact();
  void insertStandardText();
  void addToStandardText();
  void chooseDate();
  void guarded(const std::function<void()> &action);

  std::unique_ptr<Ui::TOHContacts> ui;
  std::unique_ptr<T__dmOpenHomeContacts> m_dm;
  DatasetModel *m_visits = nullptr;
};

extern QPointer<TOHContacts> OHContacts;

// Opens open-home visitor entry for a listing code (as text) on the open home's date (today when
// invalid); the time is not used. The form is created when missing and kept for later calls.
void ShowOHContacts(const QString &listingCode, const QDate &date, const QTime &time);

}  // namespace kivo

// "Create Smart Letter": a letter planned for a day, kept as an uncompleted activity of type "L"
// whose Description names the letter file. The to-do list prints it when it is completed.
//
//   ShowSmartLetterAdd(contactCode, 0);           // from contact entry
//   ShowSmartLetterAdd(vendorCode, listingCode);  // from Listing Enquiry
//
// Works on the activity module (T__dmAddActivity): the row is inserted when the dialog opens,
// posted on OK and cancelled on any other close. OK stays disabled until a letter is chosen.
// The form lives for the run and keeps "Store only Relative Path".
#pragma once

#include "common/LetterTypes.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

namespace Ui {
class TfSmartLetter;
}

namespace kivo {

class T__dmAddActivity;

// The letter types a smart letter offers: "Vendor / Listing" and "Buyers / Contacts" with both a
// contact and a listing, "Buyers / Contacts" with only a contact, "Vendor / Listing" without one.
QList<TLetterType> SmartLetterTypes(bool hasContact, bool hasListing);

class TfSmartLetter : public QDialog {
  Q_OBJECT
public:
  explicit TfSmartLetter(QWidget *parent = nullptr);
  ~TfSmartLetter() override;

  // Contact and listing codes (0: none). True when the letter was saved. DbError when the
  // activity module cannot be opened.
  bool Execute(int contact, int listing);

  // The buttons' work, also for tests.
  void LookupContact();
  void LookupListing();
  void SelectLetter();
  void SelectDate();
  void SetPanels();

protected:
  void done(int result) override;

private:
  void guarded(const std::function<void()> &step);
  bool commitDate();

  std::unique_ptr<Ui::TfSmartLetter> ui;
  T__dmAddActivity *m_module = nullptr;
  bool m_contactGiven = false;
  bool m_listingGiven = false;
};

extern QPointer<TfSmartLetter> fSmartLetter;

// The kept form's Execute; engine errors are shown, not thrown.
bool ShowSmartLetterAdd(int contact, int listing);

}  // namespace kivo

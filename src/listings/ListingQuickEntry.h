// "Listing Quick Entry": the few things a new listing must have (reference, address, vendor,
// prospect or available), with the next reference proposed.
//
//   TNewListingRec rec;
//   if (ShowListingQuickEntry("L00123", "P0041", "L", "P", rec))   // proposes "L00124"
//     ... insert the listing with rec.Ref, rec.Status, the address and the vendor
#pragma once

#include "data/core/DataSource.h"
#include "db/Query.h"
#include "db/Table.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <functional>
#include <memory>

namespace Ui {
class TfListingQuickEntry;
}

namespace kivo {

// The quick entry's answer.
struct TNewListingRec {
  int Code = 0;  // the vendor contact chosen by "Look Up Vendor"; 0 for a new vendor
  QString Tit_Init;
  QString Surname;
  QString Greeting;
  QString St_No;
  QString Street;
  QString Suburb;
  QString District;
  QString Ref;
  QString Status;         // "P" prospect, "A" available, "I" available but incomplete
  bool RefInUse = false;  // another listing had Ref when it was chosen, and the user went on
};

// The key filter of a new reference's edit: upper case, and no character a file name may not
// hold (a listing's photos and media folder are named by its reference). Text set past it is
// checked again when the dialog is accepted.
class TListingRefValidator : public QValidator {
  Q_OBJECT
public:
  using QValidator::QValidator;
  State validate(QString &input, int &pos) const override;
};

class TfListingQuickEntry : public QDialog {
  Q_OBJECT
public:
  explicit TfListingQuickEntry(QWidget *parent = nullptr);
  ~TfListingQuickEntry() override;

  // Sets the last-code captions and keeps the prefixes, shows the form modally and fills
  // `result` (on Cancel too). True on OK.
  bool Execute(const QString &lastListingCode, const QString &lastProspectCode, const QString &listPrefix,
               const QString &prospectPrefix, TNewListingRec &result);

  // The vendor picker: the chosen contact's Code, 0 when cancelled. ShowNewContactLookup unless
  // replaced.
  std::function<int()> LookupVendor;

  int VendorCode() const { return m_vendorCode; }
  // OK's rule: an address, a vendor and a reference, each trimmed and not empty.
  bool CanAccept() const;

protected:
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void prepareForShow();
  void proposeReference();
  void newReference();
  void lookupVendor();
  void clearVendor();
  void streetLeft();
  void updateControls();
  void tryAccept();
  void fillResult(TNewListingRec &result) const;

  std::unique_ptr<Ui::TfListingQuickEntry> ui;
  db::Query qStreets;
  DataSource qStreetsDS{&qStreets};
  db::Query qSuburbs;
  DataSource qSuburbsDS{&qSuburbs};
  db::Table tContact{QStringLiteral("CONTACT")};
  QString m_lastListingCode;
  QString m_lastProspectCode;
  QString m_listPrefix;
  QString m_prospectPrefix;
  bool m_refInUse = false;  // the reference accepted was another listing's
  int m_vendorCode = 0;
};

// The form, kept after use for the next call.
extern QPointer<TfListingQuickEntry> fListingQuickEntry;

// Creates the form when needed and runs it (TfListingQuickEntry::Execute).
bool ShowListingQuickEntry(const QString &lastListingCode, const QString &lastProspectCode, const QString &listPrefix,
                           const QString &prospectPrefix, TNewListingRec &result);

}  // namespace kivo

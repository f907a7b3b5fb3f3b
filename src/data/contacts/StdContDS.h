// TStdContactDS: the base of the contact data modules: CONTACT with its shared calculated fields
// and record rules, the Contact Database's selection state and the contact's report row.
//
//   TStdContactDS &m = ...;                        // a descendant (contact entry, Contact Database)
//   m.contact.locate("Code", 12);
//   m.contact.field("LookForDescPlus").asString();  // "$450k 3 Brms Family home"
//   m.Selection.StatusCodes = {"A"};                 // kept for the whole run
//   m.AddCurrentToReport(0, 1, "B", 0, 0);           // one report row for the current contact
//
// `contact` is open as soon as the module exists. Its filter (only the signed-in salesperson's
// contacts unless acting as the office) applies only while a descendant switches filtering on.
// Code descriptions come from the code-list service, which keeps the lists between rows.
#pragma once

#include "data/contacts/ContactSelection.h"
#include "data/core/DataSource.h"
#include "data/documents/ReportFields.h"

#include "db/Table.h"

#include <QObject>
#include <QString>

namespace kivo {

class TStdContactDS : public QObject {
  Q_OBJECT
public:
  // Opens `contact`; DbError when it cannot be opened.
  explicit TStdContactDS(QObject *parent = nullptr);
  ~TStdContactDS() override;

  db::Table contact{QStringLiteral("CONTACT")};
  DataSource Contact_DS{&contact};

  // The Contact Database's selection, kept between showings for the whole run.
  TContactSelection Selection;

  // The descriptions of those codes of the list, joined with ", ".
  QString DescribeCodes(const QString &typeId, const QString &codes);
  // Adds one report row for the current contact: group 1, the sub-group, item, TypeID, listing
  // and property as given, the contact's Code and Sper.
  virtual void AddCurrentToReport(int item, int subGroup, const QString &typeId, int listing, int property);
  // Empties the report rows.
  void ClearReportTmp();
  // The selection's reset (labels, the any/all choice and the surname letter stay).
  void ResetSelection() { Selection.ResetSelection(); }

  // Where report rows go: the report data module (created when missing) unless another
  // destination is set; nullptr goes back to the report data module.
  void SetReportRows(TReportRows *rows) { m_reportRows = rows; }
  TReportRows &ReportRows();

  // Event handlers of `contact`.
  void contactCalcFields(db::Dataset &ds);
  bool contactFilterRecord(db::Dataset &ds);
  void contactNewRecord(db::Dataset &ds);
  void contactBeforePost(db::Dataset &ds);

  // "$" and the price in thousands (above 100 only), then the bedrooms with " Brms " and the
  // bedroom comment (above 0 only), then the requirement descriptions; no separator after the
  // comment, as the list has always shown it.
  static QString LookForDescPlus(double price, double bedrooms, const QString &bedComment, const QString &lookForDesc);
  // A contact's picture name under the pictures folder: the folder, "/" and the LinkCode;
  // empty for an empty LinkCode (no contact's picture is named by the folder alone).
  static QString ContactPictureName(const QString &folder, const QString &linkCode);

protected:
  // The report row every variant fills in the same way.
  static TReportFields reportRow(int item, int subGroup, const QString &typeId, int listing, int property);

private:
  TReportRows *m_reportRows = nullptr;
};

// The picture folders of a contact's photo and business card, under the pictures folder.
inline const QString kContactPhotoFolder = QStringLiteral("contacts");
inline const QString kBusinessCardFolder = QStringLiteral("BCard");

}  // namespace kivo

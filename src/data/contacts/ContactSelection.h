// The Contact Database's selection as one value, and the one bound statement that selects its rows.
//
//   TContactSelection sel;                       // as the screen starts: no restriction at all
//   sel.StatusCodes = {"A", "C", "P"};
//   sel.PriceRange = {1, 100000, 140000, 1};
//   TContactListStatement st = BuildContactListStatement(sel, "KH", false);
//   db::Query q("KIVO");
//   st.ApplyTo(q);                               // text with placeholders, every value bound
//   q.open();
//
// Every criterion, the salesperson restriction and the activity sub-query are predicates of one
// where clause built with the where-clause builders, so a typed or imported value can only ever
// match itself. The statement compares equal to another one exactly when it would select the
// same rows (same text, same values): the screen refetches only when that changes or when asked.
#pragma once

#include "data/core/StdDB.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kivo {

namespace db {
class Query;
}

// The activity sub-query's criteria, as the activity chooser fills them.
struct TActivityCriteria {
  QString Use = QStringLiteral("N");  // "Y" when any criterion is set; empty or "N" otherwise
  QString Listing;                    // a listing code as text
  QString TypeID;                     // an activity type letter
  QString Completed;                  // "Y", "N" or empty
  QString DateFrom;                   // "dd/MM/yyyy" or empty
  QString DateTo;                     // "dd/MM/yyyy" or empty
  QString Description;                // text an activity's description contains (any case), or empty

  // Use is "Y" and at least one of the other six is set.
  bool Selects() const;
  friend bool operator==(const TActivityCriteria &, const TActivityCriteria &) = default;
};

struct TContactSelection {
  // ---- Kept by the contact data module for the whole run
  QString SurnameStart;  // "All", one capital letter, or empty (no restriction)
  QStringList LabelCodes;
  quint8 LabelsAnyOf = 1;  // 1: any of the labels; 0: all of them
  QStringList LookingForCodes;
  QStringList StatusCodes;
  QStringList CategoryCodes;
  QStringList StyleCodes;
  QStringList LocationCodes;
  TNumRange PriceRange{0, 0, 999999999, 0};
  TNumRange BedroomRange;
  TNumRange LandAreaRange;
  TNumRange FloorAreaRange;
  TNumRange ProductionRange;
  TActivityCriteria ActivityCriteria;
  QString BuiltForSper;  // the salesperson the list was last built for

  // ---- Held for the screen
  QStringList CompanyValues;
  QStringList OccupationValues;
  std::array<QStringList, 5> OtherValues;  // Other1 .. Other5
  quint8 FaxMode = 0;                      // 0 no selection, 1 must have one, 2 must not
  quint8 EmailMode = 0;                    // the same for the e-mail address
  bool ExcludeOptedOut = false;            // with EmailMode 1: leave out who opted out (NoSpam)
  bool ForceReopen = false;                // the next run refetches even when nothing changed
  QString BuyerReqHint;                    // a listing's buyer requirements, shown by the chooser

  // The data module's reset: the requirement, status, category, style and location lists
  // emptied, the five ranges off, the activity criteria unused. Labels, the any/all choice, the
  // surname letter and the other activity texts stay.
  void ResetSelection();
  // The screen's "Clear ALL Constraints EXCEPT Databasing Labels": the reset, the Company,
  // Occupation and Other values emptied, both modes 0. The surname letter is left to the caller
  // (the screen moves its tab to "All").
  void ClearConstraintsExceptLabels();

  // Menu ticks of "Other Selections".
  bool CategorySelected() const { return !CategoryCodes.isEmpty(); }
  bool StyleSelected() const { return !StyleCodes.isEmpty(); }
  bool AreasSelected() const {
    return LandAreaRange.Active != 0 || FloorAreaRange.Active != 0 || ProductionRange.Active != 0;
  }
  bool FaxEmailSelected() const { return FaxMode != 0 || EmailMode != 0; }
  // "Other Selections" is shown down while any of the four is ticked.
  bool OtherSelectionsSet() const {
    return CategorySelected() || StyleSelected() || AreasSelected() || FaxEmailSelected();
  }
};

// The statement of the Contact Database's rows: column names and placeholders only.
struct TContactListStatement {
  QString Head;    // "select <columns> from contact"
  SqlWhere Where;  // every restriction, values apart

  QString Sql() const { return Head + Where.whereText(); }
  // Sets the text and binds every value.
  void ApplyTo(db::Query &query) const;
  // For the debug viewer: the text, then the values one a line.
  QString Describe() const { return Where.describe(Sql()); }
  friend bool operator==(const TContactListStatement &a, const TContactListStatement &b) {
    return a.Sql() == b.Sql() && a.Where.values() == b.Where.values();
  }
};

// The persistent columns of the list, in the list's field order; LowerSurname, LowerStreet and
// LowerStNo are the lower-case sort copies of Surname, Street and StNo.
const QStringList &ContactListColumns();

// The statement for a selection. Not acting as the office, only the salesperson's own contacts
// (Sper equal to sperCode). EConvertError for an activity date that is no date, and for an
// activity listing that is no whole number; nothing is built then.
TContactListStatement BuildContactListStatement(const TContactSelection &selection, const QString &sperCode,
                                                bool actingAsOffice);

}  // namespace kivo

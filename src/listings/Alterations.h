// "Alterations": the listing alteration audit's rows, filtered by listing, date and kind, printed
// through the report chooser and deleted behind the alterations password.
//
//   ShowAlterations(listings.field("Ref").asString());   // from Listing Enquiry: that listing's
//   ShowAlterations(QString());                          // from the maintenance tools: every row
//
// The grid reads the report data module's qAlterations; the statement comes from
// data/AlterationsFilter, the same one "Delete All" runs, so a deletion removes exactly the rows
// the filter selects. Every change of a switch, choice, date or order reads the rows again.
#pragma once

#include "data/listings/AlterationsFilter.h"
#include "ui/KivostdForm.h"

#include <functional>
#include <memory>

namespace Ui {
class TfAlterations;
}

namespace kivo {

class DatasetModel;
class TAlterationsQuery;

class TfAlterations : public TStdForm {
  Q_OBJECT
public:
  // Over the report data module, created when it does not exist yet.
  explicit TfAlterations(QWidget *parent = nullptr);
  ~TfAlterations() override;

  // With a reference: the reference shown and "By Listing" checked. The date range is preset to
  // the last seven days up to today (used only once "By Date" is checked). Reads the rows.
  void Prepare(const QString &ref);
  // The filter the switches describe now.
  TAlterationsFilter Filter() const;
  // Reads the rows of the current filter; an error is reported and the rows shown stay.
  void BuildQuery();

  // Picks a listing and returns its reference; empty when none was chosen. The listing picker by
  // default.
  std::function<QString()> LookupListingRef;

  TAlterationsQuery &Query() const;

private:
  void DeleteAlteration();
  void DeleteAll();
  void PrintReport();
  void LookupListing();
  void SwitchesChanged();
  void KindToggled(bool checked);
  // Asks for the password; false when cancelled or wrong ("Incorrect!" said then).
  bool PasswordAccepted();

  std::unique_ptr<Ui::TfAlterations> ui;
  DatasetModel *model_ = nullptr;
  bool preparing_ = false;
  bool columnsNamed_ = false;
};

// Shows the view modally (see TfAlterations::Prepare) and frees it.
void ShowAlterations(const QString &ref);

}  // namespace kivo

// "Create New Listing from Old": copies the current listing to a new reference, or renames it,
// and carries its photos and media folder along.
//
//   ShowCopyListing();               // on Listing Enquiry's current listing
//   ShowCopyListing(dm, this);       // on another listing module's current listing
#pragma once

#include "data/listings/ListingCopy.h"
#include "db/Table.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfCopyListing;
}

namespace kivo {

class TKivoStdListData;

class TfCopyListing : public QDialog {
  Q_OBJECT
public:
  // Opens its listing cursor on `dm`'s current listing (a pending edit of it is posted first by
  // the copy itself). DbError when the table cannot be opened.
  explicit TfCopyListing(TKivoStdListData &dm, QWidget *parent = nullptr);
  ~TfCopyListing() override;

  // What the form's choices ask for.
  TCopyListingRequest Request() const;
  // The outcome of the last OK (Done once the rows were written).
  const TCopyListingResult &Result() const { return m_result; }

private:
  void modeChosen();
  void newReference();
  void tryAccept();
  void updateControls();

  std::unique_ptr<Ui::TfCopyListing> ui;
  TKivoStdListData &m_dm;
  db::Table tListing{QStringLiteral("LISTINGS")};
  TCopyListingResult m_result;
};

// Shows the dialog for `dm`'s current listing and performs the copy or rename on OK (the dialog
// stays open while the new reference is refused or the rows could not be written). The form is
// freed after each use. True when a copy or rename was made.
bool ShowCopyListing(TKivoStdListData &dm, QWidget *parent = nullptr);
// The same on Listing Enquiry's module; false when it does not exist.
bool ShowCopyListing();

}  // namespace kivo

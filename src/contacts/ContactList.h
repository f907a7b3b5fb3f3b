// "Contact Database": picks a working set of contacts by criteria, shows them in a multi-select
// grid and keeps the rows the user highlighted, in the order highlighted, for the bulk work.
#pragma once

#include "data/contacts/BuyerMatchColour.h"
#include "data/contacts/ContactBulk.h"
#include "data/contacts/ContactSelection.h"
#include "ui/KivostdForm.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QItemSelectionModel;
class QMenu;
class QTabBar;
class QToolButton;

namespace Ui {
class TContactList;
}

namespace kivo {

class DatasetModel;
class DBGridColumns;
class TContactRainbowModel;

class T__dmContactList;

// The choosers the criteria buttons open, each answering true on OK with the value changed.
// Tests and the installation replace them; a chooser not in this version says so and answers
// false.
struct TContactListChoosers {
  // A code list of that TypeID ("BSTATUS", "LOOKFOR", "LOCATION", "CATEGORY", "STYLE"); `hint`
  // is a listing's buyer requirements shown beside the list (may be empty).
  std::function<bool(const QString &typeId, QStringList &codes, const QString &hint)> SelectBuyerReq;
  std::function<bool(TNumRange &price)> BuyerPrice;
  std::function<bool(TNumRange &bedrooms, const QString &kind)> BedroomsSel;
  std::function<bool(TActivityCriteria &criteria, const QString &kind)> ActivitySelect;
  // The CONTTYPE labels with the any (1) / all (0) choice.
  std::function<bool(QStringList &labels, quint8 &anyOf)> LabelsWithAndOr;
  // The labels of a "Group:" code.
  std::function<bool(const QString &groupCode, QStringList &labels)> GroupSelect;
  std::function<bool(quint8 &faxMode, quint8 &emailMode, bool &excludeOptedOut)> FaxEmailSelection;
  std::function<bool(TNumRange &land, TNumRange &floor, TNumRange &production)> SelectLandArea;
  // One distinct value of a CONTACT column; false when none was chosen.
  std::function<bool(const QString &column, QString &value)> SelectDistinctValue;
  // A listing's Code chosen by the user; 0 when none.
  std::function<int()> ListingLookup;
  // Opens a contact in contact entry.
  std::function<void(int contactCode)> OpenContact;
  // Shows a listing in Listing Enquiry.
  std::function<void(int listingCode)> ShowListing;
  // Shows a text in the text viewer (the debug "SQL").
  std::function<void(const QString &text)> ViewText;
  // The date pop-up of "Set Last Contact Date"; true with a date chosen.
  std::function<bool(QDate &date)> PopupDate;
  // One code of a code list ("CATEGORY"); true with the code chosen.
  std::function<bool(const QString &typeId, QString &code)> SelectDBCode;
};

// The choosers of this version.
TContactListChoosers DefaultContactListChoosers();

class TContactList : public TStdForm {
  Q_OBJECT
public:
  explicit TContactList(QWidget *parent = nullptr);
  ~TContactList() override;

  TContactListChoosers Choosers;

  T__dmContactList &Module() const { return *m_module; }
  TContactSelection &Selection() const;

  // Rebuilds the list from the selection state: one bound statement, fetched again only when it
  // changed or ForceReopen is set. The highlight is cleared. Errors pass on (DbError,
  // EConvertError), the list then closed; the cursor and the displays are restored either way.
  void RunSelection();
  // The index field names of the chosen sort order.
  QString OrderFieldNames() const;
  // "Sel: " + highlighted rows + "/" + rows of the list.
  void ShowSelectedCount();
  // The Code of Listing Enquiry's current listing while "Enabled" is ticked, else 0.
  int SelectedListing() const;
  // Active buyers for a listing: status "A" alone, and when the price is not 0 the band of a
  // sixth either side of it (integer division); the requirements become the chooser's hint.
  // Enables the listing and rebuilds.
  void ShowBuyersForPrice(const QString &buyerReq, int price);
  // The nine group buttons from the contact entry form's group codes (empty codes stay hidden;
  // later codes are ignored).
  void LoadGroupButtons(const QStringList &groupCodes);

  // ---- The highlight: contact codes in the order highlighted
  const QList<int> &HighlightedCodes() const { return m_highlighted; }
  void ClearHighlight();
  // Highlights rows from..to (0-based, inclusive, clamped to the last row) after clearing.
  void HighlightRows(int from, int to);
  // The splits of "Select / Deselect All": part 1..parts of 2 or 4, by the split table.
  void HighlightSplit(int part, int parts);
  static QPair<int, int> SplitRows(int rowCount, int part, int parts);
  // Asks the base and the remainder; refuses a base below 1 or anything not a whole number
  // before the highlight changes. False when nothing was highlighted anew.
  bool SelectByNumber();
  // "Select / Deselect All" pressed: cleared, then everything when the button is down.
  void SelectAllToggled(bool down);
  // The space bar: the current row's highlight toggled.
  void ToggleCurrentHighlight();
  // Whether the list's current row is highlighted; highlights it (last in order) or clears it.
  bool CurrentHighlighted() const;
  void SetCurrentHighlighted(bool on);
  // Contact entry on that contact in its Contact Database mode: it follows this list's current
  // row, refuses new contacts and its tick mark shows and sets the current row's highlight.
  void OpenInContactEntry(int code);

  // ---- Commands
  void ClearConstraints();
  void RefreshDisplay();
  // A showing: the list read again with its statement, keeping the highlight and the current row.
  void ReadContactsAgain();
  void FindName();
  void ViewCurrentContact();
  void SetUseProperty(bool on);
  void FindListing();
  // The criteria buttons (also for menus and tests).
  void SelectStatus();
  void SelectPrices();
  void SelectBuyerRequires();
  void SelectBedrooms();
  void SelectLocation();
  void SelectActivity();
  void SelectMultipleGroups();
  void SelectCategory();
  void SelectStyle();
  void SelectAreas();
  void SelectFaxEmail();
  // "Filter on Other Field": 1 Company, 2 Occupation, 3..7 Other1..Other5.
  void FilterOnOtherField(int tag);
  void GroupButtonClicked(int number);
  void SurnameTabChosen(int index);
  // Every criteria button and menu tick from the state.
  void UpdateButtons();
  // The debug viewer's text: the statement and its values.
  QString SqlText() const;

  // ---- Bulk work over the highlighted rows, in the order highlighted
  TContactBulk &Bulk() { return m_bulk; }
  // Runs a step on each highlighted contact under the please-wait window; rows the database
  // refused are listed at the end, and "Delete Contacts" rebuilds the list. False when the walk
  // stopped early. Other errors pass on after the window, cursor and links are restored.
  bool ProcessSelected(const QString &name, const QString &text = QString(), const TBulkArgument &argument = {});
  // The same over the contacts of `codes` only.
  bool ProcessContacts(const QList<int> &codes, const QString &name, const QString &text = QString(),
                       const TBulkArgument &argument = {});
  // The highlighted contacts as report rows, numbered from 0 in highlight order.
  void FillReportRows();
  // E-mail to the highlighted contacts in BCC, through the wizard first when asked; after a sent
  // message the note dialog offers a note for each of them.
  void EmailSelected(bool wizard);
  // Asks for the file and writes the report rows' fields to it through the selection exports'
  // CSV writer (`stripCommas`: commas inside values become blanks); the file name, empty when the
  // prompt was cancelled or nothing was written.
  QString ExportToCSV(const QStringList &fieldNames, bool includeHeaders, bool quoteEvery, bool stripCommas);
  // The print buttons and the tool kit's operations.
  void PrintReports();
  void PrintLetter();
  void AddNote();
  void AddToGroup();
  void RemoveFromGroup();
  void ChangeStatus();
  void ChangePostCode();
  void SetLastContactDate();
  void MassEmail();
  void EmailToClipboard();
  void SendTXTMessage();
  void ExportContacts();
  void ExportToOutlook();
  void DeleteContacts();
  void GiveCode();
  void ChangeCategory();
  void ChangeAgentCode();
  void CombineContacts();
  void TransferContacts();

protected:
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The group buttons from the contact labels, as the contact entry screen has them.
  void loadOwnGroupButtons();
  void setUpSortOrders();
  void setUpMenus();
  void setUpGrid();
  void connectView();
  void keepGridColumns();
  void rebuildRowCodes();
  // Every row's code in the list's order, read once after each reading or ordering of the list.
  const QList<int> &rowCodes();
  // The code of a grid row (from the grid's rows while the codes are not read).
  int codeAtRow(int row) const;
  // A grid row's side of the buyer matching.
  TMatchContact matchAtRow(int row) const;
  void syncViewSelection();
  void onViewSelectionChanged();
  void updateListingPanel();
  void updateSperLabel();
  int rowCount() const;
  // A chooser's OK rebuilds; the button shows the state either way.
  void afterChooser(bool ok);
  void setUpToolKit(QMenu *toolKit);
  // False after the message when nothing is highlighted.
  bool needsSelection(const QString &message = QStringLiteral("Please select contacts to work with"));
  void groupOperation(const QString &step);

  std::unique_ptr<Ui::TContactList> ui;
  T__dmContactList *m_module = nullptr;  // kept to the end of the run
  DatasetModel *m_model = nullptr;
  TContactRainbowModel *m_rainbow = nullptr;
  QItemSelectionModel *m_connectedSelection = nullptr;
  DBGridColumns *m_gridColumns = nullptr;  // owned by the grid; made once the list has its fields
  QTabBar *m_nameTabs = nullptr;
  QMenu *m_extraMenu = nullptr;
  QMenu *m_otherFieldMenu = nullptr;
  QMenu *m_selectAllMenu = nullptr;
  QList<QAction *> m_splitActions;
  QAction *m_category = nullptr, *m_style = nullptr, *m_areas = nullptr, *m_faxEmail = nullptr;
  QList<QAction *> m_otherFieldActions;  // tags 1..7
  QAction *aUseProperty = nullptr;
  QAction *aShowListing = nullptr;
  QList<QToolButton *> m_groupButtons;
  QStringList m_groupCodes;
  QList<int> m_highlighted;
  TContactBulk m_bulk;
  QAction *aGiveCode = nullptr;
  QList<int> m_rowCodes;  // the list's codes in its present order, once asked for
  bool m_rowCodesKnown = false;
  bool m_syncing = false;
  bool m_useProperty = false;
  bool m_contactsChanged = false;  // CONTACT written since the list was last read
  bool MayReadContactsAgain() const;
};

// The form, created once with the list module (and Listing Enquiry's module) when missing.
TContactList *CreateContactList();
// The form when it exists.
TContactList *ContactListForm();
void FreeContactList();
// The main menu's "Contact Database": created when missing and shown modelessly.
void ShowContactDatabase();
// Moves Listing Enquiry's listing table to the listing of that Code; nothing when there is none.
void LocateEnquiryListing(int listingCode);

}  // namespace kivo

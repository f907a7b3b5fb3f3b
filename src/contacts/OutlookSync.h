// "Synchronise with the Address Book": copies contacts between the CONTACT table and the desktop's
// address book (see data/AddressBookExchange.h), shown from system maintenance, or created unseen
// by the Contact Database to export the highlighted contacts.
//
//   TfOutlookSync form;                       // AddressBookError when the address book cannot be opened
//   form.ExportContactCodes({"12", "15"});     // with the cancellable please-wait window
#pragma once

#include "data/contacts/AddressBookExchange.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfOutlookSync;
}

namespace kivo {

class TKivoStdListData;

class TfOutlookSync : public QDialog {
  Q_OBJECT
public:
  // Opens the address book of the settings and the contact table; the list stays empty until
  // "Refresh List". AddressBookError when the address book cannot be opened.
  explicit TfOutlookSync(QWidget *parent = nullptr);
  ~TfOutlookSync() override;

  void FillOutlookList();
  // Imports the selected line's card; afterwards no line is selected.
  void ImportListedContact();
  void ExportContactCodes(const QStringList &codes);

  // The contact picker of "Export a Contact": a Code, 0 when cancelled (ShowNewContactLookup
  // unless replaced).
  void SetContactLookup(std::function<int()> lookup) { m_lookup = std::move(lookup); }

private:
  void lineClicked();
  void updateActions();
  void showContact();
  void importContact();
  void importAll();
  void exportContact();
  void exportAll();
  void showSkipped();
  // Runs `work`, showing any failure: nothing may leave a slot by exception.
  void guarded(const std::function<void()> &work);

  std::unique_ptr<Ui::TfOutlookSync> ui;
  std::unique_ptr<TKivoStdListData> m_data;
  std::unique_ptr<TAddressBook> m_book;
  std::unique_ptr<TAddressBookExchange> m_exchange;
  std::function<int()> m_lookup;
};

// The form shown modally (the maintenance screen's "Outlook Sync"); an address book that cannot
// be opened is reported and nothing is shown.
void ShowOutlookSync(QWidget *parent = nullptr);
// The Contact Database's export of its highlighted contacts, without showing the form.
void ShowOutlookExport(const QStringList &codes);

}  // namespace kivo

// Copying contacts between the CONTACT table and the desktop's address book, linked through
// CONTACT.OutlookEntryID.
//
//   std::unique_ptr<TAddressBook> book = OpenAddressBook(opener);   // AddressBookError if unusable
//   TAddressBookExchange exchange(*book, data.Contact);              // the filtered contact table
//   QStringList names = exchange.FillList();                         // one line per card
//   exchange.ImportListedContact(2);                                 // the card listed third, by its EntryID
//   data.Contact.locate("Code", 7); exchange.ExportCurrentContact();  // writes or rewrites its card
//
// The address book is reached through `TAddressBook`, the calls the exchange makes of it: open,
// the items, an item by its EntryID, a new item, the properties by name, Save giving the EntryID,
// and Display. `TVCardAddressBook` answers them over a folder of vCard files.
//
// Rows are read and posted through the contact table given (its record filter and its post rule
// apply). The link is looked up over the whole CONTACT table, though: a card whose row the
// filter hides is reported and left alone, never imported as a second row.
#pragma once

#include "addressbook/VCardFolder.h"
#include "common/Progress.h"
#include "db/Dataset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kivo {

class AddressBookError : public std::runtime_error {
public:
  explicit AddressBookError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString &message() const { return m_message; }

private:
  QString m_message;
};

// A card saved earlier could not be put in place. Raised where the book next meets it (the end of
// a batch, or a look-up that first puts the batch's cards in place): a failed write, never taken
// for a look-up that found nothing.
class AddressBookWriteError : public AddressBookError {
public:
  using AddressBookError::AddressBookError;
};

// The property names an item answers, as the exchange's mapping names them.
namespace abprop {
inline const QString FullName = QStringLiteral("FullName");
inline const QString LastName = QStringLiteral("LastName");
inline const QString FirstName = QStringLiteral("FirstName");
inline const QString HomeTelephoneNumber = QStringLiteral("HomeTelephoneNumber");
inline const QString BusinessTelephoneNumber = QStringLiteral("BusinessTelephoneNumber");
inline const QString MobileTelephoneNumber = QStringLiteral("MobileTelephoneNumber");
inline const QString BusinessFaxNumber = QStringLiteral("BusinessFaxNumber");
inline const QString Email1Address = QStringLiteral("Email1Address");
inline const QString CompanyName = QStringLiteral("CompanyName");
inline const QString MailingAddressStreet = QStringLiteral("MailingAddressStreet");
inline const QString MailingAddressCity = QStringLiteral("MailingAddressCity");
}  // namespace abprop

// One contact item of an address book.
class TAddressBookItem {
public:
  virtual ~TAddressBookItem() = default;
  // Empty until the item has been saved once.
  virtual QString EntryID() const = 0;
  // AddressBookError for a name outside abprop.
  virtual QString Property(const QString &name) const = 0;
  virtual void SetProperty(const QString &name, const QString &value) = 0;
};

class TAddressBook {
public:
  virtual ~TAddressBook() = default;
  // The items in the book's order, read afresh. Items that cannot be read are left out and named
  // in Problems().
  virtual QList<std::shared_ptr<TAddressBookItem>> Items() = 0;
  // The item of that EntryID read afresh; nullptr when there is none. AddressBookWriteError when
  // cards saved before it in a batch cannot be put in place.
  virtual std::shared_ptr<TAddressBookItem> ItemFromID(const QString &entryId) = 0;
  virtual std::shared_ptr<TAddressBookItem> NewItem() = 0;
  // Writes the item; its EntryID. AddressBookError when it cannot be written.
  virtual QString Save(TAddressBookItem &item) = 0;
  // Shows the item with the desktop's program for it; false when that failed.
  virtual bool Display(const TAddressBookItem &item) = 0;
  // What the last Items() or ItemFromID() skipped, each named with the reason.
  virtual QStringList Problems() const = 0;
  // Saves between the two may be made durable together at EndBatch (which raises
  // AddressBookWriteError when one cannot be); a book without such a mode saves each at once.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
};

// Opens a URL with the desktop's handler (QDesktopServices::openUrl in the program).
using UrlOpener = std::function<bool(const QUrl &)>;

// The address book over a folder of vCard files.
class TVCardAddressBook : public TAddressBook {
public:
  // AddressBookError when the folder cannot be made or read.
  TVCardAddressBook(const QString &folder, UrlOpener opener);

  QList<std::shared_ptr<TAddressBookItem>> Items() override;
  std::shared_ptr<TAddressBookItem> ItemFromID(const QString &entryId) override;
  std::shared_ptr<TAddressBookItem> NewItem() override;
  QString Save(TAddressBookItem &item) override;
  bool Display(const TAddressBookItem &item) override;
  QStringList Problems() const override;
  void BeginBatch() override;
  void EndBatch() override;
  const QString &Folder() const;

private:
  std::optional<TVCardFolder> m_folder;
  UrlOpener m_opener;
  QHash<QString, QString> m_fileOf;  // EntryID -> file, as the last Items() found them
};

// The book of [AddressBook] Folder; AddressBookError (the reason named) when it cannot be opened.
std::unique_ptr<TAddressBook> OpenAddressBook(UrlOpener opener);

class TAddressBookExchange {
public:
  // `contact`: the open CONTACT table with its filter and post rule.
  TAddressBookExchange(TAddressBook &book, db::Dataset &contact);

  // The items' full names, one line each, in the book's order; the lines' EntryIDs are kept for
  // the import.
  QStringList FillList();
  // The item listed on that line, read afresh by its EntryID; nullptr when it is gone.
  std::shared_ptr<TAddressBookItem> ListedItem(int line);
  int ListedCount() const { return static_cast<int>(m_listed.size()); }

  // Imports the item listed on that line into its linked row, or a new one. False, with the
  // reason in LastProblem(), when the card is gone or unreadable or its row is hidden by the
  // contact table's filter; nothing is written then. Database and write errors raise.
  bool ImportListedContact(int line);
  // Writes the contact table's current row into its linked item (a new one when the link is
  // empty or its item gone) and stores the item's EntryID in the row.
  void ExportCurrentContact();
  // Exports each listed code found in the contact table, in order, reporting the codes done of
  // all and stopping after the code in hand once `progress` is cancelled. The number exported.
  int ExportContactCodes(const QStringList &codes, ProgressSink &progress = NullProgress::instance());

  const QString &LastProblem() const { return m_lastProblem; }
  // What the last listing skipped, plus every import skipped since.
  const QStringList &Problems() const { return m_problems; }

private:
  void setContactFromItem(const TAddressBookItem &item);
  std::optional<int> linkedCode(const QString &entryId) const;
  // Writes the current row's card and gives its EntryID; the link is stored by the caller.
  QString saveCurrentContactCard();
  void storeLink(const QString &entryId);

  TAddressBook &m_book;
  db::Dataset &m_contact;
  struct Listed {
    QString entryId;
    QString fullName;
  };
  QList<Listed> m_listed;
  // CONTACT's links read once by FillList (one statement instead of a search of the whole table
  // per card), kept up to date with the rows this exchange links; lowest code per EntryID.
  std::optional<QHash<QString, int>> m_links;
  QString m_lastProblem;
  QStringList m_problems;
};

}  // namespace kivo

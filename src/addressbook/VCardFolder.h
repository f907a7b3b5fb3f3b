// The address book the contact exchange talks to: a folder of vCard files, one ".vcf" per
// contact, as khard and vdirsyncer keep them (vdirsyncer carries such a folder to and from a
// CardDAV server). It offers what the exchange needs of an address book: open, the items, an item
// by its EntryID, a new item, and Save giving the EntryID.
//
//   TVCardFolder book = TVCardFolder::Open(AddressBookFolder());   // VCardFolderError if unusable
//   for (const TVCardItem &item : book.Items()) item.card.FullName();
//   TVCardItem item = book.NewItem();  item.card.setName("Doe", "John");
//   QString id = book.Save(item);                                   // written atomically
//
// EntryID: the card's UID; a card without one is known by its file name without ".vcf"; either
// longer than 50 characters (what CONTACT.OutlookEntryID holds) becomes a SHA-1 digest in hex.
// A UID never becomes a path: a new card's file is named by its UID only when that is a plain
// name (letters, digits, "-", "_", "." not leading) of at most 50 characters, else by the
// digest. Only regular files directly inside the folder are read or rewritten; symbolic links,
// sub-folders, files over 4 MiB and files holding no card are skipped and named in Problems().
#pragma once

#include "addressbook/VCard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kivo {

class VCardFolderError : public std::runtime_error {
public:
  explicit VCardFolderError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString &message() const { return m_message; }

private:
  QString m_message;
};

struct TVCardItem {
  QString EntryID;
  QString fileName;  // the file's name inside the folder; empty for a new item
  int index = 0;     // which card of the file (a file may hold several)
  VCard card;
};

// [AddressBook] Folder of the settings; by default "AddressBook/" under the data root.
QString AddressBookFolder();
// The EntryID of a UID or file base name (see above).
QString VCardEntryID(const QString &uidOrBaseName);

class TVCardFolder {
public:
  // Creates the folder when missing; VCardFolderError when it cannot be made or read.
  static TVCardFolder Open(const QString &folder);

  const QString &Folder() const { return m_folder; }
  // Every card of the folder's files, files in name order, cards in file order.
  QList<TVCardItem> Items();
  // The item of that EntryID, read afresh; none when no card has it.
  std::optional<TVCardItem> ItemFromID(const QString &entryId);
  // A new card with a fresh UID, not yet saved.
  TVCardItem NewItem() const;
  // Writes the item's card (the other cards of its file kept) to a temporary file that then
  // replaces the file, and returns its EntryID. VCardFolderError when it cannot be written.
  QString Save(TVCardItem &item);
  // The full path of a saved item's file (for the desktop's handler).
  QString FilePath(const TVCardItem &item) const;
  // Files skipped by the last Items() or ItemFromID(), each with the reason.
  const QStringList &Problems() const { return m_problems; }
  // The item of that EntryID read afresh from `fileName` (where a listing found it), else as
  // ItemFromID: a folder of thousands of cards is not read again for every item.
  std::optional<TVCardItem> ItemFromID(const QString &entryId, const QString &fileName);

  // Between BeginBatch and EndBatch, Save writes each card to a hidden temporary file of the
  // folder without waiting for the disk; EndBatch makes them all durable with one sync, then puts
  // each in place by a rename and syncs the folder. A crash before EndBatch leaves every card as
  // it was (and at most hidden temporary files). A card saved twice in a batch, or read back by
  // ItemFromID, ends the batch first. Saving thousands of cards otherwise waits for the disk once
  // per card. EndBatch raises VCardFolderError when a card cannot be put in place (the others are).
  void BeginBatch() { m_batch = true; }
  void EndBatch();
  bool InBatch() const { return m_batch; }

private:
  explicit TVCardFolder(QString folder) : m_folder(std::move(folder)) {}
  QList<TVCardItem> readFile(const QString &name);

  QString m_folder;  // with a trailing "/"
  QStringList m_problems;
  bool m_batch = false;
  struct Pending {
    QString temporary;  // full path
    QString fileName;   // the card's file name in the folder
  };
  QList<Pending> m_pending;
};

}  // namespace kivo

/*
 * Carries contacts both ways between a contact dataset and an address book kept as a folder of
 * vCards. VCardItem offers a card as named properties, TVCardAddressBook reports the folder's
 * errors as address book errors, and TAddressBookExchange copies the values. FillList takes the
 * snapshot of lines and links from which ListedItem and ImportListedContact work, so it has to run
 * before an import. An export saves the card and then stores its EntryID in the contact's
 * OutlookEntryID, the link by which both directions find the partner again. ExportContactCodes
 * repeats this for many contacts in batches.
 */
#include "data/contacts/AddressBookExchange.h"

#include "common/Useful.h"
#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace kivo {

namespace addressbookexchange {

// Holds its own copy of the card, so SetProperty changes just that copy; nothing reaches the
// folder until TVCardAddressBook::Save is called with the item.
class VCardItem : public TAddressBookItem {
public:
  explicit VCardItem(TVCardItem item) : m_item(std::move(item)) {}

  QString EntryID() const override { return m_item.EntryID; }

  QString Property(const QString &name) const override {
    const VCard &c = m_item.card;
    if (name == abprop::FullName) {
      // A card without FN (2.1 allows it) is listed by its name, as an address book shows it.
      const QString full = c.FullName().trimmed();
      // A full name made of blanks counts as missing. With the first name "Ann" and no last name
      // the join gives "Ann " and the trim leaves "Ann".
      return full.isEmpty() ? QStringList{c.FirstName(), c.LastName()}.join(QLatin1Char(' ')).trimmed() : full;
    }
    if (name == abprop::LastName)
      return c.LastName();
    if (name == abprop::FirstName)
      return c.FirstName();
    if (name == abprop::HomeTelephoneNumber)
      return c.Phone(VCard::PhoneKind::Home);
    if (name == abprop::BusinessTelephoneNumber)
      return c.Phone(VCard::PhoneKind::Work);
    if (name == abprop::MobileTelephoneNumber)
      return c.Phone(VCard::PhoneKind::Mobile);
    if (name == abprop::BusinessFaxNumber)
      return c.Phone(VCard::PhoneKind::Fax);
    if (name == abprop::Email1Address)
      return c.Email();
    if (name == abprop::CompanyName)
      return c.Company();
    if (name == abprop::MailingAddressStreet)
      return c.AddressStreet();
    if (name == abprop::MailingAddressCity)
      return c.AddressCity();
    // An unknown name throws, because an empty text could not be told from a property that is
    // merely empty.
    throw AddressBookError(QStringLiteral("An address book item has no property \"%1\".").arg(name));
  }

  void SetProperty(const QString &name, const QString &value) override {
    // The card takes last and first name as a pair, and street and city as another, so setting one
    // half passes the other half through unchanged. Line breaks in the street are reduced to a
    // single "\n" on the way in.
    VCard &c = m_item.card;
    if (name == abprop::FullName)
      c.setFullName(value);
    else if (name == abprop::LastName)
      setName(value, c.FirstName());
    else if (name == abprop::FirstName)
      setName(c.LastName(), value);
    else if (name == abprop::HomeTelephoneNumber)
      c.setPhone(VCard::PhoneKind::Home, value);
    else if (name == abprop::BusinessTelephoneNumber)
      c.setPhone(VCard::PhoneKind::Work, value);
    else if (name == abprop::MobileTelephoneNumber)
      c.setPhone(VCard::PhoneKind::Mobile, value);
    else if (name == abprop::BusinessFaxNumber)
      c.setPhone(VCard::PhoneKind::Fax, value);
    else if (name == abprop::Email1Address)
      c.setEmail(value);
    else if (name == abprop::CompanyName)
      c.setCompany(value);
    else if (name == abprop::MailingAddressStreet)
      c.setAddress(QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), c.AddressCity());
    else if (name == abprop::MailingAddressCity)
      c.setAddress(c.AddressStreet(), value);
    else
      throw AddressBookError(QStringLiteral("An address book item has no property \"%1\".").arg(name));
  }

  TVCardItem &item() { return m_item; }
  const TVCardItem &item() const { return m_item; }

private:
  // vCard 3.0 requires FN: it follows the name unless the card had its own.
  void setName(const QString &last, const QString &first) {
    VCard &c = m_item.card;
    // The old joined name has to be taken before setName replaces it. A card "Ann Lee" with the
    // full name "Ann Lee" becomes "Ann Ray" when the last name changes to Ray, while a full name
    // such as "Dr Lee" stays as it was.
    const QString before = QStringList{c.FirstName(), c.LastName()}.join(QLatin1Char(' ')).trimmed();
    const bool followsName = c.FullName().isEmpty() || c.FullName() == before;
    c.setName(last, first);
    if (followsName)
      c.setFullName(QStringList{first, last}.join(QLatin1Char(' ')).trimmed());
  }

  TVCardItem m_item;
};

// Items of another kind of address book are refused here. The reference returned is good for as
// long as the item lives.
const VCardItem &vcardItem(const TAddressBookItem &item) {
  const auto *v = dynamic_cast<const VCardItem *>(&item);
  if (!v)
    throw AddressBookError(QStringLiteral("The item does not belong to this address book."));
  return *v;
}

// Lines as a string list holds them: a final line break starts no further line.
QStringList streetLines(const QString &street) {
  // "\r\n" stands first in the pattern, so a Windows line break counts once: "1 High St\r\nFlat
  // 2\r\n" gives two lines. An empty street splits into one empty line, which is removed, so the
  // result is an empty list.
  QStringList lines = street.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

}  // namespace addressbookexchange

using namespace addressbookexchange;

// ---- The vCard folder

TVCardAddressBook::TVCardAddressBook(const QString &folder, UrlOpener opener) : m_opener(std::move(opener)) {
  try {
    // The folder is opened in the body, where its error can be turned into an AddressBookError. A
    // constructed book therefore has a folder, and the other methods use m_folder without asking.
    m_folder.emplace(TVCardFolder::Open(folder));
  } catch (const VCardFolderError &e) {
    throw AddressBookError(e.message());
  }
}

QList<std::shared_ptr<TAddressBookItem>> TVCardAddressBook::Items() {
  QList<std::shared_ptr<TAddressBookItem>> items;
  m_fileOf.clear();
  for (TVCardItem &item : m_folder->Items()) {
    // The names are read here, before the next line moves the item away.
    m_fileOf.insert(item.EntryID, item.fileName);  // the first card of an EntryID is the one found
    items << std::make_shared<VCardItem>(std::move(item));
  }
  return items;
}

std::shared_ptr<TAddressBookItem> TVCardAddressBook::ItemFromID(const QString &entryId) {
  if (entryId.isEmpty())
    return nullptr;
  // The batch's cards go into place before anything is read, and the batch goes on after them. A
  // failure there belongs to those cards, not to this look-up.
  if (m_folder->InBatch()) {
    try {
      m_folder->EndBatch();
    } catch (const VCardFolderError &e) {
      // This failure has a type of its own because saveCurrentContactCard has to let it through,
      // while it answers other look-up failures with a new card.
      throw AddressBookWriteError(e.message());
    }
    m_folder->BeginBatch();
  }
  const auto file = m_fileOf.constFind(entryId);
  // The file name noted by the last Items() call is passed along when there is one; an ID that was
  // not listed is looked up by itself.
  std::optional<TVCardItem> item =
      file != m_fileOf.cend() ? m_folder->ItemFromID(entryId, *file) : m_folder->ItemFromID(entryId);
  if (!item)
    return nullptr;
  return std::make_shared<VCardItem>(std::move(*item));
}

std::shared_ptr<TAddressBookItem> TVCardAddressBook::NewItem() {
  return std::make_shared<VCardItem>(m_folder->NewItem());
}

QString TVCardAddressBook::Save(TAddressBookItem &item) {
  auto *v = dynamic_cast<VCardItem *>(&item);
  if (!v)
    throw AddressBookError(QStringLiteral("The item does not belong to this address book."));
  try {
    return m_folder->Save(v->item());
  } catch (const VCardFolderError &e) {
    throw AddressBookError(e.message());
  }
}

bool TVCardAddressBook::Display(const TAddressBookItem &item) {
  const TVCardItem &v = vcardItem(item).item();
  // A card without a file name has no file to open yet, and without an opener nothing can be shown
  // either.
  if (v.fileName.isEmpty() || !m_opener)
    return false;
  return m_opener(QUrl::fromLocalFile(m_folder->FilePath(v)));
}

QStringList TVCardAddressBook::Problems() const { return m_folder->Problems(); }

void TVCardAddressBook::BeginBatch() { m_folder->BeginBatch(); }

void TVCardAddressBook::EndBatch() {
  try {
    m_folder->EndBatch();
  } catch (const VCardFolderError &e) {
    throw AddressBookWriteError(e.message());
  }
}

const QString &TVCardAddressBook::Folder() const { return m_folder->Folder(); }

std::unique_ptr<TAddressBook> OpenAddressBook(UrlOpener opener) {
  return std::make_unique<TVCardAddressBook>(AddressBookFolder(), std::move(opener));
}

// ---- The exchange

TAddressBookExchange::TAddressBookExchange(TAddressBook &book, db::Dataset &contact)
    : m_book(book), m_contact(contact) {}

QStringList TAddressBookExchange::FillList() {
  m_listed.clear();
  QStringList names;
  for (const std::shared_ptr<TAddressBookItem> &item : m_book.Items()) {
    // Lines and returned names share their order, so the line given to ListedItem or
    // ImportListedContact is the index in the returned list.
    m_listed.append({item->EntryID(), item->Property(abprop::FullName)});
    names << m_listed.last().fullName;
  }
  // Taken after Items(), so that what the listing reported is included.
  m_problems = m_book.Problems();
  // The links as they stand now: like the listing itself, a snapshot the import works from.
  QHash<QString, int> links;
  db::Query q;
  q.setSql(QStringLiteral("SELECT Code, OutlookEntryID FROM CONTACT WHERE OutlookEntryID IS NOT NULL ORDER BY Code"));
  q.open();
  for (q.first(); !q.eof(); q.next()) {
    const QString id = q.fieldAt(1).asString();
    // The rows come in Code order and the first one is kept: when contacts 12 and 40 both carry an
    // ID, it links to 12. The query in linkedCode follows the same rule.
    if (!id.isEmpty() && !links.contains(id))
      links.insert(id, q.fieldAt(0).asInteger());
  }
  // The new links replace the old ones only when complete, so an error during the query does not
  // leave half a snapshot.
  m_links = std::move(links);
  return names;
}

std::shared_ptr<TAddressBookItem> TAddressBookExchange::ListedItem(int line) {
  if (line < 0 || line >= m_listed.size())
    return nullptr;
  // The card is fetched again instead of being kept from the listing, so a null result is possible
  // for a valid line too.
  return m_book.ItemFromID(m_listed.at(line).entryId);
}

std::optional<int> TAddressBookExchange::linkedCode(const QString &entryId) const {
  // There is no snapshot before the first FillList or after storeLink has dropped it; the table is
  // then asked each time.
  if (m_links) {
    const auto it = m_links->constFind(entryId);
    return it == m_links->cend() ? std::nullopt : std::optional<int>(*it);
  }
  db::Query q;
  q.setSql(QStringLiteral("SELECT Code FROM CONTACT WHERE OutlookEntryID = :id ORDER BY Code"));
  q.setParam(QStringLiteral("id"), entryId);
  q.open();
  if (q.eof())
    return std::nullopt;
  return q.field(QStringLiteral("Code")).asInteger();
}

bool TAddressBookExchange::ImportListedContact(int line) {
  m_lastProblem.clear();
  // A line outside the list gives an empty name here and a null item next, so it ends as a skipped
  // entry and not as an index error.
  const QString name = line >= 0 && line < m_listed.size() ? m_listed.at(line).fullName : QString();
  std::shared_ptr<TAddressBookItem> item = ListedItem(line);
  if (!item) {
    m_lastProblem =
        QStringLiteral("\"%1\" is no longer in the address book or cannot be read; it was skipped.").arg(name);
    m_problems << m_lastProblem;
    return false;
  }
  const QString entryId = item->EntryID();
  if (const std::optional<int> code = linkedCode(entryId)) {
    // The link was looked up in the CONTACT table, while this dataset may show fewer rows. A
    // contact that is linked but not visible is reported and not appended, since that would create
    // it twice.
    if (!m_contact.locate(QStringLiteral("Code"), *code)) {
      m_lastProblem = QStringLiteral("\"%1\" belongs to contact %2, which you cannot see; it was not imported.")
                          .arg(name)
                          .arg(*code);
      m_problems << m_lastProblem;
      return false;
    }
    m_contact.edit();
  } else {
    m_contact.append();
  }
  try {
    {
      // Calculated fields once at the post, not after each of the dozen values set here (each
      // pass reads settings and looks up codes).
      const bool autoCalc = m_contact.autoCalcFields();
      m_contact.setAutoCalcFields(false);
      // The guard runs at the end of this block, so the former setting is back before the post,
      // and also when setting a value throws.
      const auto restore = qScopeGuard([&] { m_contact.setAutoCalcFields(autoCalc); });
      setContactFromItem(*item);
      setText(m_contact, "OutlookEntryID", entryId);
      // This applies to a contact that already existed as well: an import sets its Status to "A"
      // whatever it was.
      setText(m_contact, "Status", QStringLiteral("A"));
    }
    // A silent refusal is turned into an exception, so that the handler below cancels the row as
    // for any other failure.
    if (!m_contact.post())
      throw AddressBookError(QStringLiteral("\"%1\" could not be saved as a contact.").arg(name));
    // Adds the contact to the snapshot, so importing the same card again edits this contact
    // instead of appending another.
    if (m_links && !m_links->contains(entryId))
      m_links->insert(entryId, m_contact.field(QStringLiteral("Code")).asInteger());
  } catch (...) {
    // Once the post has gone through there is no open edit to cancel, and the saved row stays.
    if (m_contact.state() == db::DatasetState::Edit || m_contact.state() == db::DatasetState::Insert)
      m_contact.cancel();
    throw;
  }
  return true;
}

void TAddressBookExchange::setContactFromItem(const TAddressBookItem &item) {
  db::Dataset &c = m_contact;
  setText(c, "Surname", item.Property(abprop::LastName));
  const QString first = item.Property(abprop::FirstName);
  // The first name fills both fields, but an export takes it back from Greeting alone.
  setText(c, "Greeting", first);
  setText(c, "Tit_Init", first);
  const auto phone = [&](const char *field, const char *typeField, const QString &property, const QString &type) {
    const QString number = item.Property(property);
    // An empty number is written too, so a number removed from the card is cleared in the contact.
    // Its type field then keeps its old value.
    setText(c, field, number);
    if (!number.isEmpty())
      setText(c, typeField, type);
  };
  phone("Ph1", "Ph1Type", abprop::HomeTelephoneNumber, QStringLiteral("H"));
  phone("Ph2", "Ph2Type", abprop::BusinessTelephoneNumber, QStringLiteral("W"));
  phone("Ph3", "Ph3Type", abprop::MobileTelephoneNumber, QStringLiteral("M"));
  setText(c, "Fax", item.Property(abprop::BusinessFaxNumber));
  setText(c, "EMail", item.Property(abprop::Email1Address));
  setText(c, "Company", item.Property(abprop::CompanyName));
  const QStringList lines = streetLines(item.Property(abprop::MailingAddressStreet));
  // A card without a street leaves the contact's address untouched, the city included.
  if (!lines.isEmpty()) {
    QString number;
    QString street;
    SplitAddress(lines.at(0), number, street);
    setText(c, "StNo", number);
    setText(c, "Street", street);
    if (lines.size() >= 2)
      setText(c, "Add2", lines.at(1));
    const QString city = item.Property(abprop::MailingAddressCity);
    // The city goes on the line after the street: with one street line it lands in Add2, with two
    // in Add3. Street lines from the third on are not taken over.
    if (lines.size() >= 2)
      setText(c, "Add3", city);
    else
      setText(c, "Add2", city);
  }
}

// The card is saved before storeLink is entered, so a contact whose card fails to save keeps the
// link it had.
void TAddressBookExchange::ExportCurrentContact() { storeLink(saveCurrentContactCard()); }

QString TAddressBookExchange::saveCurrentContactCard() {
  db::Dataset &c = m_contact;
  std::shared_ptr<TAddressBookItem> item;
  if (const QString linked = text(c, "OutlookEntryID").trimmed(); !linked.isEmpty()) {
    try {
      item = m_book.ItemFromID(linked);
    } catch (const AddressBookWriteError &) {
      throw;  // an earlier card was not written: said, and this contact keeps its one card
    } catch (const std::exception &) {
      item = nullptr;  // an unreachable partner is replaced by a new one
    }
  }
  if (!item)
    item = m_book.NewItem();
  // Values are set even when they are empty, so something deleted in the contact disappears from
  // an existing card, while card details not named here stay. Changing the names carries the full
  // name along where it follows them.
  item->SetProperty(abprop::LastName, text(c, "Surname"));
  item->SetProperty(abprop::FirstName, text(c, "Greeting"));
  item->SetProperty(abprop::BusinessTelephoneNumber, GetPhoneNoFromType(c, QStringLiteral("W")));
  item->SetProperty(abprop::MobileTelephoneNumber, GetPhoneNoFromType(c, QStringLiteral("M")));
  item->SetProperty(abprop::BusinessFaxNumber, GetPhoneNoFromType(c, QStringLiteral("F")));
  item->SetProperty(abprop::HomeTelephoneNumber, GetPhoneNoFromType(c, QStringLiteral("H")));
  item->SetProperty(abprop::Email1Address, text(c, "EMail"));
  item->SetProperty(abprop::CompanyName, text(c, "Company"));
  // The break is written even when Add2 is empty; streetLines drops that last empty line again on
  // an import.
  item->SetProperty(abprop::MailingAddressStreet, text(c, "Add1") + QStringLiteral("\r\n") + text(c, "Add2"));
  item->SetProperty(abprop::MailingAddressCity, text(c, "Add3"));
  return m_book.Save(*item);
}

void TAddressBookExchange::storeLink(const QString &entryId) {
  db::Dataset &c = m_contact;
  // Read before the edit, because the check at the end needs to know whether the contact has
  // changed partners.
  const QString before = text(c, "OutlookEntryID");
  c.edit();
  try {
    setText(c, "OutlookEntryID", entryId);
    if (!c.post())
      throw AddressBookError(QStringLiteral("The contact's link to its card could not be saved."));
  } catch (...) {
    c.cancel();
    throw;
  }
  if (m_links) {
    if (!before.isEmpty() && before != entryId)
      m_links.reset();  // another row may hold the old link: ask the table from now on
    else if (!m_links->contains(entryId))
      m_links->insert(entryId, c.field(QStringLiteral("Code")).asInteger());
  }
}

int TAddressBookExchange::ExportContactCodes(const QStringList &codes, ProgressSink &progress) {
  // In chunks: each chunk's cards are made durable together (one wait for the disk instead of one
  // a card) and its links are committed in one transaction, after the cards they name are in
  // place. A failure keeps every card written and link stored before it.
  constexpr int kChunk = 500;
  int exported = 0;
  bool stop = false;
  for (int i = 0; i < codes.size() && !stop;) {
    // A contact dataset held only in memory has no transaction.
    std::optional<db::Transaction> tx;
    if (!m_contact.transactionAlias().isEmpty())
      tx.emplace(m_contact.transactionAlias());
    const auto commit = [&tx] {
      if (tx)
        tx->commit();
    };
    m_book.BeginBatch();
    try {
      // The end is fixed when the chunk starts and i runs on across chunks: 1200 codes are handled
      // as 0 to 499, 500 to 999 and 1000 to 1199.
      for (const int end = std::min<int>(int(codes.size()), i + kChunk); i < end && !stop; ++i) {
        bool ok = false;
        const int value = codes.at(i).trimmed().toInt(&ok);
        if (ok && m_contact.locate(QStringLiteral("Code"), value)) {
          ExportCurrentContact();
          ++exported;
        }
        // Codes that are not numbers or are not found are reported as well, so the progress
        // reaches the total, although they do not count as exported.
        progress.report(i + 1, codes.size());
        // Cancelling takes effect after the current contact. The cards of this chunk are still put
        // in place and their links committed below.
        if (progress.cancelled())
          stop = true;
      }
    } catch (...) {
      try {
        m_book.EndBatch();
      } catch (const std::exception &) {
        // the first failure is the one reported; the cards that could be written are in place
      }
      // Commits in spite of the failure, so that the contacts done earlier in this chunk keep the
      // links to their cards.
      commit();
      throw;
    }
    // Links to cards that could not be put in place are kept too: an export finding its card gone
    // writes a new one, where a lost link would leave a second card for the contact.
    try {
      // The cards have to be in place before the commit below, so that a stored link names a card
      // that exists.
      m_book.EndBatch();
    } catch (...) {
      commit();
      throw;
    }
    commit();
  }
  return exported;
}

}  // namespace kivo

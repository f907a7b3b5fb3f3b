// The folder of vCard files behind the contact exchange.
#include "addressbook/VCardFolder.h"

#include "common/KivoINIFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace kivo {

namespace VCardFolderFiles {

constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// Longer or unsuitable keys become a SHA-1 in hex, 40 characters of 0-9 and a-f, so a digest
// itself fits this limit and passes isPlainName().
constexpr int kMaxIdLength = 50;

QString digest(const QString &text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Tells whether a UID can serve as a file name as it is. The first character may not be a dot and
// a slash is not accepted, so the result is neither hidden nor in another folder; an empty name
// fails too.
bool isPlainName(const QString &name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
  return name.size() <= kMaxIdLength && plain.match(name).hasMatch();
}

}  // namespace VCardFolderFiles

using namespace VCardFolderFiles;

QString AddressBookFolder() {
  // Trimming comes before the test, so a setting of blanks only counts as unset.
  const QString set = kivoIni().readString(QStringLiteral("AddressBook"), QStringLiteral("Folder")).trimmed();
  return set.isEmpty() ? DataRootFolder() + QStringLiteral("AddressBook/") : AsFolder(set);
}

// The ID stays the UID itself up to 50 characters; one of 51 becomes its 40-character digest.
// readFile() and Save() both go through here, so a card has the same ID when listed and when
// saved.
QString VCardEntryID(const QString &uidOrBaseName) {
  return uidOrBaseName.size() > kMaxIdLength ? digest(uidOrBaseName) : uidOrBaseName;
}

TVCardFolder TVCardFolder::Open(const QString &folder) {
  if (folder.trimmed().isEmpty() || folder == QLatin1String("/"))
    throw VCardFolderError(QStringLiteral("No address book folder is set."));
  // A missing folder is created with its parents. The absolute path kept at the end carries a
  // trailing slash, because the other methods append file names to m_folder directly.
  QDir dir(folder);
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
    throw VCardFolderError(QStringLiteral("The address book folder %1 cannot be created.").arg(dir.absolutePath()));
  if (!QFileInfo(dir.absolutePath()).isReadable())
    throw VCardFolderError(QStringLiteral("The address book folder %1 cannot be read.").arg(dir.absolutePath()));
  return TVCardFolder(dir.absolutePath() + QLatin1Char('/'));
}

// Gives the cards of one file as items, each with its position in the file, which Save() needs to
// replace the right one. A file that is skipped adds a line to m_problems, except a name that is
// no regular file, which is passed over silently.
QList<TVCardItem> TVCardFolder::readFile(const QString &name) {
  const QFileInfo info(m_folder + name);
  // Tested before isFile(), which follows links and would accept one that points to a regular
  // file.
  if (info.isSymLink()) {
    m_problems << QStringLiteral("%1: a link, not read").arg(name);
    return {};
  }
  if (!info.isFile())
    return {};
  if (info.size() > kMaxFileSize) {
    m_problems << QStringLiteral("%1: too large for a card").arg(name);
    return {};
  }
  QFile f(info.filePath());
  if (!f.open(QIODevice::ReadOnly)) {
    m_problems << QStringLiteral("%1: cannot be read").arg(name);
    return {};
  }
  const QList<VCard> cards = VCard::parse(f.readAll());
  if (cards.isEmpty()) {
    m_problems << QStringLiteral("%1: holds no card").arg(name);
    return {};
  }
  QList<TVCardItem> items;
  // Drops the four characters of ".vcf". Two cards without a UID in family.vcf get the IDs
  // "family" and "family#1".
  const QString base = name.left(name.size() - 4);
  for (int i = 0; i < cards.size(); ++i) {
    const QString uid = cards[i].Uid();
    // Without a UID, the file names the card; a second card of such a file gets its position too.
    QString id = uid.isEmpty() ? (i == 0 ? base : QStringLiteral("%1#%2").arg(base).arg(i)) : uid;
    items << TVCardItem{VCardEntryID(id), name, i, cards[i]};
  }
  return items;
}

QList<TVCardItem> TVCardFolder::Items() {
  m_problems.clear();
  QList<TVCardItem> items;
  // QDir::System makes the listing include broken links, so readFile() can report them. The
  // temporary files of a batch end in random characters after a last dot and match neither
  // pattern.
  const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.vcf"), QStringLiteral("*.VCF")},
                                                     QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  for (const QString &name : names)
    items += readFile(name);
  return items;
}

// The file name is only a hint that saves reading the whole folder: when that file does not hold
// the ID, the search goes on through all cards.
std::optional<TVCardItem> TVCardFolder::ItemFromID(const QString &entryId, const QString &fileName) {
  if (entryId.isEmpty())
    return std::nullopt;
  // Cards saved in a batch are still in temporary files, so they are put in place before the
  // folder is read.
  if (!m_pending.isEmpty())
    EndBatch();
  // Only a name as a listing gives it: a file directly inside the folder.
  if (!fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.startsWith(QLatin1Char('.'))) {
    const QStringList before = m_problems;
    for (TVCardItem &item : readFile(fileName))
      if (item.EntryID == entryId)
        return item;
    m_problems = before;  // the full read below names what it skips
  }
  return ItemFromID(entryId);
}

std::optional<TVCardItem> TVCardFolder::ItemFromID(const QString &entryId) {
  if (entryId.isEmpty())
    return std::nullopt;
  if (!m_pending.isEmpty())
    EndBatch();
  for (TVCardItem &item : Items())
    if (item.EntryID == entryId)
      return item;
  return std::nullopt;
}

// Nothing is written yet: fileName stays empty until Save() picks one. The UUID has 36 characters
// without braces, so it is a plain name and serves unchanged as UID, entry ID and base of the file
// name.
TVCardItem TVCardFolder::NewItem() const {
  TVCardItem item;
  const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  item.card.setUid(uid);
  item.EntryID = uid;
  return item;
}

QString TVCardFolder::FilePath(const TVCardItem &item) const {
  return item.fileName.isEmpty() ? QString() : m_folder + item.fileName;
}

// Writes the item's whole file again, with the other cards it holds, and updates the item's
// fileName, index and EntryID to match. In a batch the bytes only reach a temporary file, which
// EndBatch() moves into place.
QString TVCardFolder::Save(TVCardItem &item) {
  // A file already waiting in this batch is put in place first, so what is read below is what was
  // saved.
  for (const Pending &p : std::as_const(m_pending))
    if (!item.fileName.isEmpty() && p.fileName == item.fileName) {
      // EndBatch() clears m_batch, so the flag is put back to let this save and later ones stay in
      // the batch.
      const bool batch = m_batch;
      EndBatch();
      m_batch = batch;
      break;
    }
  QList<VCard> cards;
  if (item.fileName.isEmpty()) {
    const QString uid = item.card.Uid();
    const QString key = uid.isEmpty() ? item.EntryID : uid;
    QString base = isPlainName(key) ? key : digest(key);
    // Never over another card's file.
    const auto pending = [this](const QString &name) {
      return std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const Pending &p) { return p.fileName == name; });
    };
    // For a key "abc" the names tried are abc.vcf, abc-2.vcf, abc-3.vcf; the base is rebuilt from
    // the key each time so suffixes do not pile up. exists() is false for a broken link, hence the
    // separate link test, and a file waiting in the batch is not yet on disk under its final name.
    for (int n = 2;
         QFileInfo::exists(m_folder + base + QStringLiteral(".vcf")) ||
         QFileInfo(m_folder + base + QStringLiteral(".vcf")).isSymLink() || pending(base + QStringLiteral(".vcf"));
         ++n)
      base = (isPlainName(key) ? key : digest(key)) + QStringLiteral("-%1").arg(n);
    item.fileName = base + QStringLiteral(".vcf");
    item.index = 0;
    cards << item.card;
  } else {
    // The name came from a listing of this folder: still a plain name of a regular file here.
    if (item.fileName.contains(QLatin1Char('/')) || item.fileName.startsWith(QLatin1Char('.')) ||
        QFileInfo(m_folder + item.fileName).isSymLink())
      throw VCardFolderError(QStringLiteral("%1 is not a card file of the address book.").arg(item.fileName));
    QFile f(m_folder + item.fileName);
    if (f.open(QIODevice::ReadOnly))
      cards = VCard::parse(f.read(kMaxFileSize));
    if (item.index < cards.size())
      cards[item.index] = item.card;
    else
      cards << item.card;
  }
  QByteArray bytes;
  for (const VCard &card : std::as_const(cards))
    bytes += card.toBytes();
  if (m_batch) {
    // The temporary file lies in the same folder, so the later rename stays within one file system
    // and replaces the card in one step.
    QTemporaryFile out(m_folder + QStringLiteral(".") + item.fileName + QStringLiteral(".XXXXXX"));
    if (!out.open() || out.write(bytes) != bytes.size() || !out.flush())
      throw VCardFolderError(QStringLiteral("The card %1 cannot be written: %2").arg(item.fileName, out.errorString()));
    // From here the file must outlive this object; EndBatch() renames or removes it. On the
    // failure above, auto-removal still deletes it.
    out.setAutoRemove(false);
    m_pending.append({out.fileName(), item.fileName});
  } else {
    // QSaveFile replaces the card only at commit(), so a failed write leaves the old file as it
    // was.
    QSaveFile out(m_folder + item.fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      throw VCardFolderError(QStringLiteral("The card %1 cannot be written: %2").arg(item.fileName, out.errorString()));
  }
  // The ID is worked out again by readFile()'s rule, since the caller may have changed or removed
  // the UID.
  const QString uid = item.card.Uid();
  const QString base = item.fileName.left(item.fileName.size() - 4);
  item.EntryID = VCardEntryID(!uid.isEmpty()    ? uid
                              : item.index == 0 ? base
                                                : QStringLiteral("%1#%2").arg(base).arg(item.index));
  return item.EntryID;
}

void TVCardFolder::EndBatch() {
  m_batch = false;
  if (m_pending.isEmpty())
    return;
  // The list is emptied before anything can throw, so a later call does not try again with
  // temporary files already moved or removed.
  const QList<Pending> pending = std::exchange(m_pending, {});
  // One sync of the file system holding the folder makes every temporary file durable before any
  // of them replaces a card.
  const QByteArray folder = QFile::encodeName(m_folder);
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool synced = dir >= 0 && ::syncfs(dir) == 0;
  QStringList failed;
  // A card that fails is noted and its temporary file removed, while the rest still go into place;
  // the error naming the failed ones is thrown only at the end.
  for (const Pending &p : pending) {
    if (!synced) {
      // Without syncfs each file is synced on its own.
      QFile f(p.temporary);
      if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0) {
        failed << p.fileName;
        QFile::remove(p.temporary);
        continue;
      }
    }
    if (::rename(QFile::encodeName(p.temporary).constData(), QFile::encodeName(m_folder + p.fileName).constData()) !=
        0) {
      failed << p.fileName;
      QFile::remove(p.temporary);
    }
  }
  // Syncing the directory makes the renames themselves durable, as the earlier sync covered only
  // the contents of the files.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (!failed.isEmpty())
    throw VCardFolderError(QStringLiteral("The cards %1 cannot be written.").arg(failed.join(QStringLiteral(", "))));
}

}  // namespace kivo

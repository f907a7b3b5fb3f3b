// The folder of vCard files behind the contact exchange.
#include "common/VCardFolder.h"

#include "common/KivoINIFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace kivo {

namespace VCardFolderFiles {

// Keeps contacts as vCard files in one folder. Open checks or creates the folder, Items reads
// every card in it, and Save writes one item back to its file. An item ties a card to its file
// name and its position there, as one file may hold several cards. Entry IDs are not stored but
// derived from the UID or the file name on each read, so readFile and Save must derive them alike.
// Unreadable files are noted in m_problems, while failures of Open and Save throw
// VCardFolderError.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// A SHA-1 digest in hex has 40 characters and a UUID without braces 36, so both fit this limit.
constexpr int kMaxIdLength = 50;

QString digest(const QString &text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Such a name can serve as a file name as it is: no slash, no leading dot, not empty. Save uses
// the digest of any other key.
bool isPlainName(const QString &name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
  return name.size() <= kMaxIdLength && plain.match(name).hasMatch();
}

}  // namespace VCardFolderFiles

using namespace VCardFolderFiles;

QString AddressBookFolder() {
  const QString set = kivoIni().readString(QStringLiteral("AddressBook"), QStringLiteral("Folder")).trimmed();
  return set.isEmpty() ? DataRootFolder() + QStringLiteral("AddressBook/") : AsFolder(set);
}

// An ID of 50 characters stays as it is; one of 51 becomes its 40-character digest, the same on
// every read.
QString VCardEntryID(const QString &uidOrBaseName) {
  return uidOrBaseName.size() > kMaxIdLength ? digest(uidOrBaseName) : uidOrBaseName;
}

TVCardFolder TVCardFolder::Open(const QString &folder) {
  if (folder.trimmed().isEmpty() || folder == QLatin1String("/"))
    throw VCardFolderError(QStringLiteral("No address book folder is set."));
  QDir dir(folder);
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
    throw VCardFolderError(QStringLiteral("The address book folder %1 cannot be created.").arg(dir.absolutePath()));
  if (!QFileInfo(dir.absolutePath()).isReadable())
    throw VCardFolderError(QStringLiteral("The address book folder %1 cannot be read.").arg(dir.absolutePath()));
  // The closing slash matters: the other methods append file names directly to m_folder.
  return TVCardFolder(dir.absolutePath() + QLatin1Char('/'));
}

QList<TVCardItem> TVCardFolder::readFile(const QString &name) {
  const QFileInfo info(m_folder + name);
  // Tested before isFile, which follows links and would accept one that points to a regular file.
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
  // Cuts the four characters of ".vcf", which the name filters in Items guarantee.
  const QString base = name.left(name.size() - 4);
  for (int i = 0; i < cards.size(); ++i) {
    const QString uid = cards[i].Uid();
    // Without a UID, the file names the card; a second card of such a file gets its position too.
    QString id = uid.isEmpty() ? (i == 0 ? base : QStringLiteral("%1#%2").arg(base).arg(i)) : uid;
    // Three cards without a UID in team.vcf get the IDs "team", "team#1" and "team#2".
    items << TVCardItem{VCardEntryID(id), name, i, cards[i]};
  }
  return items;
}

QList<TVCardItem> TVCardFolder::Items() {
  m_problems.clear();
  QList<TVCardItem> items;
  // QDir::System also lists broken links, so that readFile can report them.
  const QStringList names = QDir(m_folder).entryList({QStringLiteral("*.vcf"), QStringLiteral("*.VCF")},
                                                     QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  for (const QString &name : names)
    items += readFile(name);
  return items;
}

// Reads the whole folder anew, which also replaces the problem list. If two cards share an ID, the
// first in file name order is returned.
std::optional<TVCardItem> TVCardFolder::ItemFromID(const QString &entryId) {
  if (entryId.isEmpty())
    return std::nullopt;
  for (TVCardItem &item : Items())
    if (item.EntryID == entryId)
      return item;
  return std::nullopt;
}

// Nothing is written yet: the empty file name is what tells Save to choose one.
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

QString TVCardFolder::Save(TVCardItem &item) {
  QList<VCard> cards;
  if (item.fileName.isEmpty()) {
    const QString uid = item.card.Uid();
    const QString key = uid.isEmpty() ? item.EntryID : uid;
    // If abc.vcf is taken, abc-2.vcf is tried, then abc-3.vcf. Links are asked for separately
    // because exists() follows them and reports a broken one as absent.
    QString base = isPlainName(key) ? key : digest(key);
    // Never over another card's file.
    for (int n = 2; QFileInfo::exists(m_folder + base + QStringLiteral(".vcf")) ||
                    QFileInfo(m_folder + base + QStringLiteral(".vcf")).isSymLink();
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
  // QSaveFile writes to a temporary file and replaces the card file only on commit, so a failed
  // write leaves the old file whole.
  QSaveFile out(m_folder + item.fileName);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw VCardFolderError(QStringLiteral("The card %1 cannot be written: %2").arg(item.fileName, out.errorString()));
  const QString uid = item.card.Uid();
  const QString base = item.fileName.left(item.fileName.size() - 4);
  // The ID is worked out again because the card's UID may have changed since it was read; callers
  // should go on with the returned one.
  item.EntryID = VCardEntryID(!uid.isEmpty()    ? uid
                              : item.index == 0 ? base
                                                : QStringLiteral("%1#%2").arg(base).arg(item.index));
  return item.EntryID;
}

}  // namespace kivo

// The address book's folder of vCard files: saving and finding cards by EntryID, one file per
// card however often it is saved, and hostile folders that must never make it read or write
// outside the folder.
#include "addressbook/VCardFolder.h"

#include "RowPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using kivo::TVCardFolder;
using kivo::TVCardItem;
using kivo::VCard;

namespace VCardFolderTest {

// ASSERT_TRUE leaves only this function, so after a failed open the calling test is marked failed
// but goes on. An existing file is replaced.
void write(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
  f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of the helper.
QByteArray read(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty uid leaves the UID line out altogether, which is how the tests make cards without an
// identity. The values go in unescaped, and fn serves as both the full name and the last name.
QByteArray card(const QByteArray &uid, const QByteArray &fn) {
  QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  if (!uid.isEmpty())
    out += "UID:" + uid + "\r\n";
  return out + "FN:" + fn + "\r\nN:" + fn + ";;;;\r\nEND:VCARD\r\n";
}

// Each test gets its own temporary root. The "book" folder is left unmade, so that Open() or the
// test has to create it, while "outside" stands beside it with one file that must survive.
class VCardFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without a
    // usable root.
    ASSERT_TRUE(root.isValid());
    folder = root.filePath("book");
    outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    write(outside + "/secret.vcf", card("secret", "Secret"));
  }
  // System is included so that broken links are listed too. Hidden files are not, so a card saved
  // under a name with a leading dot would be missing from the count.
  QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name); }
  void expectOutsideUntouched() const {
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"secret.vcf"});
    EXPECT_EQ(read(outside + "/secret.vcf"), card("secret", "Secret"));
    // Catches files written beside the book: an unchecked uid of "../x" would land here as a third
    // entry. A test that puts its own file in the root cannot use this check.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"book", "outside"}));
  }
  QTemporaryDir root;
  QString folder, outside;
};

// A missing folder is created, but a path that is a plain file, or an empty path, throws instead
// of giving an empty book.
TEST_F(VCardFolder, OpenMakesTheFolderAndRefusesAFile) {
  TVCardFolder book = TVCardFolder::Open(folder);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(book.Items().isEmpty());
  write(root.filePath("plain"), "x");
  EXPECT_THROW(TVCardFolder::Open(root.filePath("plain")), kivo::VCardFolderError);
  EXPECT_THROW(TVCardFolder::Open(QString()), kivo::VCardFolderError);
}

// The id returned by Save() is the card's UID and also the file's base name. An item fetched again
// by id and changed must go back to that same file.
TEST_F(VCardFolder, SavingTwiceKeepsOneFileFoundByItsEntryID) {
  TVCardFolder book = TVCardFolder::Open(folder);
  TVCardItem item = book.NewItem();
  item.card.setName(QStringLiteral("Doe"), QStringLiteral("John"));
  const QString id = book.Save(item);
  EXPECT_EQ(id, item.card.Uid());
  EXPECT_EQ(files(), QStringList{id + ".vcf"});

  std::optional<TVCardItem> found = book.ItemFromID(id);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->card.LastName(), "Doe");
  found->card.setEmail(QStringLiteral("john@example.nz"));
  EXPECT_EQ(book.Save(*found), id);
  EXPECT_EQ(files(), QStringList{id + ".vcf"});
  EXPECT_EQ(book.ItemFromID(id)->card.Email(), "john@example.nz");
  EXPECT_FALSE(book.ItemFromID(QStringLiteral("nobody")).has_value());
}

// The id comes from the card's UID, not from its file name, so it still leads to Alpha after the
// rename. The removed card gives no item, rather than whichever card now stands in its place.
TEST_F(VCardFolder, ACardRemovedOrReorderedIsFoundByIdNotPlace) {
  TVCardFolder book = TVCardFolder::Open(folder);
  write(folder + "/a.vcf", card("uid-a", "Alpha"));
  write(folder + "/b.vcf", card("uid-b", "Beta"));
  const QList<TVCardItem> listed = book.Items();
  ASSERT_EQ(listed.size(), 2);
  // Between listing and import: a renamed so that it now sorts last, b removed.
  ASSERT_TRUE(QFile::rename(folder + "/a.vcf", folder + "/z.vcf"));
  ASSERT_TRUE(QFile::remove(folder + "/b.vcf"));
  EXPECT_EQ(book.ItemFromID(listed[0].EntryID)->card.FullName(), "Alpha");
  EXPECT_FALSE(book.ItemFromID(listed[1].EntryID).has_value());
}

// Id and file name follow different rules. "../x" keeps its own text as id, yet its file is named
// by digest; the uid of 80 letters is over the limit of 50, so its id is a digest as well. Save()
// fills in item.fileName, which is why it can be checked afterwards.
TEST_F(VCardFolder, NewCardsWithHostileOrLongUidsAreNamedByDigestInside) {
  TVCardFolder book = TVCardFolder::Open(folder);
  for (const QString &uid : {QStringLiteral("../x"), QStringLiteral("/etc/passwd"), QStringLiteral(".hidden"),
                             QString(80, QLatin1Char('u'))}) {
    TVCardItem item;
    item.card.setUid(uid);
    item.card.setFullName(QStringLiteral("Hostile"));
    const QString id = book.Save(item);
    EXPECT_EQ(id, uid.size() > 50 ? kivo::VCardEntryID(uid) : uid);
    EXPECT_FALSE(item.fileName.contains('/'));
    EXPECT_EQ(item.fileName.size(), 44) << qPrintable(item.fileName);  // 40 hex digits and ".vcf"
    EXPECT_TRUE(book.ItemFromID(id).has_value()) << qPrintable(uid);
  }
  EXPECT_EQ(kivo::VCardEntryID(QString(80, QLatin1Char('u'))).size(), 40);
  // files() leaves out hidden names, so a count of four also shows that ".hidden" did not become a
  // dot file.
  EXPECT_EQ(files().size(), 4);
  expectOutsideUntouched();
}

// ---- Hostile folders: every item read and saved back, nothing outside touched

struct HostileCase {
  // Used as the suffix of the test's name, so it must be unique and hold just letters, digits and
  // underscores.
  const char *name;
  // Fills the folder before it is opened. The outside path is there for cases that point out of
  // the folder.
  std::function<void(const QString &folder, const QString &outside)> arrange;
  // Cards expected both on the first reading and after each has been saved.
  int items;
  const char *problem;  // part of the one problem expected; "" for none
};

// Takes WithParamInterface rather than TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class VCardHostileFolder : public VCardFolder, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(VCardHostileFolder, ReadsWhatItCanAndWritesNothingOutside) {
  // The folder must exist before arrange() writes into it, as Open() comes later.
  ASSERT_TRUE(QDir().mkpath(folder));
  GetParam().arrange(folder, outside);
  TVCardFolder book = TVCardFolder::Open(folder);
  QList<TVCardItem> items = book.Items();
  EXPECT_EQ(items.size(), GetParam().items);
  if (GetParam().problem[0] == 0) {
    EXPECT_TRUE(book.Problems().isEmpty()) << qPrintable(book.Problems().join("; "));
  } else {
    ASSERT_EQ(book.Problems().size(), 1);
    EXPECT_TRUE(book.Problems()[0].contains(QLatin1String(GetParam().problem))) << qPrintable(book.Problems()[0]);
  }
  // Each card is changed, saved and found again by the id that Save() returns. A save that went
  // through a link or a uid with a path in it would show in the check of the outside folder.
  for (TVCardItem &item : items) {
    item.card.setEmail(QStringLiteral("saved@example.nz"));
    const QString id = book.Save(item);
    EXPECT_EQ(book.ItemFromID(id)->card.Email(), "saved@example.nz") << qPrintable(id);
  }
  // An unchanged count shows that saving neither left a second copy of a card nor lost one.
  EXPECT_EQ(book.Items().size(), GetParam().items);
  expectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VCardHostileFolder,
    ::testing::Values(
        HostileCase{"HugeFile",
                    [](const QString &f, const QString &) {
                      // The file starts with a whole valid card, yet it is refused as a whole for
                      // its size, and just the small file beside it counts.
                      write(f + "/huge.vcf", card("big", "Big") + QByteArray(5 * 1024 * 1024, 'x'));
                      write(f + "/ok.vcf", card("ok", "Ok"));
                    },
                    1, "huge.vcf: too large"},
        HostileCase{"HugeLine",
                    [](const QString &f, const QString &) {
                      // One line of 3 MiB is read without a problem, so the size limit lies above
                      // this file and below the 5 MiB one.
                      write(f + "/long.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:long\r\nNOTE:" +
                                                 QByteArray(3 * 1024 * 1024, 'n') + "\r\nEND:VCARD\r\n");
                    },
                    1, ""},
        HostileCase{"BadUtf8",
                    [](const QString &f, const QString &) { write(f + "/bad.vcf", card("bad", "M\xfc\xfcller\xff")); },
                    1, ""},
        HostileCase{"Binary",
                    [](const QString &f, const QString &) {
                      QByteArray b;
                      // 131 is odd, so the low byte runs through all 256 values before repeating
                      // (0, 131, 6, 137 and so on), eight rounds in 2048 bytes, with NUL, CR and
                      // LF among them.
                      for (int i = 0; i < 2048; ++i)
                        b.append(char((i * 131) & 0xff));
                      write(f + "/binary.vcf", b);
                    },
                    0, "binary.vcf: holds no card"},
        HostileCase{"UidDotDot", [](const QString &f, const QString &) { write(f + "/a.vcf", card("../x", "Dots")); },
                    1, ""},
        HostileCase{"LongUid",
                    [](const QString &f, const QString &) { write(f + "/l.vcf", card(QByteArray(300, 'L'), "Long")); },
                    1, ""},
        HostileCase{"SymlinkOut",
                    [](const QString &f, const QString &out) {
                      // The first argument is the target and the second the link. Reading through
                      // it would list the outside card, and saving would overwrite it.
                      QFile::link(out + "/secret.vcf", f + "/link.vcf");
                      write(f + "/ok.vcf", card("ok", "Ok"));
                    },
                    1, "link.vcf: a link"},
        HostileCase{"SeveralCardsPerFile",
                    [](const QString &f, const QString &) {
                      // The middle card has no UID, so it needs an id made from its place in the
                      // file.
                      write(f + "/many.vcf", card("one", "One") + card("", "Two") + card("three", "Three"));
                    },
                    3, ""},
        HostileCase{"NoUid", [](const QString &f, const QString &) { write(f + "/plain.vcf", card("", "Plain")); }, 1,
                    ""}),
    [](const auto &row) { return std::string(row.param.name); });

// Saving one card has to rewrite the whole file, with its neighbours and their order kept, and
// without moving the card to a file of its own.
TEST_F(VCardFolder, SavingOneCardOfASharedFileKeepsTheOthers) {
  ASSERT_TRUE(QDir().mkpath(folder));
  write(folder + "/many.vcf", card("one", "One") + card("", "Two") + card("three", "Three"));
  TVCardFolder book = TVCardFolder::Open(folder);
  QList<TVCardItem> items = book.Items();
  ASSERT_EQ(items.size(), 3);
  // A card without a UID is known by its file's base name and its place counted from zero: the
  // second card of many.vcf is "many#1".
  EXPECT_EQ(items[1].EntryID, "many#1");
  items[1].card.setFullName(QStringLiteral("Second"));
  EXPECT_EQ(book.Save(items[1]), "many#1");
  const QList<TVCardItem> after = book.Items();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[0].card.FullName(), "One");
  EXPECT_EQ(after[1].card.FullName(), "Second");
  EXPECT_EQ(after[2].card.FullName(), "Three");
  EXPECT_EQ(files(), QStringList{"many.vcf"});
}

}  // namespace VCardFolderTest

// The ".wpf" contract form file: every property read back as written, the checked-in golden file,
// the old binary files refused, damaged, foreign, newer and oversized files refused with a message
// while the open form stays, and a save that is stopped halfway keeping the old file.
#include "ContractTemplates.h"
#include "TestEnv.h"

#include "contractform/ContractFormFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// Sends contract forms through the writer and the reader and compares the results as whole forms.
// Tests of refused files take good bytes from WriteContractFormBytes, change a few of them and
// pass them to ReadContractForm; tests that need a path use SaveContractForm and LoadContractForm.
// A refused file must give an error with a message and leave the caller's form as it was, so the
// form passed in is checked afterwards. The byte replacements depend on how the writer spells its
// tags and attributes, so a change to its output means going through them again.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  // A file that cannot be opened looks the same as an empty one here, so callers first make sure
  // that the file exists or that the bytes are not empty.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  // WriteOnly empties an existing file, so a second write to the same path leaves nothing of the
  // first behind.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. If the reader
// refuses the bytes, the form returned is still the empty one, and the caller's comparison fails
// as well.
TWPForm readBack(const TWPForm &form) {
  TWPForm read;
  const ContractFileResult r = ReadContractForm(WriteContractFormBytes(form), QStringLiteral("x.wpf"), read);
  EXPECT_TRUE(r) << r.message.toStdString();
  return read;
}

// A 2 x 1 PNG, written once by hand so the golden file never depends on the PNG encoder.
QByteArray tinyPng() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR42mM4IQcEJwAHIwIJOwaaKQAAAABJRU5ErkJggg==");
}

TEST(ContractFormFile, TheAgreementReadsBackWhole) {
  const TWPForm form = agreementTemplate();
  const TWPForm read = readBack(form);
  EXPECT_TRUE(read == form);
  // These checks do not go through the form's own comparison, so they would notice a loss that it
  // overlooks.
  EXPECT_EQ(read.pages.size(), 3);
  EXPECT_EQ(read.pages[1].objects.size(), form.pages[1].objects.size());
  EXPECT_EQ(read.pages[0].background, form.pages[0].background);
}

TEST(ContractFormFile, EveryPropertyIsWrittenAndReadBack) {
  const TWPForm base = agreementTemplate();
  using Change = std::function<void(TWPForm &)>;
  // The return type has to be spelled out: a plain lambda would return a copy of the object, and
  // the changes below would be lost.
  const auto obj = [](TWPForm &f) -> TWPFObject & { return f.pages[1].objects[0]; };
  // Each entry changes one thing in a copy of the template. The values are picky on purpose of the
  // check: one third has no finite decimal form, and XML readers turn a bare CR LF into LF unless
  // it is written as a character reference.
  const std::vector<std::pair<const char *, Change>> changes = {
      {"options", [](TWPForm &f) { f.options = QStringLiteral("SettingsFile=Tender\r\nA=b & <c>"); }},
      {"page caption", [](TWPForm &f) { f.pages[0].caption = QStringLiteral("Seite \"1\" <&>"); }},
      {"page size", [](TWPForm &f) { f.pages[2].size = QSizeF(215.9, 355.6); }},
      {"background", [](TWPForm &f) { f.pages[1].background = tinyPng(); }},
      {"no background", [](TWPForm &f) { f.pages[1].background.clear(); }},
      {"data name", [&](TWPForm &f) { obj(f).dataName = QStringLiteral("Vendor Name \u00e9"); }},
      {"kind", [&](TWPForm &f) { obj(f).kind = TWPFObjectKind::Frame; }},
      {"x", [&](TWPForm &f) { obj(f).rect.moveLeft(1.0 / 3.0); }},
      {"y", [&](TWPForm &f) { obj(f).rect.moveTop(-0.1); }},
      {"width", [&](TWPForm &f) { obj(f).rect.setWidth(12.345678901234); }},
      {"height", [&](TWPForm &f) { obj(f).rect.setHeight(0); }},
      {"font family", [&](TWPForm &f) { obj(f).font.family = QStringLiteral("DejaVu Serif"); }},
      {"font size", [&](TWPForm &f) { obj(f).font.pointSize = 8.5; }},
      {"bold", [&](TWPForm &f) { obj(f).font.bold = true; }},
      {"italic", [&](TWPForm &f) { obj(f).font.italic = true; }},
      {"underline", [&](TWPForm &f) { obj(f).font.underline = true; }},
      {"horizontal alignment", [&](TWPForm &f) { obj(f).hAlign = 2; }},
      {"vertical alignment", [&](TWPForm &f) { obj(f).vAlign = 1; }},
      {"word wrap", [&](TWPForm &f) { obj(f).wordWrap = false; }},
      {"input", [&](TWPForm &f) { obj(f).input = false; }},
      {"group", [&](TWPForm &f) { obj(f).group = QStringLiteral("Tenure"); }},
      {"checked", [&](TWPForm &f) { obj(f).checked = true; }},
      {"text with line breaks", [&](TWPForm &f) { obj(f).text = QStringLiteral(" a\r\nb\n\tc  m\u00b2 "); }},
      {"formatted text", [&](TWPForm &f) { obj(f).formattedText = QStringLiteral("{\\rtf1 \\b x\\b0\\par}"); }},
      {"line width", [&](TWPForm &f) { obj(f).lineWidth = 1.25; }},
      {"borders", [&](TWPForm &f) { obj(f).borders = BorderLeft | BorderBottom; }},
      {"all borders", [&](TWPForm &f) { obj(f).borders = BorderAll; }},
      {"border width", [&](TWPForm &f) { obj(f).borderWidth = 0.75; }},
      {"border colour", [&](TWPForm &f) { obj(f).borderColor = QColor(0, 0, 128); }},
      {"object order", [](TWPForm &f) { std::swap(f.pages[1].objects[0], f.pages[1].objects[1]); }},
      {"page order", [](TWPForm &f) { std::swap(f.pages[0], f.pages[2]); }},
  };
  for (const auto &[what, change] : changes) {
    SCOPED_TRACE(what);
    TWPForm changed = base;
    change(changed);
    // Also fails if the form's comparison leaves the property out; the round trip below would then
    // prove nothing about it.
    EXPECT_FALSE(changed == base) << "the change did nothing";
    EXPECT_TRUE(readBack(changed) == changed);
  }
}

TEST(ContractFormFile, MatchesTheGoldenFile) {
  TWPForm form;
  form.options = QStringLiteral("SettingsFile=Default");
  TWPFPage page;
  page.caption = QStringLiteral("Details");
  page.background = tinyPng();
  TWPFObject name = textAt(QStringLiteral("VendorName"), 30, 52.5, 80, 6);
  name.text = QStringLiteral("J & M Smith");
  TWPFObject mark = markAt(QStringLiteral("Tenure.FH"), 160, 150, QStringLiteral("Tenure"));
  mark.checked = true;
  page.objects << name << mark;
  form.pages << page;
  const QByteArray bytes = WriteContractFormBytes(form);
  const QString golden = testDataDir() + QStringLiteral("/golden/details.wpf");
  // The golden file is written only if it is missing and the variable is set. An existing one is
  // never overwritten, so a wanted change of format means deleting it first.
  if (!QFile::exists(golden) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN")) {
    QDir().mkpath(testDataDir() + QStringLiteral("/golden"));
    writeBytes(golden, bytes);
  }
  ASSERT_TRUE(QFile::exists(golden)) << "missing " << golden.toStdString() << " (KIVO_UPDATE_GOLDEN=1 writes it)";
  // Compared as text, so that a difference shows up readably in the test's output.
  EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8(fileBytes(golden)));
  TWPForm read;
  // The comparison above ties the writer to the stored file and this one ties the reader to it. A
  // round trip alone would not notice both changing together.
  ASSERT_TRUE(LoadContractForm(golden, read));
  EXPECT_TRUE(read == form);
}

TEST(ContractFormFile, TheOldBinaryFormsAreRefusedWithTheWayOut) {
  QTemporaryDir dir;
  // The lengths are given because the data contains zero bytes, where a plain C string would end.
  // The first literal is split after \x03 because the letters and digit that follow are hex digits
  // and would be taken into the escape.
  const QByteArray olds[] = {QByteArray("TPF0\x07TWPForm\x03"
                                        "FD1\x00\x01\x02",
                                        18),
                             QByteArray("\x01\x00\x00\x00WPForm 2.1\x00\x00\xff\xfe", 18)};
  for (const QByteArray &old : olds) {
    const QString path = dir.filePath(QStringLiteral("Agreement.wpf"));
    writeBytes(path, old);
    // Starts from a filled form, not an empty one, so that a reader clearing it before refusing
    // the file would be noticed.
    TWPForm form = agreementTemplate();
    const ContractFileResult r = LoadContractForm(path, form);
    EXPECT_EQ(r.error, ContractFileError::OldBinary);
    EXPECT_TRUE(r.message.contains(QLatin1String("Agreement.wpf")));
    EXPECT_TRUE(r.message.contains(QLatin1String("laid out again over a scan")));
    EXPECT_TRUE(form == agreementTemplate()) << "the open form stays";
  }
}

TEST(ContractFormFile, DamagedForeignNewerAndOversizedFilesGiveAClearMessage) {
  const QByteArray good = WriteContractFormBytes(agreementTemplate());
  struct Case {
    const char *what;
    QByteArray bytes;
    ContractFileError error;
    // A piece of the message, so the wording around it may change.
    const char *says;
  };
  QByteArray newer = good;
  // If the text to replace is not found, the bytes stay good and the case fails on its expected
  // error, so a replacement that no longer fits is noticed.
  newer.replace("version=\"1\"", "version=\"7\"");
  QByteArray badNumber = good;
  // The new value ends in the letter O instead of a zero.
  badNumber.replace("x=\"30\"", "x=\"3O\"");
  QByteArray badKind = good;
  badKind.replace("kind=\"check\"", "kind=\"gizmo\"");
  QByteArray badScan = good;
  // Five characters outside the base64 alphabet take the place of five valid ones, so the XML
  // stays well formed and only the scan is wrong.
  badScan.replace("<background>iVBOR", "<background>!!!!!");
  QByteArray badBorders = good, twiceBorders = good, badColour = good;
  // Adds a borders attribute in front of linewidth. This works only while the template's objects
  // have none written, since the same attribute twice is an XML error with a different message.
  badBorders.replace("linewidth=", "borders=\"lx\" linewidth=");
  twiceBorders.replace("linewidth=", "borders=\"tt\" linewidth=");
  badColour.replace("linewidth=", "bordercolor=\"navy\" linewidth=");
  // Input that never was a contract form counts as Foreign, while bytes that begin as one and then
  // break count as Damaged. The cut before "<options" leaves a root element that is opened and
  // never closed.
  const std::vector<Case> cases = {
      {"empty", QByteArray(), ContractFileError::Foreign, "is empty"},
      {"plain text", QByteArray("VendorName=Vendor.FullName\r\n"), ContractFileError::Foreign, "not a contract form"},
      {"another XML", QByteArray("<?xml version=\"1.0\"?><html><body/></html>"), ContractFileError::Foreign,
       "not a contract form"},
      {"truncated", good.left(good.size() / 2), ContractFileError::Damaged, "is damaged (line"},
      {"cut after the root", good.left(good.indexOf("<options")), ContractFileError::Damaged, "is damaged"},
      {"newer", newer, ContractFileError::Newer, "newer version"},
      {"bad number", badNumber, ContractFileError::Damaged, "x \"3O\" is not a number"},
      {"unknown kind", badKind, ContractFileError::Damaged, "unknown kind \"gizmo\""},
      {"scan not base64", badScan, ContractFileError::Damaged, "not valid base64"},
      {"trailing element", good + "<page/>", ContractFileError::Damaged, "is damaged"},
      {"unknown border side", badBorders, ContractFileError::Damaged, "borders \"lx\" is not a set of the sides"},
      {"a border side twice", twiceBorders, ContractFileError::Damaged, "borders \"tt\""},
      {"border colour by name", badColour, ContractFileError::Damaged, "bordercolor \"navy\" is not a colour"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TWPForm form = agreementTemplate();
    const ContractFileResult r = ReadContractForm(c.bytes, QStringLiteral("Tender.wpf"), form);
    EXPECT_EQ(r.error, c.error) << r.message.toStdString();
    // The reader gets only bytes, so the name passed beside them is what the message can show the
    // user.
    EXPECT_TRUE(r.message.startsWith(QLatin1String("Tender.wpf"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QLatin1String(c.says))) << r.message.toStdString();
    EXPECT_TRUE(form == agreementTemplate()) << "the open form stays";
  }
}

TEST(ContractFormFile, ScansReadAsTheMarkupSaysWhateverSurroundsThem) {
  TWPForm form;
  TWPFPage page;
  page.background = tinyPng();
  form.pages << page << page;
  // The two pages get different scans, so scans given to the wrong page would show in the
  // comparison.
  form.pages[1].background = standInScan(30, 40);
  const QByteArray good = WriteContractFormBytes(form);
  const QByteArray base64 = tinyPng().toBase64();
  const auto bytes = [](const QByteArray &a, const QByteArray &b, const QByteArray &c = {}) {
    QByteArray out = a;
    out.append(b).append(c);
    return out;
  };
  struct Case {
    const char *what;
    QByteArray bytes;
    bool ok;
  };
  QByteArray commented = good;
  // A reader that looked for scans by searching the raw bytes would take the one in the comment
  // for real and shift those that follow.
  commented.replace("<page", "<!-- <background>AAAA</background> --><page");
  QByteArray wrapped = good;
  // Breaks the base64 after 20 characters with a line end and two blanks, which must not count as
  // part of the data.
  wrapped.replace(base64, bytes(base64.left(20), "\r\n  ", base64.mid(20)));
  QByteArray spaced = good;
  spaced.replace(bytes("<background>", base64), bytes("<background >", base64));
  QByteArray forged = good;
  // A scan attribute in the file is refused, both on an empty element as here and, in the next
  // case, beside the real base64.
  forged.replace(bytes("<background>", base64, "</background>"), QByteArray("<background scan=\"7\"/>"));
  QByteArray twice = good;
  twice.replace(bytes("<background>", base64, "</background>"),
                bytes("<background scan=\"1\">", base64, "</background>"));
  const std::vector<Case> cases = {{"a scan tag in a comment", commented, true},
                                   {"line breaks in the base64", wrapped, true},
                                   {"a blank in the tag", spaced, true},
                                   {"a scan number of its own", forged, false},
                                   {"a scan given twice", twice, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TWPForm read;
    const ContractFileResult r = ReadContractForm(c.bytes, QStringLiteral("s.wpf"), read);
    EXPECT_EQ(bool(r), c.ok) << r.message.toStdString();
    if (c.ok)
      EXPECT_TRUE(read == form);
    else
      EXPECT_EQ(r.error, ContractFileError::Damaged);
  }
}

TEST(ContractFormFile, LimitsHoldFilesFromElsewhere) {
  const QByteArray good = WriteContractFormBytes(agreementTemplate());
  TWPForm form;
  ContractFileLimits limits;
  // One byte less than the file has, so the size check is met right at its edge.
  limits.maxFileBytes = good.size() - 1;
  EXPECT_EQ(ReadContractForm(good, QStringLiteral("big.wpf"), form, limits).error, ContractFileError::TooLarge);
  // Back to the defaults before each check, so that a single limit is responsible for each
  // refusal.
  limits = {};
  // The template has three pages, one more than allowed here.
  limits.maxPages = 2;
  EXPECT_EQ(ReadContractForm(good, QStringLiteral("p.wpf"), form, limits).error, ContractFileError::OverLimit);
  limits = {};
  limits.maxObjectsPerPage = 5;
  const ContractFileResult objects = ReadContractForm(good, QStringLiteral("o.wpf"), form, limits);
  EXPECT_EQ(objects.error, ContractFileError::OverLimit);
  EXPECT_TRUE(objects.message.contains(QLatin1String("more than 5 objects"))) << objects.message.toStdString();
  limits = {};
  limits.maxTextChars = 10;
  EXPECT_EQ(ReadContractForm(good, QStringLiteral("t.wpf"), form, limits).error, ContractFileError::OverLimit);
  limits = {};
  limits.maxBackgroundSide = 100;
  // The scan in the template measures 210 x 297 pixels, so both sides are over 100.
  const ContractFileResult scan = ReadContractForm(good, QStringLiteral("s.wpf"), form, limits);
  EXPECT_EQ(scan.error, ContractFileError::OverLimit);
  EXPECT_TRUE(scan.message.contains(QLatin1String("210 x 297 pixels"))) << scan.message.toStdString();
  // The same form went through all the refused reads above, and none of them left a page in it.
  EXPECT_TRUE(form.pages.isEmpty());
  // An object placed far outside its page is damage, not a form.
  TWPForm far = agreementTemplate();
  // The writer takes such a position without complaint; it is the reader that refuses it. The
  // slightly negative position in the property test above is still read.
  far.pages[0].objects[0].rect.moveLeft(1e9);
  EXPECT_EQ(ReadContractForm(WriteContractFormBytes(far), QStringLiteral("f.wpf"), form).error,
            ContractFileError::Damaged);
  // The file on disk is measured before it is read.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.wpf"));
  writeBytes(path, good);
  limits = {};
  limits.maxFileBytes = 1000;
  EXPECT_EQ(LoadContractForm(path, form, limits).error, ContractFileError::TooLarge);
  EXPECT_EQ(LoadContractForm(dir.filePath(QStringLiteral("none.wpf")), form).error, ContractFileError::CannotOpen);
}

TEST(ContractFormFile, RandomAndCutFilesNeverPassForForms) {
  const QByteArray good = WriteContractFormBytes(agreementTemplate());
  // The fixed seed gives the same files on each run, so a failure can be repeated.
  QRandomGenerator random(39);
  for (int n = 0; n < 200; ++n) {
    QByteArray bytes;
    // Odd rounds cut the file short, possibly to nothing but never at its full length, since the
    // upper bound is left out. Even rounds overwrite up to eight bytes at random places.
    if (n % 2) {
      bytes = good.left(random.bounded(good.size()));
    } else {
      bytes = good;
      for (int k = 0; k < 8; ++k)
        bytes[random.bounded(bytes.size())] = char(random.bounded(256));
    }
    TWPForm form;
    const ContractFileResult r = ReadContractForm(bytes, QStringLiteral("r.wpf"), form);
    // A changed byte can fall where it does no harm, in a caption for instance, and the file may
    // then be read rightly. So only refusals are checked here: they need a message and must leave
    // the form empty.
    if (!r) {
      EXPECT_FALSE(r.message.isEmpty());
      EXPECT_TRUE(form.pages.isEmpty());
    }
  }
  for (int n = 0; n < 50; ++n) {
    // The length runs from 1 to 4999, and the loop below sets each byte before the reader sees it.
    QByteArray noise(random.bounded(1, 5000), Qt::Uninitialized);
    for (char &c : noise)
      c = char(random.bounded(256));
    TWPForm form;
    EXPECT_FALSE(ReadContractForm(noise, QStringLiteral("n.wpf"), form));
  }
}

TEST(ContractFormFile, AStoppedSaveKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Contract.wpf"));
  TWPForm old = agreementTemplate();
  ASSERT_TRUE(SaveContractForm(old, path));
  const QByteArray before = fileBytes(path);
  ASSERT_FALSE(before.isEmpty());

  // A form large enough to be written in several pieces, stopped after the first.
  TWPForm changed = agreementTemplate();
  // Only the size matters: two megabytes of "x" are no picture, but the save is stopped and this
  // form is never read back.
  changed.pages[0].background = QByteArray(2 * 1024 * 1024, 'x');
  int calls = 0;
  // Returning false stops the save. Written is still below total at this point, so the stop comes
  // before the last piece.
  const ContractFileResult r = SaveContractForm(changed, path, [&calls](qint64 written, qint64 total) {
    ++calls;
    EXPECT_LT(written, total);
    return false;
  });
  EXPECT_EQ(r.error, ContractFileError::Cancelled);
  // After the refusal the callback must not be asked again.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Contract.wpf")}) << "no leftovers";
  TWPForm read;
  ASSERT_TRUE(LoadContractForm(path, read));
  EXPECT_TRUE(read == old);

  // A folder that cannot be written to gives a message and no file.
  const ContractFileResult nowhere = SaveContractForm(old, dir.filePath(QStringLiteral("missing/Contract.wpf")));
  // The save does not create the missing folder; it reports the failure.
  EXPECT_EQ(nowhere.error, ContractFileError::WriteFailed);
  EXPECT_TRUE(nowhere.message.startsWith(QLatin1String("Could not save"))) << nowhere.message.toStdString();
}

}  // namespace

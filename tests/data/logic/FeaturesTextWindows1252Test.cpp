// A features text holding what a New Zealand office types (macrons, the euro sign, braces and
// backslashes) saved as Windows-1252 bytes and read back: by the features readers, by the rich
// text reader and by LibreOffice. Texts stored before every character was escaped read as before.
#include "common/IniFile.h"
#include "data/listings/FeaturesText.h"
#include "richtext/RichText2PlainText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kivo;

namespace featurestextwindows1252 {

const QString kHeadingFont = QStringLiteral("\\b\\fs28\\cf1");
const QString kLabelFont = QStringLiteral("\\b\\fs20\\cf0");
const QString kValueFont = QStringLiteral("\\plain\\fs20");

FeaturesPage page(const QString &heading) { return {heading, true, kHeadingFont, kLabelFont, kValueFont}; }

QList<FeaturesPageValues> officePages() {
  return {{page(QStringLiteral("Ngā whare")),
           {{FeatureKind::Short, QStringLiteral("Town"), QStringLiteral("Ōtaki"), false},
            {FeatureKind::Combo, QStringLiteral("District"), QStringLiteral("Whakatāne"), false},
            {FeatureKind::Check, QStringLiteral("Māori land"), QString(), true},
            {FeatureKind::Memo, QStringLiteral("Price"), QStringLiteral("€650 000 {neg} C:\\deeds\\"), false}}},
          {page(QStringLiteral("Outside")),
           {{FeatureKind::Short, QStringLiteral("Deck"), QStringLiteral("5 × 4 m – café"), false}}}};
}

// What a reader shows of the text above: the heading with the value font's blanks after it, then
// the items, one paragraph per group.
const QString kOfficePlainText = QStringLiteral(
    "Ngā whare  Town:Ōtaki, District:Whakatāne, Māori land, Price:€650 000 {neg} C:\\deeds\\, \n"
    "Outside  Deck:5 × 4 m – café, ");

// Every run of blanks of any width as one blank.
QString blanksFolded(const QString &text) {
  QString out;
  for (const QChar c : text) {
    const bool blank = c.category() == QChar::Separator_Space;
    if (!blank)
      out += c;
    else if (!out.endsWith(QLatin1Char(' ')))
      out += QLatin1Char(' ');
  }
  return out;
}

void expectFieldsRead(const QString &text) {
  for (const FeaturesPageValues &p : officePages()) {
    for (const FeatureValue &v : p.values) {
      const FeatureReading r = readFeatureValue(text, p.page.heading, v.name, kValueFont, kLabelFont);
      EXPECT_TRUE(r.found) << v.name.toStdString();
      if (v.kind != FeatureKind::Check) {
        EXPECT_EQ(r.value, v.text) << v.name.toStdString();
      }
    }
  }
}

TEST(FeaturesTextWindows1252, SavedAsWindows1252BytesReadsBackEqual) {
  const QString text = buildFeaturesText(officePages());
  bool ok = false;
  const QByteArray bytes = encodeWindows1252(text, &ok);
  ASSERT_TRUE(ok) << "a character did not survive Windows-1252";
  for (const char b : bytes)
    ASSERT_EQ(b & 0x80, 0) << "the text must be 7-bit ASCII: " << text.toStdString();
  const QString back = decodeWindows1252(bytes);
  EXPECT_EQ(back, text);

  expectFieldsRead(back);
  EXPECT_EQ(featuresGroupText(back, page(QStringLiteral("Ngā whare"))),
            QStringLiteral("Town:Ōtaki, District:Whakatāne, Māori land, Price:€650 000 {neg} C:\\deeds\\"));
  EXPECT_EQ(featuresGroupText(back, page(QStringLiteral("Outside"))), QStringLiteral("Deck:5 × 4 m – café"));
  EXPECT_EQ(RichTextToPlainText(back), kOfficePlainText);
}

TEST(FeaturesTextWindows1252, TextStoredWithRawCharactersReadsAsBefore) {
  // As the entry form wrote it before: headings, labels and values raw, only a value's braces and
  // backslashes escaped.
  const QString old =
      featuresTextStart() + QStringLiteral(
                                "\\b\\fs28\\cf1 Whakatāne\\plain\\fs20   \\b\\fs20\\cf0 Town\\plain\\fs20:Ōtaki, "
                                "\\b\\fs20\\cf0 \\b\\fs20\\cf0 Māori land\\plain\\fs20, \\b\\fs20\\cf0 "
                                "Notes\\plain\\fs20:Tino pai \\'7bmīharo\\'7d \\'5c café, }");
  const FeatureReading town =
      readFeatureValue(old, QStringLiteral("Whakatāne"), QStringLiteral("Town"), kValueFont, kLabelFont);
  EXPECT_TRUE(town.found);
  EXPECT_EQ(town.value, QStringLiteral("Ōtaki"));
  EXPECT_TRUE(
      readFeatureValue(old, QStringLiteral("Whakatāne"), QStringLiteral("Māori land"), kValueFont, kLabelFont).found);
  EXPECT_EQ(readFeatureValue(old, QStringLiteral("Whakatāne"), QStringLiteral("Notes"), kValueFont, kLabelFont).value,
            QStringLiteral("Tino pai {mīharo} \\ café"));
  EXPECT_EQ(featuresGroupText(old, page(QStringLiteral("Whakatāne"))),
            QStringLiteral("Town:Ōtaki, Māori land, Notes:Tino pai {mīharo} \\ café"));
  EXPECT_EQ(RichTextToPlainText(old),
            QStringLiteral("Whakatāne  Town:Ōtaki, Māori land, Notes:Tino pai {mīharo} \\ café, "));
}

// LibreOffice reads the saved bytes as the same text: the escapes are standard rich text.
TEST(FeaturesTextWindows1252, LibreOfficeReadsTheSavedTextAlike) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty())
    GTEST_SKIP() << "LibreOffice's soffice is not installed (Debian package libreoffice-writer-nogui)";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString rtfPath = dir.filePath(QStringLiteral("features.rtf"));
  {
    QFile file(rtfPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    bool ok = false;
    const QByteArray bytes = encodeWindows1252(buildFeaturesText(officePages()), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // A private profile keeps the run apart from any other LibreOffice on the machine; plain "Text"
  // would write in the locale's character set, which is ASCII where no locale is set.
  QProcess process;
  process.setProgram(soffice);
  process.setArguments({QStringLiteral("-env:UserInstallation=") +
                            QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                        QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), dir.path(), rtfPath});
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
  if (!process.waitForFinished(240000)) {
    process.kill();
    process.waitForFinished(10000);
    FAIL() << "soffice did not finish converting within four minutes";
  }
  ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();

  QFile converted(dir.filePath(QStringLiteral("features.txt")));
  ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << process.readAll().toStdString();
  QString text = QString::fromUtf8(converted.readAll());
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);  // the byte-order mark of the UTF-8 filter
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(QLatin1Char('\n')))
    text.chop(1);  // the last paragraph's end
  // LibreOffice lays out a run of blanks with narrow spaces of its own: compare words and lines.
  EXPECT_EQ(blanksFolded(text), blanksFolded(kOfficePlainText));
}

}  // namespace featurestextwindows1252

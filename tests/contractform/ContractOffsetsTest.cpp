// The printing offsets of templates: which offsets file a template's options name, found without
// regard to case, refused when it reaches out of the templates folder; read and written with a
// decimal point whatever the locale.
#include "contractform/ContractOffsets.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

TWPForm formWithOptions(const QString &options) {
  TWPForm form;
  form.options = options;
  return form;
}

// A failed ASSERT_TRUE leaves only this helper, not the test that called it. The file is flushed
// and closed when f goes out of scope, so callers can read it straight away.
void writeText(const QString &path, const QByteArray &text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(ContractOffsetsFiles, TheSettingsNameOfATemplate) {
  QTemporaryDir dir;
  writeText(dir.filePath(QStringLiteral("Auction.ini")), "[Offset]\r\nX=1.25\r\nY=-0.5\r\n");
  writeText(dir.filePath(QStringLiteral("Default.ini")), "[offset]\r\nx=2\r\ny=3\r\n");
  // Each row gives the options text, the settings name and file expected from it, the offsets read
  // and whether a warning is due. "SettingsFile=Auction.INI" gives the name "auction.ini", which
  // finds Auction.ini on disk and reads 1.25 and -0.5. A name with a path in it, or "..", falls
  // back to Default with a warning; an absent or empty name falls back silently.
  const struct {
    const char *options, *name, *file;
    double x, y;
    bool warned;
  } cases[] = {
      {"", "Default", "Default.ini", 2, 3, false},
      {"Other=1", "Default", "Default.ini", 2, 3, false},
      {"SettingsFile=", "Default", "Default.ini", 2, 3, false},
      {"Institute=5\r\nSettingsFile=Auction.INI", "auction.ini", "Auction.ini", 1.25, -0.5, false},
      {"settingsfile=AUCTION", "auction", "Auction.ini", 1.25, -0.5, false},
      {"SettingsFile=Tender.cfg", "tender.cfg", "tender.ini", 0, 0, false},  // no file yet: defaults 0
      {"SettingsFile=../x", "Default", "Default.ini", 2, 3, true},
      {"SettingsFile=/etc/passwd", "Default", "Default.ini", 2, 3, true},
      {"SettingsFile=sub\\Auction.ini", "Default", "Default.ini", 2, 3, true},
      {"SettingsFile=..", "Default", "Default.ini", 2, 3, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    QString warning;
    const QString name = ContractSettingsName(formWithOptions(QString::fromLatin1(c.options)), &warning);
    EXPECT_EQ(name, QString::fromLatin1(c.name));
    EXPECT_EQ(!warning.isEmpty(), c.warned) << warning.toStdString();
    // An existing file is matched without regard to case and returned in its own spelling.
    // Otherwise the path is built from the lower-case name with its extension replaced:
    // "tender.cfg" becomes tender.ini, which reads as 0 and 0.
    const QString file = ContractOffsetsFile(dir.path(), name);
    EXPECT_EQ(file, dir.filePath(QString::fromLatin1(c.file)));
    const ContractOffsets o = ReadContractOffsets(file);
    EXPECT_DOUBLE_EQ(o.x, c.x);
    EXPECT_DOUBLE_EQ(o.y, c.y);
  }
}

TEST(ContractOffsetsFiles, WrittenWithADecimalPointInAnyLocale) {
  QTemporaryDir dir;
  // Holds the default locale of the moment. setDefault works on the whole process, so it is put
  // back below before other tests run.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString file = dir.filePath(QStringLiteral("Default.ini"));
  QString error;
  EXPECT_TRUE(WriteContractOffsets(file, {3.5, -2.0}, &error)) << error.toStdString();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The raw bytes are checked because a round trip alone could hide a decimal comma: written the
  // German way, the line would be "x=3,5". The read that follows still runs under the German
  // locale.
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("x=3.5")) << text.constData();
  EXPECT_TRUE(text.contains("y=-2")) << text.constData();
  const ContractOffsets o = ReadContractOffsets(file);
  EXPECT_DOUBLE_EQ(o.x, 3.5);
  EXPECT_DOUBLE_EQ(o.y, -2.0);
  QLocale::setDefault(before);
  // A decimal comma from a copy in another locale still reads; text that is no number gives 0.
  writeText(file, "[offset]\r\nx=1,5\r\ny=abc\r\n");
  EXPECT_DOUBLE_EQ(ReadContractOffsets(file).x, 1.5);
  EXPECT_DOUBLE_EQ(ReadContractOffsets(file).y, 0);
}

}  // namespace

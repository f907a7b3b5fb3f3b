// Writes the fuzz target's seed corpus into the folder given: the feature files and their checked-in
// references, the blank letter, and hand-made damage (cut short, deep nesting, long \bin, big
// pictures, bad hex) for libFuzzer to mutate.
#include "richtext/RichDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool writeSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  // A short write is a failure too: write() returns the count of bytes taken, or -1 on error, and
  // either differs from the size.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral(".")))
    return 1;
  bool ok = true;
  const QDir data(QStringLiteral(KIVO_RTF_DATA));
  for (const QString &sub : {QStringLiteral("input"), QStringLiteral("golden")}) {
    const QFileInfoList files = QDir(data.filePath(sub)).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files);
    // An empty folder ends the run, since a wrong KIVO_RTF_DATA would otherwise give a corpus
    // without the feature files and still exit with 0.
    if (files.isEmpty()) {
      std::fprintf(stderr, "no seed files in %s\n", qPrintable(data.filePath(sub)));
      return 1;
    }
    for (const QFileInfo &info : files) {
      QFile f(info.filePath());
      // The sub-folder's name goes in front so that a.rtf in both folders becomes input-a.rtf and
      // golden-a.rtf, not one file written twice. &= does not short-circuit, so a failure is
      // remembered while later seeds are still written.
      ok &= f.open(QIODevice::ReadOnly) && writeSeed(dir, sub + u'-' + info.fileName(), f.readAll());
    }
  }
  ok &= writeSeed(dir, QStringLiteral("blank-letter.rtf"), kivo::BlankLetterRtf());
  ok &= writeSeed(dir, QStringLiteral("cut-short.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Dear {\\b Sir");
  ok &= writeSeed(dir, QStringLiteral("deep.rtf"), "{\\rtf1 " + QByteArray(600, '{') + "x");
  ok &= writeSeed(dir, QStringLiteral("hundred-thousand-braces.rtf"), "{\\rtf1 " + QByteArray(100000, '{'));
  // The count is the largest a signed 32-bit integer holds, so adding it to a 32-bit read position
  // would overflow.
  ok &= writeSeed(dir, QStringLiteral("huge-bin.rtf"), "{\\rtf1 {\\pict\\pngblip\\bin2147483647 x}}");
  ok &= writeSeed(dir, QStringLiteral("long-bin.rtf"), "{\\rtf1 {\\pict\\pngblip\\bin99999 ab}}");
  ok &= writeSeed(dir, QStringLiteral("big-picture.rtf"), "{\\rtf1 {\\pict\\pngblip\\picw99999999\\pich1 00}}");
  ok &= writeSeed(dir, QStringLiteral("bad-hex.rtf"), "{\\rtf1 caf\\'zz {\\pict\\jpegblip ffd8fg}}");
  // In the first row the cell ending at 100 starts a vertical merge and the one ending at 200
  // absorbs the one ending at 300. The second row continues the vertical merge, then has a single
  // cell from 100 to 300 with no edge at 200.
  ok &=
      writeSeed(dir, QStringLiteral("table-merges.rtf"),
                "{\\rtf1\\trowd\\clvmgf\\cellx100\\clmgf\\cellx200\\clmrg\\cellx300\\intbl a\\cell b\\cell c\\cell\\row"
                "\\trowd\\clvmrg\\cellx100\\cellx300\\intbl\\cell d\\cell\\row}");
  return ok ? 0 : 1;
}

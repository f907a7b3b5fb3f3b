// Writes the fuzz target's seed corpus into the folder given: audit files of the fixed and the
// long-word shapes, mail-to lists with blank lines and both line ends, and damage (a cut title,
// bytes no text has) for libFuzzer to mutate.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool writeTextSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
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
  const QByteArray audit =
      "Kivora Listing Status Audit File\r\nCreated 15/03/2024 10:30:00\r\n"
      "AB1234   S 03/03/2007\r\nAB1235   A           \r\nLONGREF12345 COND 04/04/2008\r\n"
      "X 1/2/2003\r\n\r\n";
  bool ok = true;
  ok &= writeTextSeed(dir, QStringLiteral("restatch.txt"), audit);
  ok &= writeTextSeed(dir, QStringLiteral("restatch-cut.txt"), audit.left(20));
  ok &= writeTextSeed(dir, QStringLiteral("restatch-lf.txt"), QByteArray(audit).replace("\r\n", "\n"));
  ok &= writeTextSeed(dir, QStringLiteral("default.mto"),
                      "office@agency.example\r\n\r\n  boss@agency.example  \nthird@x.example");
  ok &= writeTextSeed(dir, QStringLiteral("bom.mto"),
                      "\xEF\xBB\xBF"
                      "caf\xC3\xA9@x.example\r\n\xE9t\xE9@y.example\r\n");
  ok &= writeTextSeed(dir, QStringLiteral("binary"), QByteArray("\x00\x01\xff\r\r\n\x85\xa0", 8));
  return ok ? 0 : 1;
}

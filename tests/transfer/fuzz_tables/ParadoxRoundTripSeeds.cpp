// Writes the fuzz target's seed corpus into the folder given: table descriptions of every field
// type the target builds, with a few rows each, for libFuzzer to mutate.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool writeParadoxSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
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
  bool ok = true;
  // One field of each type (the type is the byte modulo 8; an alpha field's width in its top bits).
  for (int type = 0; type < 8; ++type) {
    QByteArray seed;
    seed += char(0);                // one field
    seed += char(type | (9 << 3));  // alpha width 10
    for (int row = 0; row < 3; ++row)
      seed += QByteArray("\x01\x05Hello\x40\x41\x42\x43\x44\x45\x46\x47", 14);
    ok &= writeParadoxSeed(dir, QStringLiteral("type%1").arg(type), seed);
  }
  // Six fields of mixed types, rows with nulls.
  QByteArray mixed;
  mixed += char(5);
  for (char t : {char(0 | (39 << 3)), char(1), char(2), char(3), char(4), char(6)})
    mixed += t;
  for (int row = 0; row < 5; ++row)
    mixed += QByteArray(
        "\x01\x20"
        "Auckland City Office, Queen St ##\x00\x01\x02\x03\x04\x05\x06\x07\x05\x01\x02\x03\x04"
        "\x05\x10\x20\x01\x30"
        "memo text",
        70);
  ok &= writeParadoxSeed(dir, QStringLiteral("mixed"), mixed);
  return ok ? 0 : 1;
}

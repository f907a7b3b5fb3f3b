// libFuzzer target: Paradox tables written and read back, under AddressSanitizer and UBSan. The
// input describes a table: a byte giving the number of fields, a byte per field giving its type
// (and an alpha field's width), then the rows, value by value, until the input ends. The table
// is written with the writer and loaded with the adapter; besides memory and undefined-behaviour
// faults it aborts when a written table cannot be read or a value comes back other than it went.
#include "transfer/ParadoxTable.h"
#include "transfer/ParadoxWriter.h"

#include "db/MemDataset.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void brokenTable(const char *what, const QString &detail = QString()) {
  std::fprintf(stderr, "The Paradox round trip broke a promise: %s\n%s\n", what, qPrintable(detail));
  std::abort();
}

class Input {
public:
  Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  template <typename T>
  T number() {
    T value{};
    unsigned char raw[sizeof(T)] = {};
    for (unsigned char &b : raw)
      b = byte();
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }
  // Text the table's code page (1252) holds as the same characters: printable ASCII and
  // U+00A0..U+00FF; no trailing blank, which a fixed-width field does not keep.
  QString text(int maxLength) {
    const int length = maxLength > 0 ? byte() % (maxLength + 1) : 0;
    QString s;
    for (int i = 0; i < length; ++i) {
      const std::uint8_t b = byte();
      s += QChar(b < 0x80 ? 0x21 + b % 0x5e : 0xa0 + (b - 0x80) % 0x60);
    }
    return s;
  }

private:
  const std::uint8_t *m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

const kivo::db::FieldType kTypes[] = {
    kivo::db::FieldType::Alpha, kivo::db::FieldType::Number,  kivo::db::FieldType::Short, kivo::db::FieldType::Long,
    kivo::db::FieldType::Date,  kivo::db::FieldType::Logical, kivo::db::FieldType::Memo,  kivo::db::FieldType::Money};

QVariant valueOf(kivo::db::FieldType type, int width, Input &in) {
  using kivo::db::FieldType;
  if (in.byte() % 5 == 0)
    return QVariant();  // null
  switch (type) {
  case FieldType::Alpha: {
    const QString s = in.text(width);
    return s.isEmpty() ? QVariant() : QVariant(s);
  }
  case FieldType::Memo: {
    const QString s = in.text(400);
    return s.isEmpty() ? QVariant() : QVariant(s);
  }
  case FieldType::Number:
  case FieldType::Money: {
    const double d = in.number<double>();
    return std::isfinite(d) ? QVariant(d) : QVariant(0.0);
  }
  case FieldType::Short: {
    const qint16 v = in.number<qint16>();
    return int(v == std::numeric_limits<qint16>::min() ? 0 : v);
  }
  case FieldType::Long: {
    const qint32 v = in.number<qint32>();
    return int(v == std::numeric_limits<qint32>::min() ? 0 : v);
  }
  case FieldType::Date: return QDate(1900, 1, 1).addDays(in.number<quint16>() % 73000);
  case FieldType::Logical: return bool(in.byte() & 1);
  default: return QVariant();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static int argc = 1;
  static char name[] = "paradox_round_trip_fuzz";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  Input in(data, size);
  const int fields = 1 + in.byte() % 6;
  kivo::db::MemDataset rows;
  QList<QPair<kivo::db::FieldType, int>> defs;
  for (int i = 0; i < fields; ++i) {
    const std::uint8_t b = in.byte();
    const kivo::db::FieldType type = kTypes[b % (sizeof kTypes / sizeof kTypes[0])];
    const int width = type == kivo::db::FieldType::Alpha ? 1 + (b >> 3) % 40 : 0;
    rows.addField(QStringLiteral("F%1").arg(i), type, width);
    defs.append({type, width});
  }
  rows.open();
  QList<QVariantList> written;
  while (!in.empty() && written.size() < 40) {
    QVariantList values;
    rows.append();
    for (int i = 0; i < fields; ++i) {
      values << valueOf(defs[i].first, defs[i].second, in);
      rows.fieldAt(i).setValue(values.last());
    }
    rows.post();
    written << values;
  }
  QTemporaryDir dir;
  QString error;
  if (!kivo::WriteParadoxTable(dir.filePath(QStringLiteral("Fuzz.db")), rows, error))
    brokenTable("a table could not be written", error);
  kivo::ParadoxTable back;
  if (!back.load(dir.filePath(QStringLiteral("Fuzz.db"))))
    brokenTable("a written table could not be read", back.error());
  if (back.fieldCount() != fields || back.recordCount() != written.size())
    brokenTable("the table came back with other fields or rows");
  int row = 0;
  for (back.first(); !back.eof(); back.next(), ++row)
    for (int i = 0; i < fields; ++i) {
      const QVariant sent = written[row][i];
      const kivo::db::Field got = back.fieldAt(i);
      const QString where = QStringLiteral("row %1 field %2: sent %3, read %4")
                                .arg(row)
                                .arg(i)
                                .arg(sent.toString(), got.value().toString());
      if (got.isNull() != sent.isNull())
        brokenTable("a null came back as a value or a value as null", where);
      if (sent.isNull())
        continue;
      if (kivo::db::isFloatType(defs[i].first)) {
        if (got.asFloat() != sent.toDouble())
          brokenTable("a number came back changed", where);
      } else if (got.value() != sent) {
        brokenTable("a value came back changed", where);
      }
    }
  return 0;
}

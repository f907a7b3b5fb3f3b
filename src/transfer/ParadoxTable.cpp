// Reading Paradox tables with pxlib (through its module), behind checks of every count and offset
// pxlib will trust.
#include "transfer/ParadoxTable.h"

#include "transfer/ParadoxApi.h"

#include "common/Useful.h"
#include "common/Windows1252.h"

#include "db/DbError.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kivo {

namespace {

// One value of a row being read: set as a field of an appended record sets it.
struct ParadoxValue {
  QVariant &value;
  const db::FieldDef &def;
  void setValue(const QVariant &v) { value = db::normalizeValue(def, v); }
};

// The Julian day of 1 January of year 1, as Paradox counts its dates and timestamps from it.
constexpr long kParadoxDayZero = 1721425;
constexpr int kBlobBlock = 4096;
// A blob pointer's ten bytes at the end of a blob field: offset, length, modification number.
constexpr int kBlobPointer = 10;

quint32 le(const QByteArray &b, int at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | quint8(b.at(at + i));
  return v;
}

// Text in a DOS or Windows code page, decoded with the C library's converters.
QString decodeCodePage(const char *data, int length, int codePage) {
  if (length <= 0)
    return QString();
  // A table that names code page 1252 is read in it, even where its bytes would pass as UTF-8
  // ("Ã©" is C3 A9); one that names none may be either.
  if (codePage == 1252)
    return decodeWindows1252(QByteArray(data, length));
  if (codePage == 0)
    return decode8BitText(QByteArray(data, length));
  const QByteArray from = "CP" + QByteArray::number(codePage);
  iconv_t cd = iconv_open("UTF-8", from.constData());
  if (cd == iconv_t(-1))
    return decode8BitText(QByteArray(data, length));
  QByteArray out(length * 4 + 4, '\0');
  char *in = const_cast<char *>(data);
  size_t inLeft = size_t(length);
  char *outp = out.data();
  size_t outLeft = size_t(out.size());
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) == size_t(-1)) {
      if (errno == EILSEQ || errno == EINVAL) {
        // A byte the code page lacks: shown as a replacement character.
        ++in;
        --inLeft;
        if (outLeft >= 3) {
          memcpy(outp, "\xEF\xBF\xBD", 3);
          outp += 3;
          outLeft -= 3;
        }
        continue;
      }
      break;
    }
  }
  iconv_close(cd);
  out.truncate(int(outp - out.data()));
  return QString::fromUtf8(out);
}

db::FieldType mapType(int pxType) {
  using db::FieldType;
  switch (pxType) {
  case pxfAlpha: return FieldType::Alpha;
  case pxfDate: return FieldType::Date;
  case pxfShort: return FieldType::Short;
  case pxfLong: return FieldType::Long;
  case pxfCurrency: return FieldType::Money;
  case pxfNumber: return FieldType::Number;
  case pxfLogical: return FieldType::Logical;
  case pxfMemoBLOb: return FieldType::Memo;
  case pxfFmtMemoBLOb: return FieldType::FmtMemo;
  case pxfGraphic: return FieldType::Graphic;
  case pxfTime: return FieldType::Time;
  case pxfTimestamp: return FieldType::Timestamp;
  case pxfAutoInc: return FieldType::AutoInc;
  case pxfBCD: return FieldType::BCD;
  case pxfBLOb:
  case pxfOLE:
  case pxfBytes: return FieldType::Binary;
  default: return FieldType::Alpha;
  }
}

bool knownType(int pxType) {
  switch (pxType) {
  case pxfAlpha:
  case pxfDate:
  case pxfShort:
  case pxfLong:
  case pxfCurrency:
  case pxfNumber:
  case pxfLogical:
  case pxfMemoBLOb:
  case pxfBLOb:
  case pxfFmtMemoBLOb:
  case pxfOLE:
  case pxfGraphic:
  case pxfTime:
  case pxfTimestamp:
  case pxfAutoInc:
  case pxfBCD:
  case pxfBytes: return true;
  default: return false;
  }
}

bool isBlob(int pxType) {
  return pxType == pxfMemoBLOb || pxType == pxfBLOb || pxType == pxfFmtMemoBLOb || pxType == pxfOLE ||
         pxType == pxfGraphic;
}

// pxlib's complaints, kept for the message instead of printed.
void keepError(pxdoc_t *, int, const char *msg, void *data) {
  auto *errors = static_cast<QString *>(data);
  if (errors->isEmpty())
    *errors = QString::fromLocal8Bit(msg).trimmed();
}

struct PxDoc {
  pxdoc_t *doc = nullptr;
  bool opened = false;
  ~PxDoc() {
    if (doc) {
      if (opened)
        pxlib::close(doc);
      pxlib::delete_doc(doc);
    }
  }
};

QDate paradoxDate(long days) {
  if (days <= 0)
    return QDate();
  return QDate::fromJulianDay(days + kParadoxDayZero);
}

// The blob a blob field's pointer names: inline in the record's leader when it fits, otherwise in
// the blob file, in a block of its own (type 2) or a sub-allocated block (type 3). Every offset
// and length is checked against the blob file before it is followed.
bool readBlob(const char *field, int fieldLength, const QByteArray &mb, QByteArray &blob, QString &why) {
  const QByteArray pointer(field + fieldLength - kBlobPointer, kBlobPointer);
  const quint32 offset = le(pointer, 0, 4);
  const quint32 size = le(pointer, 4, 4);
  blob.clear();
  if (size == 0)
    return true;
  const int leader = fieldLength - kBlobPointer;
  if (size <= quint32(leader)) {
    blob = QByteArray(field, int(size));
    return true;
  }
  const qint64 block = qint64(offset & 0xffffff00u);
  const int index = int(offset & 0xffu);
  if (mb.isEmpty() || block < kBlobBlock || block + kBlobBlock > mb.size()) {
    why = QStringLiteral("a blob lies past the end of the blob file");
    return false;
  }
  const quint8 type = quint8(mb.at(block));
  if (index == 0xff && type == 2) {
    const quint32 stored = le(mb, int(block) + 3, 4);
    if (stored != size || block + 9 + qint64(size) > mb.size()) {
      why = QStringLiteral("a blob of %1 bytes does not fit the blob file").arg(size);
      return false;
    }
    blob = mb.mid(block + 9, size);
    return true;
  }
  if (type == 3 && index < 64) {
    const qint64 entry = block + 12 + qint64(index) * 5;
    const qint64 start = block + qint64(quint8(mb.at(entry))) * 16;
    if (start < block + 12 + 64 * 5 || start + qint64(size) > block + kBlobBlock) {
      why = QStringLiteral("a blob of %1 bytes does not fit its block").arg(size);
      return false;
    }
    blob = mb.mid(start, size);
    return true;
  }
  why = QStringLiteral("a blob pointer names no blob");
  return false;
}

}  // namespace

bool CheckParadoxHeader(const QByteArray &bytes, qint64 fileLength, ParadoxHeader &h, QString &why) {
  if (fileLength < 0x58 || bytes.size() < 0x58) {
    why = QStringLiteral("the file is too short to be a Paradox table");
    return false;
  }
  h.recordSize = int(le(bytes, 0, 2));
  h.headerSize = int(le(bytes, 2, 2));
  h.fileType = quint8(bytes.at(4));
  const int blockKb = quint8(bytes.at(5));
  h.blockSize = blockKb * 1024;
  h.numRecords = le(bytes, 6, 4);
  h.fileBlocks = int(le(bytes, 12, 2));
  h.firstBlock = int(le(bytes, 14, 2));
  h.lastBlock = int(le(bytes, 16, 2));
  h.numFields = int(le(bytes, 33, 2));
  if (h.fileType != pxfFileTypIndexDB && h.fileType != pxfFileTypNonIndexDB) {
    why = QStringLiteral("it is not a Paradox data table (file type %1)").arg(h.fileType);
    return false;
  }
  if (blockKb != 1 && blockKb != 2 && blockKb != 3 && blockKb != 4 && blockKb != 8 && blockKb != 16 && blockKb != 32) {
    why = QStringLiteral("the header names a block size of %1 KB").arg(blockKb);
    return false;
  }
  if (h.headerSize < 0x58 || h.headerSize > fileLength) {
    why = QStringLiteral("the header size %1 does not fit a file of %2 bytes").arg(h.headerSize).arg(fileLength);
    return false;
  }
  if (h.numFields < 1 || h.numFields > 255 || h.recordSize < h.numFields || h.recordSize > h.blockSize - 6) {
    why = QStringLiteral("the header names %1 fields in records of %2 bytes").arg(h.numFields).arg(h.recordSize);
    return false;
  }
  // Room for every field's type and length after the fixed header.
  if (0x78 + 2 * h.numFields > h.headerSize) {
    why = QStringLiteral("the header is too small for its %1 fields").arg(h.numFields);
    return false;
  }
  if (qint64(h.headerSize) + qint64(h.fileBlocks) * h.blockSize > fileLength) {
    why = QStringLiteral("the header names %1 blocks, more than the file of %2 bytes holds")
              .arg(h.fileBlocks)
              .arg(fileLength);
    return false;
  }
  if (h.firstBlock > h.fileBlocks || h.lastBlock > h.fileBlocks) {
    why = QStringLiteral("the header names blocks past the end of the file");
    return false;
  }
  const qint64 perBlock = (h.blockSize - 6) / h.recordSize;
  if (qint64(h.numRecords) > qint64(h.fileBlocks) * perBlock) {
    why =
        QStringLiteral("the header names %1 records, more than its %2 blocks hold").arg(h.numRecords).arg(h.fileBlocks);
    return false;
  }
  return true;
}

ParadoxTable::ParadoxTable(QObject *parent) : db::MemDataset(parent) {
  // Read-only: a transfer's tables are read, never changed.
  const auto refuse = [](db::Dataset &ds) {
    throw db::DbError(db::DbErrorKind::State, QStringLiteral("The transfer table is read-only"), ds.objectName());
  };
  beforeEdit = refuse;
  beforeInsert = refuse;
  beforeDelete = refuse;
}

ParadoxTable::~ParadoxTable() = default;

bool ParadoxTable::load(const QString &file) {
  m_error.clear();
  const QString shown = QFileInfo(file).fileName();
  setObjectName(QFileInfo(file).completeBaseName());
  const auto refuse = [&](const QString &why) {
    m_error = QStringLiteral("The transfer table %1 cannot be read: %2.").arg(shown, why);
    return false;
  };
  // Without pxlib's module no table is read: said as the module says it.
  QString missing;
  if (!LoadParadoxApi(&missing)) {
    m_error = QStringLiteral("The transfer table %1 cannot be read: %2").arg(shown, missing);
    return false;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    return refuse(f.errorString());
  const qint64 length = f.size();
  ParadoxHeader header;
  QString why;
  if (!CheckParadoxHeader(f.read(0x800), length, header, why))
    return refuse(why);
  f.close();

  // The blob file beside it, checked whole-block before any pointer into it is followed.
  const QFileInfo info(file);
  const QString blobFile = FindEntryNoCase(info.absolutePath(), info.completeBaseName() + QStringLiteral(".MB"), false);
  qint64 blobLength = 0;
  if (!blobFile.isEmpty()) {
    blobLength = QFileInfo(blobFile).size();
    if (blobLength == 0 || blobLength % kBlobBlock != 0)
      return refuse(QStringLiteral("its blob file %1 is cut short (%2 bytes)")
                        .arg(QFileInfo(blobFile).fileName())
                        .arg(blobLength));
  }

  QString pxError;
  PxDoc px;
  px.doc = pxlib::new3(keepError, nullptr, nullptr, nullptr, &pxError);
  if (!px.doc)
    return refuse(QStringLiteral("out of memory"));
  if (pxlib::open_file(px.doc, QFile::encodeName(file).constData()) < 0)
    return refuse(pxError.isEmpty() ? QStringLiteral("it is not a Paradox table") : pxError);
  px.opened = true;
  const pxhead_t *head = px.doc->px_head;
  if (!head || head->px_numfields != header.numFields || head->px_recordsize != header.recordSize ||
      head->px_numrecords != int(header.numRecords))
    return refuse(QStringLiteral("its header contradicts itself"));
  m_codePage = head->px_doscodepage;
  QByteArray blobs;
  if (!blobFile.isEmpty()) {
    QFile mb(blobFile);
    if (!mb.open(QIODevice::ReadOnly))
      return refuse(QStringLiteral("its blob file cannot be opened: %1").arg(mb.errorString()));
    blobs = mb.readAll();
    if (blobs.size() != blobLength)
      return refuse(QStringLiteral("its blob file cannot be read whole"));
  }

  // The fields: each known type and length, together exactly the record.
  struct Column {
    int type, length, decimals, offset;
  };
  std::vector<Column> columns;
  QList<db::FieldDef> defs;
  int offset = 0;
  for (int i = 0; i < head->px_numfields; ++i) {
    const pxfield_t &pf = head->px_fields[i];
    const int type = quint8(pf.px_ftype);
    if (!knownType(type) || pf.px_flen <= 0 || (isBlob(type) && pf.px_flen < kBlobPointer))
      return refuse(QStringLiteral("field %1 has type %2 and length %3").arg(i + 1).arg(type).arg(pf.px_flen));
    db::FieldDef def;
    def.name = decodeCodePage(pf.px_fname, int(strlen(pf.px_fname)), m_codePage);
    def.type = mapType(type);
    def.size = type == pxfAlpha ? pf.px_flen : 0;
    defs << def;
    columns.push_back({type, pf.px_flen, pf.px_fdc, offset});
    offset += pf.px_flen;
  }
  if (offset != header.recordSize)
    return refuse(QStringLiteral("its fields take %1 bytes of records of %2").arg(offset).arg(header.recordSize));

  // A dataset's rows outlive close and open: a table loaded again starts without the earlier ones.
  if (isActive())
    emptyDataSet();
  close();
  setFields(defs);
  open();
  emptyDataSet();
  // The rows are gathered first and handed over at once: appended and posted one by one, each
  // would rebuild the view of every row before it.
  std::vector<db::Row> rows;
  rows.reserve(size_t(qMax(0, head->px_numrecords)));
  std::vector<char> record(size_t(header.recordSize) + 1, '\0');
  const auto freeText = [&](char *p) {
    if (p)
      px.doc->free(px.doc, p);
  };
  for (int recno = 0; recno < head->px_numrecords; ++recno) {
    int deleted = 0;
    pxdatablockinfo_t block;
    if (!pxlib::get_record2(px.doc, recno, record.data(), &deleted, &block)) {
      close();
      return refuse(QStringLiteral("record %1 cannot be read%2")
                        .arg(recno + 1)
                        .arg(pxError.isEmpty() ? QString() : QStringLiteral(" (") + pxError + QLatin1Char(')')));
    }
    if (deleted)
      continue;
    db::Row row;
    row.values.resize(qsizetype(columns.size()));
    row.id = nextId();  // never the id of a row an earlier load held
    row.version = 1;
    for (size_t c = 0; c < columns.size(); ++c) {
      const Column &col = columns[c];
      char *data = record.data() + col.offset;
      // A value as a field set while appending holds it (typed, cut to the field's width).
      ParadoxValue field{row.values[qsizetype(c)], defs[qsizetype(c)]};
      switch (col.type) {
      case pxfAlpha: {
        char *text = nullptr;
        if (pxlib::get_data_alpha(px.doc, data, col.length, &text) > 0 && text)
          field.setValue(decodeCodePage(text, int(strnlen(text, size_t(col.length))), m_codePage));
        freeText(text);
        break;
      }
      case pxfDate:
      case pxfTime:
      case pxfLong:
      case pxfAutoInc: {
        long v = 0;
        // A blank field is all zero bytes; pxlib reads a blank long as -2147483648.
        const bool blank = std::all_of(data, data + col.length, [](char b) { return b == 0; });
        if (!blank && pxlib::get_data_long(px.doc, data, col.length, &v) > 0) {
          if (col.type == pxfDate)
            field.setValue(paradoxDate(v));
          else if (col.type == pxfTime)
            field.setValue(QTime::fromMSecsSinceStartOfDay(int(v % 86400000)));
          else
            field.setValue(qint64(v));
        }
        break;
      }
      case pxfShort: {
        short v = 0;
        if (pxlib::get_data_short(px.doc, data, col.length, &v) > 0)
          field.setValue(int(v));
        break;
      }
      case pxfCurrency:
      case pxfNumber: {
        double v = 0;
        if (pxlib::get_data_double(px.doc, data, col.length, &v) > 0)
          field.setValue(v);
        break;
      }
      case pxfTimestamp: {
        double v = 0;
        if (pxlib::get_data_double(px.doc, data, col.length, &v) > 0 && std::isfinite(v) && v > 0) {
          const qint64 ms = qint64(v);
          const QDate d = paradoxDate(long(ms / 86400000));
          field.setValue(QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms % 86400000))));
        }
        break;
      }
      case pxfLogical: {
        char v = 0;
        if (pxlib::get_data_byte(px.doc, data, col.length, &v) > 0)
          field.setValue(v != 0);
        break;
      }
      case pxfBCD: {
        char *text = nullptr;
        if (col.length == 17 &&
            pxlib::get_data_bcd(px.doc, reinterpret_cast<unsigned char *>(data), col.decimals, &text) > 0 && text)
          field.setValue(QString::fromLatin1(text).toDouble());
        freeText(text);
        break;
      }
      case pxfBytes: {
        char *bytes = nullptr;
        if (pxlib::get_data_bytes(px.doc, data, col.length, &bytes) > 0 && bytes)
          field.setValue(QByteArray(bytes, col.length));
        freeText(bytes);
        break;
      }
      default: {  // blobs: held in the record when short, else in the blob file
        QByteArray blob;
        QString blobWhy;
        if (!readBlob(data, col.length, blobs, blob, blobWhy)) {
          close();
          return refuse(QStringLiteral("record %1: %2").arg(recno + 1).arg(blobWhy));
        }
        if (blob.isEmpty())
          break;
        if (col.type == pxfMemoBLOb || col.type == pxfFmtMemoBLOb) {
          // A memo ends at its first NUL.
          const qsizetype nul = blob.indexOf('\0');
          if (nul >= 0)
            blob.truncate(nul);
          field.setValue(decodeCodePage(blob.constData(), int(blob.size()), m_codePage));
        } else if (col.type == pxfGraphic && blob.size() > 8) {
          // A graphic starts with eight bytes of its own before the picture.
          field.setValue(blob.mid(8));
        } else {
          field.setValue(blob);
        }
        break;
      }
      }
    }
    rows.push_back(std::move(row));
  }
  setRows(std::move(rows));
  first();
  return true;
}

}  // namespace kivo

#include "moc_ParadoxTable.cpp"

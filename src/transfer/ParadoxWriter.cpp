// Writing Paradox tables with pxlib (through its module): the header, the data blocks and the blob file are pxlib's;
// the values are put into each record here, text already in code page 1252.
#include "transfer/ParadoxWriter.h"

#include "transfer/ParadoxApi.h"

#include "common/Windows1252.h"

#include "db/Dataset.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kivo {

namespace {

// The Julian day of 1 January of year 1, as Paradox counts its dates and timestamps from it.
constexpr long kParadoxWriteDayZero = 1721425;
constexpr int kMaxAlpha = 255;
constexpr int kMemoLeader = 40;
constexpr qint64 kWriteBlobBlock = 4096;

struct WriteColumn {
  int source;  // the dataset's field index
  char type;
  int length;
  int decimals;
  int offset;
};

void keepWriteError(pxdoc_t *, int, const char *msg, void *data) {
  auto *errors = static_cast<QString *>(data);
  if (errors->isEmpty())
    *errors = QString::fromLocal8Bit(msg).trimmed();
}

// The Paradox type and length of a field of the layer.
void paradoxType(const db::FieldDef &def, char &type, int &length, int &decimals) {
  using db::FieldType;
  decimals = 0;
  switch (def.type) {
  case FieldType::Alpha:
    if (def.size > kMaxAlpha) {
      type = pxfMemoBLOb;
      length = 10 + kMemoLeader;
    } else {
      type = pxfAlpha;
      length = def.size > 0 ? def.size : kMaxAlpha;
    }
    return;
  case FieldType::Number: type = pxfNumber, length = 8; return;
  case FieldType::Money: type = pxfCurrency, length = 8; return;
  case FieldType::BCD:
    // The layer keeps no scale of its own for BCD: six places hold what a money or rate needs.
    type = pxfBCD, length = 17, decimals = 6;
    return;
  case FieldType::Short: type = pxfShort, length = 2; return;
  case FieldType::Long: type = pxfLong, length = 4; return;
  case FieldType::AutoInc: type = pxfAutoInc, length = 4; return;
  case FieldType::Date: type = pxfDate, length = 4; return;
  case FieldType::Time: type = pxfTime, length = 4; return;
  case FieldType::Timestamp: type = pxfTimestamp, length = 8; return;
  case FieldType::Logical: type = pxfLogical, length = 1; return;
  case FieldType::Memo: type = pxfMemoBLOb, length = 10 + qBound(1, def.size, 240); return;
  case FieldType::FmtMemo: type = pxfFmtMemoBLOb, length = 10 + qBound(1, def.size, 240); return;
  case FieldType::Graphic: type = pxfGraphic, length = 10 + 1; return;
  case FieldType::Binary: type = pxfBLOb, length = 10 + 1; return;
  }
  type = pxfAlpha;
  length = kMaxAlpha;
}

// Text as the table holds it: code page 1252, characters it lacks as '?'.
QByteArray tableText(const QString &text) { return encodeWindows1252(text); }

struct WriteDoc {
  pxdoc_t *doc = nullptr;
  bool open = false;
  ~WriteDoc() {
    if (doc) {
      if (open)
        pxlib::close(doc);
      pxlib::delete_doc(doc);
    }
  }
};

}  // namespace

void RemoveParadoxTable(const QString &file) {
  const QFileInfo info(file);
  QDir folder = info.absoluteDir();
  const QString base = info.completeBaseName();
  for (const QFileInfo &f : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    if (f.completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
      QFile::remove(f.absoluteFilePath());
}

bool WriteParadoxTable(const QString &file, db::Dataset &rows, QString &error, const QStringList &fields) {
  const QString shown = QFileInfo(file).fileName();
  const auto fail = [&](const QString &why) {
    error = QStringLiteral("The transfer table %1 could not be written: %2.").arg(shown, why);
    return false;
  };
  if (!rows.isActive())
    return fail(QStringLiteral("its rows are not open"));
  // Without pxlib's module nothing is written, nor an earlier table of the name removed.
  QString missing;
  if (!LoadParadoxApi(&missing)) {
    error = QStringLiteral("The transfer table %1 could not be written: %2").arg(shown, missing);
    return false;
  }

  // The columns: the chosen fields, or every stored one.
  std::vector<WriteColumn> columns;
  QList<db::FieldDef> defs;
  const auto addColumn = [&](int index) {
    const db::FieldDef &def = rows.fieldDefs().at(index);
    WriteColumn c{index, 0, 0, 0, 0};
    paradoxType(def, c.type, c.length, c.decimals);
    columns.push_back(c);
    defs << def;
  };
  if (fields.isEmpty()) {
    for (int i = 0; i < rows.fieldCount(); ++i)
      if (!rows.fieldDefs().at(i).calculated)
        addColumn(i);
  } else {
    for (const QString &name : fields) {
      const int index = rows.fieldIndex(name);
      if (index < 0)
        return fail(QStringLiteral("there is no field %1").arg(name));
      addColumn(index);
    }
  }
  if (columns.empty() || columns.size() > 255)
    return fail(QStringLiteral("a table holds 1 to 255 fields, not %1").arg(columns.size()));
  int recordSize = 0;
  for (WriteColumn &c : columns) {
    c.offset = recordSize;
    recordSize += c.length;
  }
  bool anyBlob = false;
  for (const WriteColumn &c : columns)
    anyBlob = anyBlob || c.type == pxfMemoBLOb || c.type == pxfFmtMemoBLOb || c.type == pxfGraphic || c.type == pxfBLOb;

  RemoveParadoxTable(file);
  const QFileInfo info(file);
  const QString blobFile = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".MB"));
  const auto failRemoving = [&](const QString &why) {
    RemoveParadoxTable(file);
    return fail(why);
  };

  // The file must be one that can be written before pxlib is given the field list: when pxlib
  // cannot open the file it returns before taking the list, which would then be lost.
  {
    QFile probe(file);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return failRemoving(probe.errorString());
  }

  QString pxError;
  WriteDoc px;
  px.doc = pxlib::new3(keepWriteError, nullptr, nullptr, nullptr, &pxError);
  if (!px.doc)
    return fail(QStringLiteral("out of memory"));
  // pxlib owns the field list and frees it with the table: it is made with its allocator.
  auto *pxFields =
      static_cast<pxfield_t *>(px.doc->malloc(px.doc, sizeof(pxfield_t) * columns.size(), "WriteParadoxTable"));
  if (!pxFields)
    return fail(QStringLiteral("out of memory"));
  memset(pxFields, 0, sizeof(pxfield_t) * columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const QByteArray name = tableText(defs.at(int(i)).name).left(25);
    pxFields[i].px_fname = static_cast<char *>(px.doc->malloc(px.doc, size_t(name.size()) + 1, "WriteParadoxTable"));
    if (!pxFields[i].px_fname)
      return fail(QStringLiteral("out of memory"));
    memcpy(pxFields[i].px_fname, name.constData(), size_t(name.size()) + 1);
    pxFields[i].px_ftype = columns[i].type;
    pxFields[i].px_flen = columns[i].length;
    pxFields[i].px_fdc = columns[i].decimals;
  }
  if (pxlib::create_file(px.doc, pxFields, int(columns.size()), QFile::encodeName(file).constData(),
                         pxfFileTypNonIndexDB) < 0)
    return failRemoving(pxError.isEmpty() ? QStringLiteral("it cannot be created") : pxError);
  px.open = true;
  pxlib::set_value(px.doc, "codepage", 1252);
  pxlib::set_tablename(px.doc, QFile::encodeName(info.completeBaseName()).constData());
  if (anyBlob && pxlib::set_blob_file(px.doc, QFile::encodeName(blobFile).constData()) < 0)
    return failRemoving(QStringLiteral("its blob file cannot be created") +
                        (pxError.isEmpty() ? QString() : QStringLiteral(" (") + pxError + QLatin1Char(')')));

  const db::Bookmark kept = rows.bookmark();
  rows.disableControls();
  struct Restore {
    db::Dataset &ds;
    db::Bookmark at;
    ~Restore() {
      db::restoreAfterScope(ds, false, [this] { ds.gotoBookmark(at); });
      db::restoreAfterScope(ds, false, [this] { ds.enableControls(); });
    }
  } restore{rows, kept};

  std::vector<char> record(size_t(recordSize), '\0');
  int written = 0;
  for (rows.first(); !rows.eof(); rows.next()) {
    std::fill(record.begin(), record.end(), '\0');
    for (const WriteColumn &c : columns) {
      db::Field f = rows.fieldAt(c.source);
      char *data = record.data() + c.offset;
      if (f.isNull())
        continue;  // zero bytes: an empty field
      switch (c.type) {
      case pxfAlpha: {
        QByteArray text = tableText(f.asString()).left(c.length);
        if (!text.isEmpty())
          pxlib::put_data_alpha(px.doc, data, c.length, text.data());
        break;
      }
      case pxfNumber:
      case pxfCurrency: pxlib::put_data_double(px.doc, data, c.length, f.asFloat()); break;
      case pxfBCD: {
        QByteArray text = QByteArray::number(f.asFloat(), 'f', c.decimals);
        pxlib::put_data_bcd(px.doc, data, c.decimals, text.data());
        break;
      }
      case pxfShort: pxlib::put_data_short(px.doc, data, c.length, short(f.asInteger())); break;
      case pxfLong:
      case pxfAutoInc: pxlib::put_data_long(px.doc, data, c.length, f.asInteger()); break;
      case pxfDate: {
        const QDate d = f.asDate();
        if (d.isValid())
          pxlib::put_data_long(px.doc, data, c.length, int(d.toJulianDay() - kParadoxWriteDayZero));
        break;
      }
      case pxfTime: {
        const QTime t = f.asTime();
        if (t.isValid())
          pxlib::put_data_long(px.doc, data, c.length, t.msecsSinceStartOfDay());
        break;
      }
      case pxfTimestamp: {
        const QDateTime t = f.asDateTime();
        if (t.isValid()) {
          const double ms = double(t.date().toJulianDay() - kParadoxWriteDayZero) * 86400000.0 +
                            double(t.time().msecsSinceStartOfDay());
          pxlib::put_data_double(px.doc, data, c.length, ms);
        }
        break;
      }
      case pxfLogical: pxlib::put_data_byte(px.doc, data, c.length, f.asBoolean() ? 1 : 0); break;
      default: {
        QByteArray blob;
        if (c.type == pxfMemoBLOb || c.type == pxfFmtMemoBLOb)
          blob = tableText(f.asString());
        else if (c.type == pxfGraphic)
          blob = QByteArray(8, '\0') + f.asBytes();  // a graphic's own eight bytes first
        else
          blob = f.asBytes();
        if (!blob.isEmpty() && pxlib::put_data_blob(px.doc, data, c.length, blob.data(), int(blob.size())) < 0)
          return failRemoving(
              QStringLiteral("row %1: a blob could not be written%2")
                  .arg(written + 1)
                  .arg(pxError.isEmpty() ? QString() : QStringLiteral(" (") + pxError + QLatin1Char(')')));
        break;
      }
      }
    }
    if (pxlib::put_record(px.doc, record.data()) < 0)
      return failRemoving(QStringLiteral("row %1 could not be written%2")
                              .arg(written + 1)
                              .arg(pxError.isEmpty() ? QString() : QStringLiteral(" (") + pxError + QLatin1Char(')')));
    ++written;
  }
  pxlib::close(px.doc);
  px.open = false;
  if (!pxError.isEmpty())
    return failRemoving(pxError);
  // pxlib leaves the blob file's last block short of its full length; the Paradox engine and our
  // own reader take a blob file in whole blocks.
  if (anyBlob) {
    QFile mb(blobFile);
    const qint64 length = mb.size();
    const qint64 whole = (length + kWriteBlobBlock - 1) / kWriteBlobBlock * kWriteBlobBlock;
    if (length != whole && !mb.resize(whole))
      return failRemoving(QStringLiteral("its blob file could not be completed: %1").arg(mb.errorString()));
  }
  return true;
}

}  // namespace kivo

// Access databases read with libmdb (mdbtools, through its module), opened read-only.
#include "transfer/AccessTable.h"

#include "transfer/AccessApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace kivo {

namespace {

// These two let unique_ptr give libmdb's objects back on every return path. unique_ptr does not
// call its deleter for a null pointer, so a failed open needs no special case.
struct AccessHandleCloser {
  void operator()(MdbHandle *h) const { libmdb::close(h); }
};
struct AccessTableDefFree {
  void operator()(MdbTableDef *t) const { libmdb::free_tabledef(t); }
};
using AccessHandle = std::unique_ptr<MdbHandle, AccessHandleCloser>;

// Returns a handle whose catalogue is already read, or null with the reason in error. The module
// is loaded first, because the libmdb wrappers may be called only after that has succeeded.
AccessHandle openAccess(const QString &file, QString &error) {
  const QString shown = QDir::toNativeSeparators(file);
  // Without libmdb's module no database is read: said as the module says it.
  QString missing;
  if (!LoadAccessApi(&missing)) {
    error = QStringLiteral("%1 cannot be read: %2").arg(shown, missing);
    return nullptr;
  }
  if (!QFileInfo(file).isFile()) {
    error = QStringLiteral("%1 does not exist").arg(shown);
    return nullptr;
  }
  AccessHandle h(libmdb::open(QFile::encodeName(file).constData(), MDB_NOFLAGS));
  // The catalogue must be read here: accessUserTables walks the handle's entries directly. If
  // reading fails, the handle closes itself on return.
  if (!h || !libmdb::read_catalog(h.get(), MDB_TABLE)) {
    error = QStringLiteral("%1 cannot be read as an Access database").arg(shown);
    return nullptr;
  }
  // Both formats are set on the handle before any row is fetched, as they govern how values are
  // turned into text.
  libmdb::set_date_fmt(h.get(), "%Y-%m-%d %H:%M:%S");
  libmdb::set_boolean_fmt_numbers(h.get());
  return h;
}

// The catalogue's user tables (system tables start "MSys").
QStringList accessUserTables(MdbHandle *h) {
  QStringList names;
  for (unsigned i = 0; i < h->num_catalog; ++i) {
    auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(h->catalog, i));
    if (entry->object_type != MDB_TABLE)
      continue;
    const QString name = QString::fromUtf8(entry->object_name);
    if (!name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
      names << name;
  }
  return names;
}

}  // namespace

// Gives the first match. A result of -1 can go straight to QStringList::value, which returns an
// empty string for it.
int AccessTable::column(const QString &name) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool AccessTableNames(const QString &file, QStringList &names, QString &error) {
  names.clear();
  AccessHandle h = openAccess(file, error);
  if (!h)
    return false;
  names = accessUserTables(h.get());
  return true;
}

// Clears the result first, so a failure never leaves rows of an earlier read behind. The handle is
// declared before the table definition and therefore outlives it, as locals are destroyed in
// reverse order.
bool ReadAccessTable(const QString &file, const QString &table, AccessTable &out, QString &error) {
  out = {};
  AccessHandle h = openAccess(file, error);
  if (!h)
    return false;
  const QString shown = QDir::toNativeSeparators(file);
  QString found;
  // Finds the database's own spelling, which is then used for the lookup: "contacts" finds
  // "Contacts".
  for (const QString &name : accessUserTables(h.get()))
    if (name.compare(table, Qt::CaseInsensitive) == 0)
      found = name;
  if (found.isEmpty()) {
    error = QStringLiteral("%1 has no table %2").arg(shown, table);
    return false;
  }
  // Not const, because libmdb takes the name as a mutable pointer.
  QByteArray name = found.toUtf8();
  std::unique_ptr<MdbTableDef, AccessTableDefFree> t(libmdb::read_table_by_name(h.get(), name.data(), MDB_TABLE));
  if (!t || !libmdb::read_columns(t.get())) {
    error = QStringLiteral("%1: the table %2 cannot be read").arg(shown, found);
    return false;
  }
  libmdb::rewind_table(t.get());
  const unsigned count = t->num_cols;
  // Binding hands libmdb the addresses of these buffers and lengths, and each fetch writes into
  // them. Neither vector may be resized after that. The extra byte leaves room for a closing zero.
  std::vector<std::vector<char>> buffers(count, std::vector<char>(MDB_BIND_SIZE + 1, 0));
  std::vector<int> lengths(count, 0);
  std::vector<bool> isMemo(count, false);
  for (unsigned i = 0; i < count; ++i) {
    auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
    out.columns << QString::fromUtf8(col->name);
    isMemo[i] = col->col_type == MDB_OLE;  // pictures and other objects are not text
    // libmdb numbers bound columns from 1, while the arrays here start at 0.
    libmdb::bind_column(t.get(), int(i + 1), buffers[i].data(), &lengths[i]);
  }
  while (libmdb::fetch_row(t.get())) {
    QStringList row;
    QList<bool> nulls;
    for (unsigned i = 0; i < count; ++i) {
      // Null is recognised by zero length together with an empty buffer. An OLE value that is
      // present gets empty text but is not marked null, so the two lists can differ.
      const bool isNull = lengths[i] == 0 && buffers[i][0] == 0;
      nulls << isNull;
      row << (isNull || isMemo[i] ? QString() : QString::fromUtf8(buffers[i].data()));
    }
    out.rows << row;
    out.nulls << nulls;
  }
  return true;
}

}  // namespace kivo

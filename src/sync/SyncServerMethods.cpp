#include "sync/SyncServerMethods.h"

#include "common/CommaText.h"
#include "common/Useful.h"
#include "common/schema/Tables.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Field.h"
#include "db/Query.h"
#include "sync/SyncError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace kivo::sync {

namespace {

constexpr int kMaxPictureNumber = 9;

// One column of a packet's query: a table alias, its column, the packet's name and origin.
struct ServerColumn {
  QString sql;  // "l.ref"
  db::FieldDef def;
  QString origin;
};

class PacketQueryBuilder {
public:
  // Every stored field of `table` (alias `as`) but `skip`, under the origin's table part.
  void addTable(const QString &table, const QString &as, const QString &part, const QStringList &skip = {}) {
    const db::TableDef *def = db::registry().find(table);
    if (!def)
      throw SyncError(SyncErrorKind::Failed, QStringLiteral("The table %1 is not known").arg(table));
    for (const db::FieldDef &f : def->storedFields()) {
      if (skip.contains(f.name, Qt::CaseInsensitive))
        continue;
      addColumn(as + QLatin1Char('.') + db::Dialect::quote(f.sqlName()), f, part);
    }
  }
  void addColumn(const QString &sql, db::FieldDef def, const QString &part) {
    const QString original = def.name;
    for (int n = 1; has(def.name); ++n)  // a name met twice gets a suffix, as joined queries gave
      def.name = original + QStringLiteral("_%1").arg(n);
    m_columns.append({sql, def, QStringLiteral("kivo.%1.%2").arg(part, original)});
  }
  bool has(const QString &name) const {
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [&](const ServerColumn &c) { return c.def.name.compare(name, Qt::CaseInsensitive) == 0; });
  }
  QString selectList() const {
    QStringList parts;
    for (int i = 0; i < m_columns.size(); ++i)
      parts << m_columns.at(i).sql + QStringLiteral(" AS c%1").arg(i);
    return parts.join(QLatin1String(", "));
  }
  // A packet query under way: the packet's fields, and its rows read as they are asked for.
  class Reader {
  public:
    // Appends up to `count` further rows to `rows`; fewer once the result is read to its end.
    void read(std::vector<QVariantList> &rows, std::size_t count) {
      for (std::size_t n = 0; n < count && !m_done; ++n) {
        if (!m_q.next()) {
          m_done = true;
          if (m_q.lastError().isValid())
            throw db::detail::statementError(m_connection, m_q.lastError(), QString());
          break;
        }
        QVariantList row;
        row.reserve(m_types.size() + 2 * kMaxPictureNumber + 1);  // room for the picture and media fields
        for (int i = 0; i < m_types.size(); ++i)
          row.append(m_dialect.fromStorage(m_types[i], m_q.value(i)));
        rows.push_back(std::move(row));
      }
    }

  private:
    friend class PacketQueryBuilder;
    Reader(QSqlDatabase connection, const db::Dialect &dialect)
        : m_connection(std::move(connection)), m_dialect(dialect), m_q(m_connection) {}
    QSqlDatabase m_connection;
    const db::Dialect &m_dialect;
    QSqlQuery m_q;
    QVarLengthArray<db::FieldType, 256> m_types;
    bool m_done = false;
  };

  // Runs `from` (everything after the select list) with its parameters; `packet` gets the fields.
  // The rows go straight from the result into the packet as they are read, each value as the
  // dataset layer gives a stored one: no dataset holds the whole result first (thousands of wide
  // rows were made twice in memory). SQLite's result is read forward only; PostgreSQL's client
  // library takes the whole result in one exchange, as a query dataset has it.
  std::shared_ptr<Reader> open(const QString &from, const QVariantMap &params, SyncPacket &packet) const {
    const QString alias = QStringLiteral("KIVO");
    const QString sql = QStringLiteral("SELECT ") + selectList() + QLatin1Char(' ') + from;
    const db::Dialect &dialect = db::dialectOf(alias);
    std::shared_ptr<Reader> r(new Reader(db::connection(alias), dialect));
    r->m_q.setForwardOnly(dialect.engine() == db::Engine::SQLite);
    if (!r->m_q.prepare(sql))
      throw db::detail::statementError(r->m_connection, r->m_q.lastError(), QString());
    for (auto it = params.begin(); it != params.end(); ++it)
      r->m_q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!r->m_q.exec())
      throw db::detail::statementError(r->m_connection, r->m_q.lastError(), QString());
    packet = SyncPacket();
    for (const ServerColumn &c : m_columns) {
      packet.addField(c.def.name, c.def.type, c.def.size, c.origin);
      r->m_types.append(c.def.type);
    }
    return r;
  }
  // The same, every row read into the packet.
  SyncPacket run(const QString &from, const QVariantMap &params) const {
    SyncPacket p;
    const std::shared_ptr<Reader> r = open(from, params, p);
    if (r->m_q.size() > 0)
      p.rows.reserve(std::size_t(r->m_q.size()));
    r->read(p.rows, std::numeric_limits<std::size_t>::max());
    return p;
  }

private:
  QList<ServerColumn> m_columns;
};

QDateTime cutoffArg(const QVariant &arg) {
  const QDateTime t = parseCutoff(arg.toString());
  if (!t.isValid())
    throw SyncError(SyncErrorKind::BadArguments,
                    QStringLiteral("The cutoff \"%1\" is not a date (dd/MM/yyyy h:nnam/pm)").arg(arg.toString()));
  return t;
}

// " AND substr(<ref>, 1, :refLen) = :ref" for a non-empty filter.
QString refCondition(const QString &column, const QString &filter, QVariantMap &params) {
  if (filter.isEmpty())
    return QString();
  params.insert(QStringLiteral("refLen"), int(filter.size()));
  params.insert(QStringLiteral("ref"), filter);
  return QStringLiteral(" AND substr(%1, 1, :refLen) = :ref").arg(column);
}

QString q(const char *name) { return db::Dialect::quote(QString::fromLatin1(name).toLower()); }

// The entries of one folder, listed once for a whole packet: by exact name and by lower-cased
// name (the first in name order where two differ only in case), as names are matched without
// regard to case.
class FolderListing {
public:
  FolderListing(const QString &folder, QDir::Filters kind) : m_folder(folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
      return;
    m_entries = QDir(folder).entryInfoList(kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < m_entries.size(); ++i) {
      const QString name = m_entries.at(i).fileName();
      m_exact.insert(name, i);
      const QString lower = name.toLower();
      if (!m_lower.contains(lower))
        m_lower.insert(lower, i);
    }
  }
  // The entry named `name`, or nullptr. An entry that is a link must lead to a place inside the
  // server's folders (else it is taken as missing).
  const QFileInfo *find(const QString &name) { return find(name, QString()); }
  // The same with the name's lower case given (made here when empty).
  const QFileInfo *find(const QString &name, const QString &lowerName) {
    if (m_entries.isEmpty())
      return nullptr;
    int at = m_exact.value(name, -1);
    if (at < 0)
      at = m_lower.value(lowerName.isEmpty() ? name.toLower() : lowerName, -1);
    if (at < 0)
      return nullptr;
    const QFileInfo &info = m_entries.at(at);
    if (info.isSymLink()) {
      try {
        resolveInside(m_folder, {info.fileName()});
      } catch (const SyncError &) {
        return nullptr;
      }
    }
    return &info;
  }
  const QFileInfoList &entries() const { return m_entries; }
  const QString &folder() const { return m_folder; }

private:
  QString m_folder;
  QFileInfoList m_entries;
  QHash<QString, int> m_exact, m_lower;
};

// A name that resolveInside would take as one part of a path.
bool plainName(const QString &name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar ch : name)
    if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.unicode() < 0x20 ||
        ch.unicode() == 0x7f)
      return false;
  return true;
}

// The picture files of a packet's rows as pictureFile() finds them, each picture folder listed
// once instead of looked up for every row.
class PictureFolders {
public:
  explicit PictureFolders(const QString &picturesDir) {
    for (int n = 1; n <= kMaxPictureNumber; ++n) {
      QString folder;
      try {
        folder = n > 1 ? resolveInside(picturesDir, {QStringLiteral("Pic%1").arg(n)}, false, true)
                       : resolveInside(picturesDir, {});
      } catch (const SyncError &) {
        folder.clear();  // a picture folder that leads elsewhere holds no pictures
      }
      m_folders.push_back(std::make_unique<FolderListing>(folder, QDir::Files));
    }
  }
  // The picture file's details, or nullptr when the record has none.
  const QFileInfo *find(const QString &code, int number) {
    if (code != m_code) {  // the names of a code are made once for its nine pictures
      m_code = code;
      m_plain = plainName(code + QLatin1String(".bmp"));
      m_names.clear();
      m_lowerNames.clear();
      for (const char *ext : {".bmp", ".jpg"}) {
        m_names << code + QLatin1String(ext);
        m_lowerNames << m_names.last().toLower();
      }
    }
    if (!m_plain)
      return nullptr;  // a code that is no file name has no picture
    FolderListing &folder = *m_folders.at(number - 1);
    for (int i = 0; i < m_names.size(); ++i)
      if (const QFileInfo *info = folder.find(m_names.at(i), m_lowerNames.at(i)); info && info->isFile())
        return info;
    return nullptr;
  }

private:
  std::vector<std::unique_ptr<FolderListing>> m_folders;
  QString m_code;
  bool m_plain = false;
  QStringList m_names, m_lowerNames;
};

// The picture flags and dates of rows, by each row's picture code: the fields added to the packet
// once, the values added to each row as the rows come.
class PictureValues {
public:
  PictureValues(SyncPacket &p, const QString &picturesDir, const QString &codeField)
      : m_codeAt(p.fieldIndex(codeField)), m_first(int(p.fields.size())), m_pictures(picturesDir) {
    for (int n = 1; n <= kMaxPictureNumber; ++n)
      p.addField(QStringLiteral("HasPic%1").arg(n), db::FieldType::Logical, 0, QStringLiteral("kivo..HasPic%1").arg(n));
    for (int n = 1; n <= kMaxPictureNumber; ++n)
      p.addField(QStringLiteral("Pic%1ModifiedDate").arg(n), db::FieldType::Timestamp, 0,
                 QStringLiteral("kivo..Pic%1ModifiedDate").arg(n));
  }
  // The values of the rows from `from` on.
  void fill(std::vector<QVariantList> &rows, std::size_t from = 0) {
    for (std::size_t r = from; r < rows.size(); ++r) {
      QVariantList &row = rows[r];
      const QString code = row.value(m_codeAt).toString().trimmed();
      QVariantList flags, dates;
      flags.reserve(kMaxPictureNumber);
      dates.reserve(kMaxPictureNumber);
      for (int n = 1; n <= kMaxPictureNumber; ++n) {
        const QFileInfo *file = code.isEmpty() ? nullptr : m_pictures.find(code, n);
        flags.append(file != nullptr);
        dates.append(file ? QVariant(file->lastModified()) : QVariant());
      }
      while (row.size() < m_first)
        row.append(QVariant());
      row.append(flags);
      row.append(dates);
    }
  }

private:
  int m_codeAt;
  int m_first;
  PictureFolders m_pictures;
};

// The picture flags and dates of every row, by the row's picture code.
void addPictureFields(SyncPacket &p, const QString &picturesDir, const QString &codeField) {
  PictureValues(p, picturesDir, codeField).fill(p.rows);
}

// The media folder of a listing: the reference's folder, else one named the reference and a blank
// and more; empty when there is none.
QString mediaFolder(const QString &mediaDir, const QString &ref) {
  const QString exact = resolveInside(mediaDir, {ref}, false, true);
  if (QFileInfo(exact).isDir())
    return exact;
  // No folder's name is longer than 255 (the pattern of a longer one is more than Qt takes).
  if (ref.size() > 255)
    return QString();
  const QStringList near =
      QDir(mediaDir).entryList({ref + QStringLiteral(" *")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  return near.isEmpty() ? QString() : resolveInside(mediaDir, {near.first()}, false, true);
}

QStringList filesIn(const QString &folder, const QStringList &masks = {}) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return {};
  QDir dir(folder);
  dir.setFilter(QDir::Files | QDir::NoDotAndDotDot);
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  if (!masks.isEmpty())
    dir.setNameFilters(masks);
  return dir.entryList();
}

// Whether each listing has media, as filesIn(mediaFolder()) finds them, with the media folder
// listed once for a whole packet.
class MediaFolders {
public:
  explicit MediaFolders(const QString &mediaDir)
      : m_mediaDir(mediaDir), m_listing(resolvedMediaDir(mediaDir), QDir::Dirs) {}
  bool hasMedia(const QString &ref) {
    if (!plainName(ref))
      return false;
    if (ref.contains(QLatin1Char('*')) || ref.contains(QLatin1Char('?')) || ref.contains(QLatin1Char('[')))
      return hasMediaSlowly(ref);  // a wildcard in the name: the folder's own matching decides
    const QFileInfo *exact = m_listing.find(ref);
    if (exact && exact->isDir())
      return !filesIn(exact->filePath()).isEmpty();
    // The first folder in name order named the reference, a blank and more (any case).
    const QString prefix = ref + QLatin1Char(' ');
    for (const QFileInfo &entry : m_listing.entries())
      if (!entry.isHidden() && entry.fileName().startsWith(prefix, Qt::CaseInsensitive)) {
        if (entry.isSymLink())
          return hasMediaSlowly(ref);
        return !filesIn(entry.filePath()).isEmpty();
      }
    return false;
  }

private:
  static QString resolvedMediaDir(const QString &mediaDir) {
    try {
      return resolveInside(mediaDir, {});
    } catch (const SyncError &) {
      return QString();
    }
  }
  bool hasMediaSlowly(const QString &ref) {
    try {
      return !filesIn(mediaFolder(m_mediaDir, ref)).isEmpty();
    } catch (const SyncError &) {
      return false;
    }
  }
  QString m_mediaDir;
  FolderListing m_listing;
};

QString lines(const QStringList &names) { return names.join(QLatin1String("\r\n")); }

MethodResult textResult(const QString &text) {
  MethodResult r;
  r.kind = MethodResult::Kind::Text;
  r.text = text;
  return r;
}

MethodResult packetResult(SyncPacket p) {
  MethodResult r;
  r.kind = MethodResult::Kind::Packet;
  r.packet = std::move(p);
  return r;
}

MethodResult fileResult(const QString &file) {
  MethodResult r;
  if (!file.isEmpty() && QFileInfo(file).isFile()) {
    r.kind = MethodResult::Kind::File;
    r.file = file;
  }
  return r;
}

int pictureNumber(const QVariant &arg) {
  const int n = arg.toInt();
  if (n < 1 || n > kMaxPictureNumber)
    throw SyncError(SyncErrorKind::BadArguments,
                    QStringLiteral("Picture number %1 is not between 1 and %2").arg(n).arg(kMaxPictureNumber));
  return n;
}

// A file mask: one name part with wildcards.
QString checkedMask(const QString &mask) {
  const QString m = mask.isEmpty() ? QStringLiteral("*") : mask;
  resolveInside(QDir::rootPath(),
                {QString(m).replace(QLatin1Char('*'), QLatin1Char('x')).replace(QLatin1Char('?'), QLatin1Char('x'))});
  return m;
}

}  // namespace

QDateTime parseCutoff(const QString &text) {
  static const QRegularExpression form(QStringLiteral(
      "^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?\\s*$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch())
    return QDateTime();
  const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  if (!d.isValid())
    return QDateTime();
  QTime t(0, 0);
  if (!m.captured(4).isEmpty()) {
    int h = m.captured(4).toInt();
    const QString ap = m.captured(7).toLower();
    if (!ap.isEmpty()) {
      if (h < 1 || h > 12)
        return QDateTime();
      h = (h % 12) + (ap == QLatin1String("pm") ? 12 : 0);
    }
    t = QTime(h, m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!t.isValid())
      return QDateTime();
  }
  return QDateTime(d, t);
}

QString pictureFile(const QString &picturesDir, const QString &code, int number) {
  QStringList parts;
  if (number > 1)
    parts << QStringLiteral("Pic%1").arg(number);
  for (const char *ext : {".bmp", ".jpg"}) {
    const QString file = resolveInside(picturesDir, parts + QStringList{code + QLatin1String(ext)});
    if (QFileInfo(file).isFile())
      return file;
  }
  return QString();
}

namespace {

// The methods over the office's database (connection "KIVO") and the server's folders.
class OfficeMethods final : public SyncMethodHandlers {
public:
  explicit OfficeMethods(const SyncServerConfig &config) : c(config) {}

  MethodResult getListings(const QVariantList &a) override {
    QVariantMap params;
    const QDateTime cutoff = cutoffArg(a.value(2));
    PacketQueryBuilder b;
    b.addTable(schema::kListings, QStringLiteral("l"), QStringLiteral("Listings"));
    b.addTable(schema::kProperty, QStringLiteral("p"), QStringLiteral("Prop"),
               {QStringLiteral("Code"), QStringLiteral("Owner")});
    b.addTable(schema::kContact, QStringLiteral("v"), QStringLiteral("Vendor"),
               {QStringLiteral("Code"), QStringLiteral("Note"), QStringLiteral("LinkCode")});
    params.insert(QStringLiteral("cutoff"), cutoff.date());
    QString where = QStringLiteral("WHERE l.%1 >= :cutoff").arg(q("ChangeDate"));
    where += refCondition(QStringLiteral("l.") + q("Ref"), a.value(0).toString(), params);
    if (!a.value(1).toString().isEmpty()) {
      where += QStringLiteral(" AND l.%1 = :category").arg(q("Category"));
      params.insert(QStringLiteral("category"), a.value(1).toString());
    }
    // Read as the answer is sent, a frame's rows at a time: the rows of the next frame are read
    // while the desk takes the last, and memory holds a few frames, not the whole packet.
    SyncPacket p;
    const std::shared_ptr<PacketQueryBuilder::Reader> rows = b.open(
        QStringLiteral("FROM %1 l LEFT JOIN %2 p ON p.%3 = l.%4 LEFT JOIN %5 v ON v.%3 = l.%6 %7 ORDER BY l.%8")
            .arg(q("LISTINGS"), q("PROPERTY"), q("Code"), q("Property"), q("CONTACT"), q("Vendor"), where, q("Ref")),
        params, p);
    const int refAt = p.fieldIndex(QStringLiteral("Ref"));
    p.addField(QStringLiteral("HasMedia"), db::FieldType::Logical, 0, QStringLiteral("kivo..HasMedia"));
    const auto media = std::make_shared<MediaFolders>(c.mediaDir);
    const auto pictures = std::make_shared<PictureValues>(p, c.picturesDir, QStringLiteral("Ref"));
    MethodResult r = packetResult(std::move(p));
    r.nextRows = [rows, media, pictures, refAt](std::vector<QVariantList> &out, std::size_t count) {
      const std::size_t from = out.size();
      rows->read(out, count);
      for (std::size_t i = from; i < out.size(); ++i)
        out[i].append(media->hasMedia(out[i].value(refAt).toString().trimmed()));
      pictures->fill(out, from);
    };
    return r;
  }
  MethodResult getSalesRefSuburb(const QVariantList &a) override { return sales(a, true); }
  MethodResult getSalesRef(const QVariantList &a) override { return sales(a, false); }
  MethodResult getAdvertising(const QVariantList &a) override {
    QVariantMap params;
    const QDateTime cutoff = cutoffArg(a.value(0));
    PacketQueryBuilder b;
    b.addColumn(QStringLiteral("l.") + q("Ref"),
                db::FieldDef{QStringLiteral("Ref"), db::FieldType::Alpha, 12, false, false},
                QStringLiteral("Listings"));
    b.addTable(schema::kAdText, QStringLiteral("a"), QStringLiteral("AdText"));
    params.insert(QStringLiteral("cutoff"), cutoff.date());
    QString where = QStringLiteral("WHERE a.%1 >= :cutoff").arg(q("ChangeDate"));
    where += refCondition(QStringLiteral("l.") + q("Ref"), a.value(1).toString(), params);
    return packetResult(b.run(QStringLiteral("FROM %1 a JOIN %2 l ON l.%3 = a.%4 %5 ORDER BY l.%6, a.%7")
                                  .arg(q("ADTEXT"), q("LISTINGS"), q("Code"), q("Listing"), where, q("Ref"), q("AdNo")),
                              params));
  }
  MethodResult getActivityRef(const QVariantList &a) override { return activity(a, true); }
  MethodResult getActivity(const QVariantList &a) override { return activity(a, false); }
  MethodResult getPicture(const QVariantList &a) override {
    return fileResult(pictureFile(c.picturesDir, a.value(0).toString(), pictureNumber(a.value(1))));
  }
  MethodResult getNewPhotos(const QVariantList &a) override {
    const int days = a.value(0).toInt();
    const int n = pictureNumber(a.value(2));
    const QString filter = a.value(1).toString();
    const QString folder =
        n > 1 ? resolveInside(c.picturesDir, {QStringLiteral("Pic%1").arg(n)}, false, true) : c.picturesDir;
    const QDateTime since = QDateTime::currentDateTime().addDays(-qMax(0, days));
    QStringList codes;
    for (const QString &name : filesIn(folder, {QStringLiteral("*.bmp"), QStringLiteral("*.jpg")})) {
      const QString code = QFileInfo(name).completeBaseName();
      if (code.startsWith(filter, Qt::CaseInsensitive) &&
          QFileInfo(folder + QLatin1Char('/') + name).lastModified() >= since &&
          !codes.contains(code, Qt::CaseInsensitive))
        codes << code;
    }
    return textResult(lines(codes));
  }
  MethodResult getMediaList(const QVariantList &a) override {
    return textResult(lines(filesIn(mediaFolder(c.mediaDir, a.value(0).toString()))));
  }
  MethodResult getMediaFile(const QVariantList &a) override {
    const QString folder = mediaFolder(c.mediaDir, a.value(0).toString());
    resolveInside(c.mediaDir, {a.value(1).toString()});  // the name's own check, even without a folder
    return folder.isEmpty() ? MethodResult() : fileResult(resolveInside(folder, {a.value(1).toString()}));
  }
  MethodResult getLetters(const QVariantList &a) override {
    const QString mask = checkedMask(a.value(1).toString());
    const QString sub = a.value(0).toString();
    const QString folder = sub.isEmpty() ? c.lettersDir : resolveInside(c.lettersDir, {sub}, false, true);
    return textResult(lines(filesIn(folder, {mask})));
  }
  MethodResult getThisLetter(const QVariantList &a) override {
    const QString sub = a.value(1).toString();
    return fileResult(sub.isEmpty() ? resolveInside(c.lettersDir, {a.value(0).toString()})
                                    : resolveInside(c.lettersDir, {sub, a.value(0).toString()}));
  }
  MethodResult getReportList(const QVariantList &) override {
    return textResult(lines(filesIn(c.reportsDir, {QStringLiteral("*.qr2")})));
  }
  MethodResult getReport(const QVariantList &a) override {
    return fileResult(resolveInside(c.reportsDir, {a.value(0).toString()}));
  }
  MethodResult getTaskTemplateList(const QVariantList &) override {
    PacketQueryBuilder b;
    const db::TableDef *def = db::registry().find(schema::kTaskTemplateHeader);
    for (const char *name : {"ShortCode", "Description", "Target"})
      b.addColumn(QStringLiteral("h.") + q(name), def->fields().at(def->fieldIndex(QString::fromLatin1(name))),
                  QStringLiteral("TaskTemplateHeader"));
    return packetResult(
        b.run(QStringLiteral("FROM %1 h ORDER BY h.%2").arg(q("TASKTEMPLATEHEADER"), q("ShortCode")), {}));
  }
  MethodResult getTaskTemplate(const QVariantList &a) override {
    QVariantMap params;
    PacketQueryBuilder b;
    b.addTable(schema::kTaskTemplateItems, QStringLiteral("i"), QStringLiteral("TaskTemplateItems"));
    params.insert(QStringLiteral("code"), a.value(0).toString());
    return packetResult(b.run(QStringLiteral("FROM %1 i WHERE i.%2 = :code ORDER BY i.%3")
                                  .arg(q("TASKTEMPLATEITEMS"), q("ShortCode"), q("LineOrder")),
                              params));
  }
  MethodResult getContacts(const QVariantList &a) override {
    QVariantMap params;
    const QString status = a.value(0).toString().trimmed().toUpper();
    if (status != QLatin1String("SOL") && status != QLatin1String("SP"))
      throw SyncError(SyncErrorKind::BadArguments,
                      QStringLiteral("Contacts are served only by status \"SOL\" or \"SP\", not \"%1\"")
                          .arg(a.value(0).toString()));
    PacketQueryBuilder b;
    b.addTable(schema::kContact, QStringLiteral("c"), QStringLiteral("Contact"));
    params.insert(QStringLiteral("status"), status);
    return packetResult(b.run(
        QStringLiteral("FROM %1 c WHERE upper(c.%2) = :status ORDER BY c.%3").arg(q("CONTACT"), q("Status"), q("Code")),
        params));
  }
  MethodResult getCodeData(const QVariantList &a) override {
    QVariantMap params;
    PacketQueryBuilder b;
    b.addTable(schema::kCodeData, QStringLiteral("d"), QStringLiteral("CodeData"));
    params.insert(QStringLiteral("type"), a.value(0).toString());
    return packetResult(
        b.run(QStringLiteral("FROM %1 d WHERE d.%2 = :type ORDER BY d.%3").arg(q("CODEDATA"), q("TypeID"), q("Code")),
              params));
  }

private:
  // GetSalesRef, and GetSalesRefSuburb (`bySuburb`): the sales whose property is in one of the
  // sent suburbs.
  MethodResult sales(const QVariantList &a, bool bySuburb) {
    QVariantMap params;
    const QDateTime cutoff = cutoffArg(a.value(1));
    PacketQueryBuilder b;
    b.addTable(schema::kSales, QStringLiteral("s"), QStringLiteral("sales"));
    b.addTable(schema::kProperty, QStringLiteral("p"), QStringLiteral("propSales"),
               {QStringLiteral("Code"), QStringLiteral("Owner")});
    params.insert(QStringLiteral("cutoff"), cutoff.date());
    QString where = QStringLiteral("WHERE s.%1 >= :cutoff").arg(q("ChangeDate"));
    where += refCondition(QStringLiteral("s.") + q("Ref"), a.value(0).toString(), params);
    if (bySuburb) {
      QStringList names;
      const QStringList suburbs = SplitCommaText(a.value(2).toString(), CommaTextRules{false, true, false});
      for (const QString &s : suburbs) {
        if (s.isEmpty())
          continue;
        const QString name = QStringLiteral("sub%1").arg(names.size());
        params.insert(name, s.toUpper());
        names << QLatin1Char(':') + name;
      }
      where += names.isEmpty()
                   ? QStringLiteral(" AND 1 = 0")
                   : QStringLiteral(" AND upper(p.%1) IN (%2)").arg(q("Suburb"), names.join(QLatin1String(", ")));
    }
    SyncPacket p = b.run(QStringLiteral("FROM %1 s LEFT JOIN %2 p ON p.%3 = s.%4 %5 ORDER BY s.%6, s.%3")
                             .arg(q("SALES"), q("PROPERTY"), q("Code"), q("Property"), where, q("SaleDate")),
                         params);
    addPictureFields(p, c.picturesDir, QStringLiteral("Picture"));
    return packetResult(std::move(p));
  }
  // GetActivityRef (`byRef`: a date cutoff and a reference filter) and the older GetActivity.
  MethodResult activity(const QVariantList &a, bool byRef) {
    QVariantMap params;
    const QDateTime cutoff = byRef ? a.value(0).toDateTime() : cutoffArg(a.value(0));
    PacketQueryBuilder b;
    b.addColumn(QStringLiteral("l.") + q("Ref"),
                db::FieldDef{QStringLiteral("ListingRef"), db::FieldType::Alpha, 12, false, false},
                QStringLiteral("Listings"));
    b.addColumn(QStringLiteral("c.") + q("LinkCode"),
                db::FieldDef{QStringLiteral("ContactLinkCode"), db::FieldType::Alpha, 10, false, false},
                QStringLiteral("Contact"));
    b.addTable(schema::kActivity, QStringLiteral("a"), QStringLiteral("Activity"));
    params.insert(QStringLiteral("cutoff"), cutoff.date());
    QString where = QStringLiteral("WHERE a.%1 >= :cutoff").arg(q("ChangeDate"));
    if (byRef)
      where += refCondition(QStringLiteral("l.") + q("Ref"), a.value(2).toString(), params);
    return packetResult(b.run(
        QStringLiteral("FROM %1 a LEFT JOIN %2 l ON l.%3 = a.%4 LEFT JOIN %5 c ON c.%3 = a.%6 %7 "
                       "ORDER BY a.%8, a.%3")
            .arg(q("ACTIVITY"), q("LISTINGS"), q("Code"), q("Listing"), q("CONTACT"), q("Contact"), where, q("Date_")),
        params));
  }

  const SyncServerConfig &c;
};

}  // namespace

MethodResult runSyncMethod(const SyncServerConfig &config, const QString &method, const QVariantList &args) {
  const SyncMethod *m = findSyncMethod(method);
  if (!m || !m->run)
    throw SyncError(SyncErrorKind::UnknownMethod, QStringLiteral("The server has no method %1").arg(method));
  OfficeMethods methods(config);
  return (methods.*m->run)(args);
}

}  // namespace kivo::sync

// Advert template groups and lines.
#include "data/listings/AdvertTemplateData.h"

#include "common/IniFile.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace kivo {

namespace adverttemplatedata {

// Keeps advert template groups and their ordered lines in two tables, and moves lines between
// groups or in and out of text files. One shared instance holds both tables open for display,
// while changes are made by separate SQL statements. After a change the affected table is
// therefore refreshed, and where there is a transaction of the method's own, after its commit. A
// line is known by its group and its order number, so callers must go on with the order a method
// returns, as it can differ from the one asked for.
std::unique_ptr<T__dmAdvertTemplates> &advertTemplatesInstance() {
  static std::unique_ptr<T__dmAdvertTemplates> dm;
  return dm;
}

const QString kTemplatesAlias = QStringLiteral("KIVO");

void execTemplates(const QString &sql, const QVariantList &params) { db::ExecQuery(sql, kTemplatesAlias, params); }

}  // namespace adverttemplatedata

using namespace adverttemplatedata;

T__dmAdvertTemplates::T__dmAdvertTemplates(QObject *parent)
    : QObject(parent),
      tATHeader(QStringLiteral("ADVERTTEMPLATEHEADER")),
      tATItems(QStringLiteral("ADVERTTEMPLATEITEMS")) {
  tATHeader.setDatabaseName(kTemplatesAlias);
  tATItems.setDatabaseName(kTemplatesAlias);
  tATHeader.open();
  tATItems.open();
}

T__dmAdvertTemplates::~T__dmAdvertTemplates() = default;

// The code is taken from the counter inside the same transaction as the insert that uses it.
int T__dmAdvertTemplates::NewGroup(const QString &description) {
  db::Transaction tx;
  const int code =
      db::GetNextCodeFromCntFile(kTemplatesAlias, QStringLiteral("AdvertTemplateHeader"), QStringLiteral("Code"));
  execTemplates(QStringLiteral("INSERT INTO ADVERTTEMPLATEHEADER (Code, Description) VALUES (?, ?)"),
                {code, description});
  tx.commit();
  tATHeader.refresh();
  return code;
}

void T__dmAdvertTemplates::RenameGroup(int code, const QString &description) {
  execTemplates(QStringLiteral("UPDATE ADVERTTEMPLATEHEADER SET Description = ? WHERE Code = ?"), {description, code});
  tATHeader.refresh();
}

// Lines and header go in one transaction, so a failure cannot leave lines without their group. The
// inner block ends the transaction before the tables are read again.
void T__dmAdvertTemplates::DeleteGroup(int code) {
  {
    db::Transaction tx;
    execTemplates(QStringLiteral("DELETE FROM ADVERTTEMPLATEITEMS WHERE GroupID = ?"), {code});
    execTemplates(QStringLiteral("DELETE FROM ADVERTTEMPLATEHEADER WHERE Code = ?"), {code});
    tx.commit();
  }
  tATItems.refresh();
  tATHeader.refresh();
}

// Case is ignored, and when several groups share the description the lowest code wins. With no
// match min() gives null, which becomes 0; ImportFile relies on 0 meaning "none".
int T__dmAdvertTemplates::FindGroup(const QString &description) {
  return db::OpenQueryField(
             QStringLiteral("SELECT min(Code) FROM ADVERTTEMPLATEHEADER WHERE UPPER(Description) = UPPER(?)"),
             kTemplatesAlias, {description})
      .toInt();
}

QStringList T__dmAdvertTemplates::Lines(int groupId) {
  db::Query q(kTemplatesAlias);
  q.setSql(QStringLiteral("SELECT BodyText FROM ADVERTTEMPLATEITEMS WHERE GroupID = :g ORDER BY LineOrder"));
  q.setParam(QStringLiteral("g"), groupId);
  q.open();
  QStringList out;
  for (q.first(); !q.eof(); q.next())
    out << q.fieldAt(0).asString();
  return out;
}

// An empty group gives null and so 0, which makes 1 the first order when a caller adds one.
int T__dmAdvertTemplates::LastLineOrder(int groupId) {
  return db::OpenQueryField(QStringLiteral("SELECT max(LineOrder) FROM ADVERTTEMPLATEITEMS WHERE GroupID = ?"),
                            kTemplatesAlias, {groupId})
      .toInt();
}

bool T__dmAdvertTemplates::lineExists(int groupId, int lineOrder) {
  return db::CountRows(QStringLiteral("SELECT GroupID FROM ADVERTTEMPLATEITEMS WHERE GroupID = ? AND LineOrder = ?"),
                       kTemplatesAlias, {groupId, lineOrder}) > 0;
}

// Keeps the wanted order if the group does not use it, otherwise goes past the end. With orders 1,
// 2 and 5 in the group, 3 stays 3 but 2 becomes 6.
int T__dmAdvertTemplates::freeOrder(int groupId, int wanted) {
  return lineExists(groupId, wanted) ? LastLineOrder(groupId) + 1 : wanted;
}

int T__dmAdvertTemplates::AppendLine(int groupId, const QString &text) {
  db::Transaction tx;
  const int counted =
      db::GetNextCodeFromCntFile(kTemplatesAlias, QStringLiteral("AdvertTemplateItems"), QStringLiteral("LineOrder"));
  // The counter's number may already be used in this group, for example by imported lines, which
  // are numbered without the counter.
  const int order = freeOrder(groupId, counted);
  execTemplates(QStringLiteral("INSERT INTO ADVERTTEMPLATEITEMS (GroupID, LineOrder, BodyText) VALUES (?, ?, ?)"),
                {groupId, order, text});
  tx.commit();
  tATItems.refresh();
  return order;
}

void T__dmAdvertTemplates::SetLineText(int groupId, int lineOrder, const QString &text) {
  execTemplates(QStringLiteral("UPDATE ADVERTTEMPLATEITEMS SET BodyText = ? WHERE GroupID = ? AND LineOrder = ?"),
                {text, groupId, lineOrder});
  tATItems.refresh();
}

void T__dmAdvertTemplates::DeleteLine(int groupId, int lineOrder) {
  execTemplates(QStringLiteral("DELETE FROM ADVERTTEMPLATEITEMS WHERE GroupID = ? AND LineOrder = ?"),
                {groupId, lineOrder});
  tATItems.refresh();
}

// The line keeps its order number in the new group when that is free there, otherwise it becomes
// the last line.
int T__dmAdvertTemplates::MoveLine(int groupId, int lineOrder, int toGroupId) {
  if (groupId == toGroupId)
    return lineOrder;
  int order = lineOrder;
  {
    db::Transaction tx;
    order = freeOrder(toGroupId, lineOrder);
    execTemplates(QStringLiteral("UPDATE ADVERTTEMPLATEITEMS SET GroupID = ?, LineOrder = ? "
                                 "WHERE GroupID = ? AND LineOrder = ?"),
                  {toGroupId, order, groupId, lineOrder});
    tx.commit();
  }
  tATItems.refresh();
  return order;
}

// Swaps order numbers with the nearest line above or below; gaps do not matter. With orders 1, 4
// and 6, moving 4 up finds 1 and parks at 7: 4 becomes 7, 1 becomes 4, then 7 becomes 1.
bool T__dmAdvertTemplates::exchange(int groupId, int lineOrder, bool up) {
  const QString neighbourSql =
      up ? QStringLiteral("SELECT max(LineOrder) FROM ADVERTTEMPLATEITEMS WHERE GroupID = ? AND LineOrder < ?")
         : QStringLiteral("SELECT min(LineOrder) FROM ADVERTTEMPLATEITEMS WHERE GroupID = ? AND LineOrder > ?");
  bool changed = false;
  {
    db::Transaction tx;
    const QVariant neighbour = db::OpenQueryField(neighbourSql, kTemplatesAlias, {groupId, lineOrder});
    // The first or last line has no neighbour on that side. Nothing has been written yet, so
    // leaving without a commit or refresh loses nothing.
    if (neighbour.isNull() || !lineExists(groupId, lineOrder))
      return false;
    const int other = neighbour.toInt();
    // Through a free value, so the key (GroupID, LineOrder) never holds two rows at once.
    const int parked = LastLineOrder(groupId) + 1;
    const QString move =
        QStringLiteral("UPDATE ADVERTTEMPLATEITEMS SET LineOrder = ? WHERE GroupID = ? AND LineOrder = ?");
    execTemplates(move, {parked, groupId, lineOrder});
    execTemplates(move, {lineOrder, groupId, other});
    execTemplates(move, {other, groupId, parked});
    tx.commit();
    changed = true;
  }
  tATItems.refresh();
  return changed;
}

bool T__dmAdvertTemplates::MoveLineUp(int groupId, int lineOrder) { return exchange(groupId, lineOrder, true); }

bool T__dmAdvertTemplates::MoveLineDown(int groupId, int lineOrder) { return exchange(groupId, lineOrder, false); }

// Answers the number of lines written, so 0 is a successful export of an empty group and -1 a
// failure. QSaveFile puts the new file in place only at commit, so a failed write leaves an
// existing file as it was.
int T__dmAdvertTemplates::ExportGroup(int groupId, const QString &file, QString *error) {
  const QStringList lines = Lines(groupId);
  QByteArray bytes;
  for (const QString &line : lines)
    bytes += encodeWindows1252(line) + "\r\n";
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    if (error)
      *error = out.errorString();
    return -1;
  }
  return int(lines.size());
}

QString AdvertGroupNameOfFile(const QString &file) {
  QString name = QFileInfo(file).fileName();
  // The 8 characters cut are ".Adverts" itself: "Spring.adverts" gives "Spring", while
  // "Spring.txt" keeps its ending.
  if (name.endsWith(QLatin1String(".Adverts"), Qt::CaseInsensitive))
    name.chop(8);
  return name;
}

// Answers the group's code, or 0 when the file cannot be read. An empty file still finds or
// creates its group but adds no lines.
int T__dmAdvertTemplates::ImportFile(const QString &file, QString *error) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error)
      *error = in.errorString();
    return 0;
  }
  const QString text = decodeWindows1252(in.readAll());
  QStringList lines = text.split(QLatin1Char('\n'));
  // "a\r\n\r\nb\r\n" splits into four parts; the empty last one goes, and the blank line in the
  // middle stays as a line.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // what follows the last line end is no line
  for (QString &line : lines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
  const QString name = AdvertGroupNameOfFile(file);
  int group = 0;
  {
    db::Transaction tx;
    // A group already bearing the file's name is extended, not replaced, so importing the same
    // file twice gives its lines twice.
    group = FindGroup(name);
    if (group == 0)
      group = NewGroup(name);
    int order = LastLineOrder(group);
    for (const QString &line : lines)
      execTemplates(QStringLiteral("INSERT INTO ADVERTTEMPLATEITEMS (GroupID, LineOrder, BodyText) VALUES (?, ?, ?)"),
                    {group, ++order, line});
    tx.commit();
  }
  tATHeader.refresh();
  tATItems.refresh();
  return group;
}

T__dmAdvertTemplates *dmAdvertTemplates() { return advertTemplatesInstance().get(); }

// Repeated calls answer the same instance. After FreeAdvertTemplates earlier references are
// invalid, and the next call builds a new one.
T__dmAdvertTemplates &CreateAdvertTemplates() {
  if (!advertTemplatesInstance())
    advertTemplatesInstance() = std::make_unique<T__dmAdvertTemplates>();
  return *advertTemplatesInstance();
}

void FreeAdvertTemplates() { advertTemplatesInstance().reset(); }

}  // namespace kivo

#include "moc_AdvertTemplateData.cpp"

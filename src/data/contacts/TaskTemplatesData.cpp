// Task templates: applying, building, copying and the task template file.
#include "data/contacts/TaskTemplatesData.h"

#include "data/contacts/TaskTemplateFile.h"
#include "data/core/StdCalcFields.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Transaction.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cmath>

namespace kivo {

namespace TaskTemplatesDataDetail {

const QString kTemplatesAlias = QStringLiteral("KIVO");
const QString kTemplateItemsTable = QStringLiteral("TASKTEMPLATEITEMS");
const QString kTemplateHeaderTable = QStringLiteral("TASKTEMPLATEHEADER");
constexpr qint64 kTemplateSecondsPerDay = 24 * 60 * 60;

// QPointer becomes null by itself when the module is deleted, however that happens, so
// CreateTaskTemplateData() can tell that it must build a new one.
QPointer<T__dmTaskTemplates> gTaskTemplateModule;

// The template's items in LineOrder.
void openItems(db::Query &q, const QString &shortCode) {
  q.setSql(QStringLiteral("SELECT * FROM tasktemplateitems WHERE shortcode = :code ORDER BY lineorder"));
  q.setParam(QStringLiteral("code"), shortCode);
  q.open();
}

// Posts the item being appended, or throws so the template's transaction leaves no half template.
void postItem(db::Table &items) {
  if (!items.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The template item could not be saved"),
                      kTemplateItemsTable);
}

}  // namespace TaskTemplatesDataDetail

using namespace TaskTemplatesDataDetail;

// Whole days count on the calendar and the fraction is the time on the clock, so a change of
// daylight saving in between moves neither the day nor the time.
QDateTime TemplateItemDateTime(const QDate &start, double daysAfterStart) {
  // Rounding to whole seconds first absorbs the error of a fraction that a double can't hold
  // exactly. For example, 1.5 gives 129600 seconds, which is one day and 43200 seconds, so noon on
  // the day after the start.
  const qint64 seconds = std::llround(daysAfterStart * kTemplateSecondsPerDay);
  qint64 days = seconds / kTemplateSecondsPerDay;
  qint64 secondOfDay = seconds % kTemplateSecondsPerDay;
  // Division in C++ rounds towards zero, so a negative offset leaves a negative rest. For -0.25
  // that is 0 days and -21600 seconds; borrowing a day makes it -1 day and 64800 seconds, 18:00 on
  // the day before the start.
  if (secondOfDay < 0) {
    secondOfDay += kTemplateSecondsPerDay;
    --days;
  }
  return QDateTime(start.addDays(days), QTime(0, 0).addSecs(int(secondOfDay)));
}

// The inverse of TemplateItemDateTime(): 06:00 three days after the start gives 3.25, and 18:00 on
// the day before gives -1 + 0.75 = -0.25.
double DaysAfterStart(const QDate &start, const QDateTime &when) {
  return double(start.daysTo(when.date())) + double(QTime(0, 0).secsTo(when.time())) / kTemplateSecondsPerDay;
}

// The C locale keeps the day names English whatever the user's regional settings.
QString TemplateItemWeekday(const QDateTime &when) { return QLocale::c().toString(when.date(), QStringLiteral("ddd")); }

QString TemplateItemWhen(const QDateTime &when) {
  const QString date = when.date().toString(QStringLiteral("dd/MM/yyyy"));
  // Exactly midnight counts as having no time, so only the date is shown.
  return when.time() == QTime(0, 0) ? date : date + u' ' + when.time().toString(QStringLiteral("h:mm:ss AP"));
}

int NextTemplateLineOrder(int lastLineOrder) {
  // Rounds down to a hundred, then goes one hundred further: 0 gives 100, 150 gives 200 and 200
  // gives 300. The negative branch rounds down as well, where plain division would round up: -50
  // becomes -100 and gives 0.
  const int base = lastLineOrder >= 0 ? lastLineOrder / 100 * 100 : -((-lastLineOrder + 99) / 100) * 100;
  return base + 100;
}

T__dmTaskTemplates::T__dmTaskTemplates(QObject *parent) : QObject(parent) {
  setObjectName(QStringLiteral("__dmTaskTemplates"));
  tTTHeader.setObjectName(QStringLiteral("tTTHeader"));
  tTTItems.setObjectName(QStringLiteral("tTTItems"));
  // Only a header whose Code is still 0 draws a new number, so editing a saved template keeps its
  // Code. InsertHeader() borrows this handler for its own table.
  tTTHeader.beforePost = [](db::Dataset &ds) {
    if (ds.field("Code").asInteger() == 0)
      ds.field("Code").setAsInteger(
          db::GetNextCodeFromCntFile(kTemplatesAlias, QStringLiteral("TaskTemplateHeader"), QStringLiteral("code")));
  };
  // This reaches only rows added through tTTItems. The methods below that open their own items
  // table have to fill ByDefault themselves.
  tTTItems.onNewRecord = [](db::Dataset &ds) { ds.field("ByDefault").setAsBoolean(true); };
  // The items follow the current header by ShortCode. The link is made before either table opens,
  // and the header opens first so that the items have a master row to follow.
  tTTItems.setMasterLink(&tTTHeader, {QStringLiteral("ShortCode")}, {QStringLiteral("ShortCode")});
  tTTHeader.open();
  tTTItems.open();
}

T__dmTaskTemplates::~T__dmTaskTemplates() = default;

bool T__dmTaskTemplates::TemplateExists(const QString &shortCode) {
  db::Query q;
  q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM tasktemplateheader WHERE shortcode = :code"));
  q.setParam(QStringLiteral("code"), shortCode);
  q.open();
  // COUNT(*) gives one row even when nothing matches, so the field can be read without testing for
  // an empty result.
  return q.field("n").asInteger() > 0;
}

bool T__dmTaskTemplates::LocateTemplate(const QString &shortCode) {
  return tTTHeader.locate(QStringLiteral("ShortCode"), shortCode);
}

QList<TTemplateLine> T__dmTaskTemplates::TemplateLines(const QString &shortCode, const QDate &start) {
  db::Query q;
  openItems(q, shortCode);
  QList<TTemplateLine> lines;
  // Each line starts out ticked as the item's ByDefault says. LineOrder goes along because
  // ApplyTemplate() uses it to find the item again.
  for (bool more = q.first(); more; more = q.next())
    lines.append({q.field("LineOrder").asInteger(), q.field("Description").asString(),
                  TemplateItemDateTime(start, q.field("DaysAfterStart").asFloat()), q.field("ByDefault").asBoolean()});
  return lines;
}

// From each line only the tick, the LineOrder and the date and time are used; the rest is read
// from the stored item again. Lines without a tick are skipped, and the result is the number of
// activities made. A failure throws before the commit, so the activities are saved together or not
// at all.
int T__dmTaskTemplates::ApplyTemplate(const QString &shortCode, int contact, int listing,
                                      const QList<TTemplateLine> &lines) {
  // Without a signed-in permission the salesperson code stays empty and nothing is given to the
  // office.
  const TPermission *permission = UserPermission();
  const QString acting = permission ? permission->SperCode : QString();
  const bool office = permission && permission->OfficeInstall;
  db::Transaction tx(kTemplatesAlias);
  if (!TemplateExists(shortCode))
    throw db::DbError(db::DbErrorKind::NotFound,
                      QStringLiteral("The task template \"%1\" no longer exists").arg(shortCode), kTemplateHeaderTable);
  db::Query items;
  openItems(items, shortCode);
  db::Table activity(QStringLiteral("ACTIVITY"));
  activity.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
  activity.open();
  int made = 0;
  for (const TTemplateLine &line : lines) {
    if (!line.ticked)
      continue;
    // The template may have changed since TemplateLines() was called. A ticked item that is gone
    // stops the whole run instead of being left out silently.
    if (!items.locate(QStringLiteral("LineOrder"), line.lineOrder))
      throw db::DbError(
          db::DbErrorKind::NotFound,
          QStringLiteral("Item %1 of the task template \"%2\" no longer exists").arg(line.lineOrder).arg(shortCode),
          kTemplateItemsTable);
    const QString type = items.field("ActivityType").asString().trimmed();
    // "S" always means the acting salesperson. Any other value, blank included, means the office,
    // but only on an office installation; elsewhere it falls back to the salesperson too.
    const bool forOffice = items.field("TargetAgent").asString().trimmed() != QLatin1String("S") && office;
    activity.append();
    activity.field("Description").setAsString(items.field("ActivityDescription").asString());
    activity.field("Listing").setAsInteger(listing);
    const bool agentTask = type == QLatin1String("T") || type == QLatin1String("A");
    // With a listing, the types "T" and "A" are tied to the listing alone. For contact 12 and
    // listing 7, type "T" stores contact 0 and another type stores 12; with listing 0 the contact
    // is kept for every type.
    activity.field("Contact").setAsInteger(listing != 0 && agentTask ? 0 : contact);
    activity.field("Sper").setAsString(forOffice ? QStringLiteral("O") : acting);
    activity.field("ShowOn").setAsString(items.field("OnCalendar").asBoolean() ? QStringLiteral("Y")
                                                                               : QStringLiteral("N"));
    // Date and time come from the line and are not worked out again from DaysAfterStart, so a
    // change the caller made to them is kept.
    activity.field("Date_").setAsDate(line.when.date());
    activity.field("Time_").setValue(line.when.time());
    activity.field("TypeID").setAsString(type);
    activity.field("Completed").setAsString(QStringLiteral("N"));
    if (!activity.post())
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("The activity could not be saved"),
                        activity.displayName());
    ++made;
  }
  tx.commit();
  return made;
}

// Works on a table of its own, so the current row of tTTHeader is not disturbed. Callers run it
// inside their transaction together with the items, and refresh tTTHeader afterwards to show the
// new row.
void T__dmTaskTemplates::InsertHeader(const QString &shortCode, const QString &description, const QString &target) {
  db::Table header(kTemplateHeaderTable);
  header.beforePost = tTTHeader.beforePost;
  header.open();
  header.append();
  header.field("ShortCode").setAsString(shortCode);
  header.field("Description").setAsString(description);
  header.field("Target").setAsString(target);
  if (!header.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The template could not be saved"),
                      kTemplateHeaderTable);
}

// Takes away the items and the header in two statements, so the caller must hold a transaction for
// them to go together. A code that matches nothing deletes nothing.
void T__dmTaskTemplates::DeleteRows(const QString &shortCode) {
  db::Query::execSql(kTemplatesAlias, QStringLiteral("DELETE FROM tasktemplateitems WHERE shortcode = :code"),
                     {{QStringLiteral("code"), shortCode}});
  db::Query::execSql(kTemplatesAlias, QStringLiteral("DELETE FROM tasktemplateheader WHERE shortcode = :code"),
                     {{QStringLiteral("code"), shortCode}});
}

bool T__dmTaskTemplates::CreateFromActivities(const QString &shortCode, const QString &description,
                                              const QString &target, const QDate &start,
                                              const QList<TActivityRow> &rows) {
  // The check and its message come before the transaction starts, so no transaction is held open
  // while the user reads the dialog.
  if (TemplateExists(shortCode)) {
    messageDlg(QStringLiteral("Error, shortcode already exists"), MsgType::Error, Ok);
    return false;
  }
  {
    // The surrounding block ends the transaction before tTTHeader is refreshed. If anything
    // throws, the commit is skipped and no header is left without its items.
    db::Transaction tx(kTemplatesAlias);
    InsertHeader(shortCode, description, target);
    db::Table items(kTemplateItemsTable);
    items.open();
    // Items are numbered 1, 2, 3 in the order of the rows given, which is the order openItems()
    // later sorts by.
    int order = 0;
    for (const TActivityRow &row : rows) {
      items.append();
      items.field("ShortCode").setAsString(shortCode);
      items.field("LineOrder").setAsInteger(++order);
      items.field("Description").setAsString(row.description);
      items.field("ActivityDescription").setAsString(row.description);
      items.field("TargetAgent").setAsString(QStringLiteral("S"));
      // Case and surrounding blanks are ignored, so "y " counts as yes; everything else, empty
      // included, counts as no.
      items.field("OnCalendar")
          .setAsBoolean(row.showOn.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0);
      items.field("ForContact").setAsBoolean(false);
      items.field("ForListing").setAsBoolean(true);
      items.field("ForSale").setAsBoolean(false);
      items.field("ByDefault").setAsBoolean(true);
      // A row without a valid time is taken as midnight. With a start on the 1st, an activity on
      // the 3rd at 09:00 is stored as 2.375.
      items.field("DaysAfterStart")
          .setAsFloat(DaysAfterStart(start, QDateTime(row.date, row.time.isValid() ? row.time : QTime(0, 0))));
      items.field("ActivityType").setAsString(row.typeId);
      postItem(items);
    }
    tx.commit();
  }
  tTTHeader.refresh();
  return true;
}

bool T__dmTaskTemplates::CopyTemplate(const QString &fromShortCode, const QString &newShortCode) {
  // The code must be exactly 4 characters, blanks counted. This refusal shows no message, unlike
  // the one for a code already in use.
  if (newShortCode.size() != 4)
    return false;
  if (TemplateExists(newShortCode)) {
    messageDlg(QStringLiteral("Error, shortcode already exists"), MsgType::Error, Ok);
    return false;
  }
  {
    db::Transaction tx(kTemplatesAlias);
    db::Query from;
    openItems(from, fromShortCode);
    // Only the items are copied. The new header starts with an empty Description and Target.
    InsertHeader(newShortCode, QString(), QString());
    db::Table items(kTemplateItemsTable);
    items.open();
    for (bool more = from.first(); more; more = from.next()) {
      items.append();
      items.field("ShortCode").setAsString(newShortCode);
      // Fields are matched by name, so their order doesn't matter. Calculated fields can't be
      // stored, and ShortCode is passed over because it would put the item back under the old
      // template. LineOrder is copied, which keeps the sequence.
      for (const db::FieldDef &f : from.fieldDefs())
        if (!f.calculated && f.name.compare(QLatin1String("ShortCode"), Qt::CaseInsensitive) != 0 &&
            items.hasField(f.name))
          items.field(f.name).setValue(from.field(f.name).value());
      postItem(items);
    }
    tx.commit();
  }
  tTTHeader.refresh();
  return true;
}

// Asks nothing, so any confirmation is up to the caller.
void T__dmTaskTemplates::DeleteTemplate(const QString &shortCode) {
  {
    db::Transaction tx(kTemplatesAlias);
    DeleteRows(shortCode);
    tx.commit();
  }
  tTTHeader.refresh();
}

db::DataPacket T__dmTaskTemplates::ExportPacket(const QString &shortCode) {
  db::DataPacket packet;
  // The fields come from the table's definition, not from the rows, so a template without items
  // still exports its full field list.
  const db::TableDef def = db::registry().get(kTemplateItemsTable);
  for (const db::FieldDef &f : def.fields())
    if (!f.calculated)
      packet.fields.append(f);
  db::Query q;
  openItems(q, shortCode);
  for (bool more = q.first(); more; more = q.next()) {
    QVariantList row;
    for (const db::FieldDef &f : std::as_const(packet.fields)) {
      const db::Field v = q.field(f.name);
      // A null goes out as an invalid QVariant, which the binary writer stores as an absent value
      // and not as zero or an empty text.
      row << (v.isNull() ? QVariant() : v.value());
    }
    packet.rows.push_back(row);
  }
  return packet;
}

void T__dmTaskTemplates::ExportTemplate(const QString &shortCode, const QString &fileName, TemplateFileForm form) {
  writeTaskTemplateFile(fileName, ExportPacket(shortCode), form);
}

// A file that can't be read is reported here and gives Stopped, so callers see no DbError from
// reading. The file's name without its last extension becomes the template's name: "Sale.v2.tasks"
// gives "Sale.v2".
T__dmTaskTemplates::ImportResult T__dmTaskTemplates::ImportTemplateFile(const QString &fileName) {
  db::DataPacket packet;
  try {
    packet = readTaskTemplateFile(fileName);
  } catch (const db::DbError &e) {
    messageDlg(QStringLiteral("The task template file %1 cannot be imported: %2")
                   .arg(QFileInfo(fileName).fileName(), e.message()),
               MsgType::Error, Ok);
    return ImportResult::Stopped;
  }
  return ImportTemplateData(packet, QFileInfo(fileName).completeBaseName());
}

T__dmTaskTemplates::ImportResult T__dmTaskTemplates::ImportTemplateData(const db::DataPacket &packet,
                                                                        const QString &name) {
  const db::TableDef def = db::registry().get(kTemplateItemsTable);
  // Every field of the items, found by name in any case; the packet's own order does not matter.
  QList<int> source;
  // The list holds, for each stored field in the order of the definition, its position in the
  // packet. One missing field stops the import before anything is asked or written.
  for (const db::FieldDef &f : def.fields()) {
    if (f.calculated)
      continue;
    const int at = packet.fieldIndex(f.name);
    if (at < 0) {
      messageDlg(QStringLiteral("The task template \"%1\" cannot be imported: it has no field %2").arg(name, f.name),
                 MsgType::Error, Ok);
      return ImportResult::Stopped;
    }
    source << at;
  }
  if (packet.rows.empty()) {
    showMessage(QStringLiteral("Nothing to import"));
    return ImportResult::NothingToImport;
  }
  const int shortCodeAt = packet.fieldIndex(QStringLiteral("ShortCode"));
  // Only the first row's code counts. Every item is later saved under the code settled here,
  // whatever its own row says.
  QString code = packet.rows.front().value(shortCodeAt).toString();
  bool overwrite = false;
  if (TemplateExists(code)) {
    const DlgButton answer =
        messageDlg(QStringLiteral("You already have a template with the code of %1 do you want to overwrite (delete) "
                                  "the existing template?")
                       .arg(code),
                   MsgType::Warning, Yes | No | Abort);
    if (answer == Yes) {
      // Yes only notes the choice. The old rows are deleted later, inside the transaction that
      // writes the new ones.
      overwrite = true;
    } else if (answer == No) {
      QString typed;
      if (!inputQuery(QStringLiteral("Enter a new code"), QStringLiteral("the new code must be 4 characters"), typed))
        return ImportResult::Stopped;
      typed = typed.trimmed();
      // The typed code is tested again, since it could belong to yet another template. There is no
      // second prompt: a blank or used code ends the import.
      if (typed.isEmpty() || TemplateExists(typed)) {
        showMessage(QStringLiteral("this code also exists or is blank - aborting"));
        return ImportResult::Stopped;
      }
      code = typed;
    } else {
      return ImportResult::Stopped;
    }
  }
  try {
    // The old template goes only when the new one is written whole.
    db::Transaction tx(kTemplatesAlias);
    if (overwrite)
      DeleteRows(code);
    InsertHeader(code, name, QStringLiteral("L"));
    db::Table items(kTemplateItemsTable);
    items.open();
    int i = 0;
    for (const QVariantList &row : packet.rows) {
      ++i;
      items.append();
      int column = 0;
      // This loop must skip the same fields as the one that filled the list, because column moves
      // on only for stored fields; otherwise values would land in the wrong fields. A row shorter
      // than the packet's field list gives an invalid value for the missing ones.
      for (const db::FieldDef &f : def.fields()) {
        if (f.calculated)
          continue;
        if (f.name.compare(QLatin1String("ShortCode"), Qt::CaseInsensitive) == 0)
          items.field(f.name).setAsString(code);
        else
          items.field(f.name).setValue(row.value(source[column]));
        ++column;
      }
      if (!items.post())
        throw db::DbError(db::DbErrorKind::General,
                          QStringLiteral("Item %1 of the task template could not be saved").arg(i),
                          kTemplateItemsTable);
    }
    tx.commit();
  } catch (const db::DbError &e) {
    // The transaction was local to the try block and is already gone when this message appears, so
    // nothing stays locked while the user reads it.
    messageDlg(QStringLiteral("The task template \"%1\" was not imported: %2").arg(name, e.message()), MsgType::Error,
               Ok);
    tTTHeader.refresh();
    return ImportResult::Stopped;
  }
  tTTHeader.refresh();
  return ImportResult::Imported;
}

// The module is made on first use and has no parent, so it lives until FreeTaskTemplateData() or
// another delete. Later calls return the same object.
T__dmTaskTemplates &CreateTaskTemplateData() {
  if (!gTaskTemplateModule)
    gTaskTemplateModule = new T__dmTaskTemplates;
  return *gTaskTemplateModule;
}

// Null before the first CreateTaskTemplateData() and after the module is freed; unlike that
// function it creates nothing.
T__dmTaskTemplates *TaskTemplateData() { return gTaskTemplateModule; }

// Deleting null does nothing, so this may be called twice or without a module. References handed
// out earlier are no longer valid afterwards.
void FreeTaskTemplateData() { delete gTaskTemplateModule.data(); }

}  // namespace kivo

#include "moc_TaskTemplatesData.cpp"

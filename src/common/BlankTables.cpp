// The blank-table set: creating missing tables with the rows a new data file carries.
#include "common/BlankTables.h"

#include "common/ExtraAdvertCode.h"
#include "common/LoginSecrets.h"

#include "common/schema/ContactSearch.h"
#include "common/schema/Tables.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace kivo {

namespace {

QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> values) {
  QVariantMap m;
  for (const auto &[name, value] : values)
    m.insert(QString::fromLatin1(name), value);
  return m;
}

struct Code {
  const char *typeId;
  const char *shortCode;
  const char *description;
  int group;
};

// CONTTYPE's group of the vendor types: group 1 is the "All" group, which the label editor keeps
// from taking new labels, and the shipped buyer types are group 2.
constexpr int kVendorGroup = 3;

// The codes the program itself tests, so that a new office sees them described from the start.
// An office extends these lists; CONTTYPE's vendor types sit under one group head (no Short).
const Code kCodes[] = {
    {"LSTAT", "A", "Available", 0},
    {"LSTAT", "C", "Conditional / Under Offer", 0},
    {"LSTAT", "P", "Prospect", 0},
    {"LSTAT", "W", "Withdrawn", 0},
    // Listing Enquiry records the sale when a listing is given the status shown as this text.
    {"LSTAT", "S", "Confirmed / SOLD", 0},
    {"LSTAT", "F", "Listed with Another Firm", 0},
    {"LSTAT", "B", "Sold by Another Firm", 0},
    {"LISTTYPE", "AUC", "Auction", 0},
    {"LISTTYPE", "TEN", "Tender", 0},
    {"CONTTYPE", "", "Vendors", kVendorGroup},
    {"CONTTYPE", "VEND", "Current Vendor", kVendorGroup},
    {"CONTTYPE", "VEAP", "Appraisal Vendor", kVendorGroup},
    {"CONTTYPE", "VESA", "Past Vendor (Sold)", kVendorGroup},
    {"CONTTYPE", "VESF", "Vendor Sold by Another Firm", kVendorGroup},
    {"CONTTYPE", "VEFO", "Vendor with Another Firm", kVendorGroup},
    {"CONTTYPE", "VEW", "Withdrawn Vendor", kVendorGroup},
    {"BSTATUS", "A", "Active", 0},
    {"BSTATUS", "D", "Other", 0},
    {"BSTATUS", "SP", "Salesperson", 0},
    {"BSTATUS", "SOL", "Solicitor", 0},
    {"SPTYPES", "CURR", "Current", 0},
    {"PHONE", "H", "Home", 0},
    {"PHONE", "W", "Work", 0},
    {"PHONE", "M", "Mobile", 0},
    {"PHONE", "F", "Fax", 0},
    {"AREAUNIT", "M2", "Square Metres", 0},
    {"AREAUNIT", "F2", "Square Feet", 0},
    {"AREAUNIT", "HA", "Hectares", 0},
    {"AREAUNIT", "AC", "Acres", 0},
    {"SALESRC", "O", "Own Office", 0},
    {"SALESRC", "R", "Statistics Files", 0},
};

// Every list the program names has a head. Coded fields store the short code, but for the home
// styles and buyer locations, whose rows have no short code (their editors show none): those store
// the description, which their editor holds to the width of the fields that store it.
struct ListHead {
  const char *typeId;
  const char *stores;  // CODEHEAD's Return: "S" the short code, "D" the description
};

const ListHead kLists[] = {{"CATEGORY", "S"}, {"LSTAT", "S"},   {"LISTTYPE", "S"}, {"LOOKFOR", "S"},  {"CONTTYPE", "S"},
                           {"BSTATUS", "S"},  {"SPTYPES", "S"}, {"STYLE", "D"},    {"LOCATION", "D"}, {"TENURE", "S"},
                           {"RSNEG", "S"},    {"PHONE", "S"},   {"AREAUNIT", "S"}, {"CHATTELS", "S"}, {"SALESRC", "S"}};

// The merge codes of plain-text letters (code set "RE"): code, dataset of the report data, field.
// Every code the text editor's "MergeFields" menu inserts has one; docs/letter-codes.md lists them.
struct LetterCodeRow {
  const char *name;
  const char *fileId;
  const char *field;
};

const LetterCodeRow kLetterCodes[] = {
    {"CODE", "Listings", "Ref"},
    {"PRICE", "Listings", "DisplayPrice"},
    {"ST_NO.", "Prop", "St_No"},
    {"STREET", "Prop", "Street"},
    {"SUBURB", "Prop", "Suburb"},
    {"ADDRESS", "Prop", "StreetStNo"},
    {"LIST_DATE", "Listings", "ListDate"},
    {"CATEGORY", "Listings", "CatDesc"},
    {"BEDS", "Listings", "Bedrooms"},
    {"BED_COMMENT", "Listings", "BedCmt"},
    {"LAND_AREA", "Prop", "LandArea"},
    {"FLOOR_AREA", "Prop", "FloorArea"},
    {"AGE", "Prop", "YearBuilt"},
    {"GV", "Prop", "GV"},
    {"LV", "Prop", "LV"},
    {"NEXTOPENHOME", "Listings", "NextOHDate"},
    {"AD_HEADING", "AdText", "Heading"},
    {"AD_TEXT", "AdText", "Text"},
    {"FEATURES", "AdText", "PlainTextFeatures"},
    {"AD_FEATURES", "AdText", "AdFeatures"},
    {"WEBLINK", "Listings", "WebSite"},
    {"VEND_ADD1", "Vendor", "Add1"},
    {"VEND_ADD2", "Vendor", "Add2"},
    {"VEND_ADD3", "Vendor", "Add3"},
    {"VEND_SURNAME", "Vendor", "Surname"},
    {"VEND_T&I", "Vendor", "Tit_Init"},
    {"VEND_GREETING", "Vendor", "Greeting"},
    {"VEND_PH_PVT", "Vendor", "Ph1"},
    {"VEND_PH_BUS", "Vendor", "Ph2"},
    {"VEND_NAME", "Vendor", "FullName"},
    {"BUY_NAME", "Contact", "FullName"},
    {"BUY_GREET", "Contact", "Greeting"},
    {"BUY_TITLE", "Contact", "Tit_Init"},
    {"BUY_ADD1", "Contact", "Add1"},
    {"BUY_ADD2", "Contact", "Add2"},
    {"BUY_ADD3", "Contact", "Add3"},
    {"SPCURR_FULLNAME", "SperCurr", "FullName"},
    {"SPCURR_FULLPHONE", "SperCurr", "FullPhone"},
    {"SPCURR_EMAIL", "SperCurr", "EMail"},
    {"LIST_BY_PHONE", "Spers", "Ph1"},
    {"LIST_BY_POSITION", "Spers", "Occupation"},
    {"SPER_EMAIL", "Spers", "EMail"},
    {"SPER_FULLNAME", "Spers", "FullName"},
    {"SPER_PH1", "Spers", "Ph1"},
    {"SPER_PH2", "Spers", "Ph2"},
    {"SPER_PH3", "Spers", "Ph3"},
    {"SPER_FULLPHONE", "Spers", "FullPhone"},
    {"LIST_BY_FIRSTNAME", "Spers", "Greeting"},
    {"DATE", "", "DATE"},
    {"EXTRA_LEGAL", "SysFile", "Add1"},
    {"COY_ADD1", "SysFile", "Add2"},
    {"COY_ADD3", "SysFile", "Add3"},
    {"COY_NAME", "SysFile", "CompanyName"},
    {"COY_FAX", "SysFile", "Fax"},
    {"COY_PHONE", "SysFile", "Phone"},
};

void insertRows(const QString &table, const QList<QVariantMap> &rows) {
  db::Table t(table);
  t.open();
  for (const QVariantMap &r : rows) {
    t.append();
    for (auto it = r.cbegin(); it != r.cend(); ++it)
      t.field(it.key()).setValue(it.value());
    if (!t.post())
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("A blank row of %1 was refused").arg(table), table);
  }
  t.close();
}

}  // namespace

QStringList startupTableNames() {
  return {QStringLiteral("ADPAPER"),         QStringLiteral("ListingAlterations"),
          QStringLiteral("PropertyStuff"),   QStringLiteral("BrackleyExtra"),
          QStringLiteral("RsSale"),          QStringLiteral("AgentCodeTranslation"),
          QStringLiteral("RealENZ_Main"),    QStringLiteral("PhotosOnline"),
          QStringLiteral("ListingCategory"), QStringLiteral("SuburbTranslation")};
}

QList<QVariantMap> blankRows(const QString &table) {
  QList<QVariantMap> rows;
  if (table.compare(schema::kSystem, Qt::CaseInsensitive) == 0) {
    // One settings row: system number 1, an office installation without a start-up password,
    // New Zealand's GST rate, references "L00001" and prospects "Z00001", and the report clauses
    // the system file editor offers first. The office's own details (name, address, GST number,
    // bank account, logo, franchise) stay empty: no value would be right for another office.
    // Residential stays empty so that the first start asks which kinds of property the office does.
    rows << row({{"Sys_No", 1},
                 {"Sper", QStringLiteral("*")},
                 {"GSTRate", 15.0},
                 {"ListPrefix", QStringLiteral("L")},
                 {"ProspectPrefix", QStringLiteral("Z")},
                 {"FromClause", QStringLiteral("For more information please contact")},
                 {"PrivateClause", QStringLiteral("Private and Confidential.  If found please contact")},
                 {"CMAClause", QStringLiteral("While we have taken care to compile this report from reliable sources "
                                              "we are unable to guarantee the accuracy in whole or part")}});
  } else if (table.compare(schema::kCodeHead, Qt::CaseInsensitive) == 0) {
    for (const ListHead &list : kLists)
      rows << row({{"TypeID", QString::fromLatin1(list.typeId)}, {"Return", QString::fromLatin1(list.stores)}});
  } else if (table.compare(schema::kCodeData, Qt::CaseInsensitive) == 0) {
    int code = 0;
    for (const Code &c : kCodes)
      rows << row({{"Code", ++code},
                   {"TypeID", QString::fromLatin1(c.typeId)},
                   {"Short", QString::fromLatin1(c.shortCode)},
                   {"Description", QString::fromLatin1(c.description)},
                   {"GroupID", c.group}});
  } else if (table.compare(schema::kLetFd, Qt::CaseInsensitive) == 0) {
    for (const LetterCodeRow &c : kLetterCodes)
      rows << row({{"TypeID", QStringLiteral("RE")},
                   {"Display_Name", QString::fromLatin1(c.name)},
                   {"FileID", QString::fromLatin1(c.fileId)},
                   {"Field", QString::fromLatin1(c.field)}});
  } else if (table.compare(schema::kTmpRange, Qt::CaseInsensitive) == 0) {
    rows << QVariantMap();  // the one date-range row, no range yet
  }
  return rows;
}

bool createBlankTable(const QString &table) {
  const db::TableDef &def = db::registry().get(table);
  bool created = false;
  // The table and its rows are one step: a table without its rows would never get them (the rows
  // go in only at creation), so a failure rolls the table back with them.
  db::withSchemaLock(def.alias(), [&] {
    if (!db::createTable(def))
      return;
    const QList<QVariantMap> rows = blankRows(def.name());
    if (!rows.isEmpty())
      insertRows(def.name(), rows);
    created = true;
  });
  return created;
}

QStringList createBlankTables(const QString &alias) {
  QStringList created;
  for (const db::TableDef &t : db::registry().tablesOf(alias))
    if (createBlankTable(t.name()))
      created << t.name();
  return created;
}

QStringList createStartupTables() {
  QStringList created;
  // Every start asks for these: the tables there are listed once (a question per table, each
  // under its own lock, was a dozen round trips to a server apiece), and only those missing are
  // made. Called under the schema lock, the list stays true until they are.
  QHash<QString, QStringList> live;  // by alias
  for (const QString &name : startupTableNames()) {
    const db::TableDef &def = db::registry().get(name);
    const QString alias = def.alias().toUpper();
    if (!live.contains(alias))
      live.insert(alias, db::liveTableNames(def.alias()));
    if (live.value(alias).contains(def.sqlName().toLower()))
      continue;
    if (createBlankTable(name))
      created << def.name();
  }
  return created;
}

namespace {

// The workstation's part, the descriptions already registered.
QStringList prepareRegisteredWorkstationTables() {
  QStringList created;
  db::withSchemaLock(schema::kTmpAlias, [&] {
    // The workstation's tables listed once, and only those missing made (a look per table, each
    // under a lock of its own, was four statements apiece at every start).
    QSet<QString> live;
    for (const QString &name : db::liveTableNames(schema::kTmpAlias))
      live.insert(name.toLower());
    const bool newTmp = !live.contains(QStringLiteral("calendar"));
    for (const db::TableDef &t : db::registry().tablesOf(schema::kTmpAlias))
      if (!live.contains(t.sqlName().toLower()) && createBlankTable(t.name()))
        created << t.name();
    upgradeSchemaFrom(schema::kTmpAlias, newTmp, db::schemaVersion(schema::kTmpAlias));
  });
  return created;
}

}  // namespace

QStringList prepareWorkstationTables() {
  schema::registerTables();
  return prepareRegisteredWorkstationTables();
}

QStringList prepareDataTables(bool *newFolder, const std::function<void()> &giveStarterLists, bool withWorkstation) {
  // Without the workstation's part the caller ran it, which registered the descriptions.
  if (withWorkstation)
    schema::registerTables();
  QStringList created;
  bool isNew = false;
  // One step per database under its schema lock: a second workstation starting on the same new
  // data at the same moment waits, then finds every table made and the settings row in place.
  db::withSchemaLock(schema::kKivoAlias, [&] {
    isNew = !db::tableExists(schema::kKivoAlias, QString(schema::kSystem));
    created = isNew ? createBlankTables(schema::kKivoAlias) : createStartupTables();
    // Read once: the starter lists do not change it, and each question is a round trip to a server.
    const int version = db::schemaVersion(schema::kKivoAlias);
    // Before the upgrade records the current version, and in the same step: a second workstation
    // starting at the same moment waits, then finds the version recorded and gives nothing.
    if (giveStarterLists && (isNew || version < schema::kStarterListsVersion))
      giveStarterLists();
    upgradeSchemaFrom(schema::kKivoAlias, isNew, version);
    // A CONTACT rebuilt since the last start lost the search index's triggers or indexes.
    schema::ensureContactSearch(schema::kKivoAlias);
  });
  if (newFolder)
    *newFolder = isNew;
  if (withWorkstation)
    created << prepareRegisteredWorkstationTables();
  return created;
}

void upgradeSchema(const QString &alias, bool newlyCreated) {
  upgradeSchemaFrom(alias, newlyCreated, db::schemaVersion(alias));
}

void upgradeSchemaFrom(const QString &alias, bool newlyCreated, int version) {
  if (version >= schema::kSchemaVersion)
    return;
  // Tables just made carry every index of their description already.
  if (!newlyCreated && version < 1) {
    // 1: CONTACT's index by status and link code, which the salesperson choice reads at start.
    if (db::tableExists(alias, QString(schema::kContact)))
      db::createMissingIndexes(db::registry().get(QString(schema::kContact)));
  }
  if (!newlyCreated && version < 2) {
    // 2: SALES's index by sale date, which the sales page's period reads.
    if (db::tableExists(alias, QString(schema::kSales)))
      db::createMissingIndexes(db::registry().get(QString(schema::kSales)));
  }
  if (!newlyCreated && version < 3 && alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0) {
    // 3: LETFD as plain-text letters read it: its TypeID (older tables had only the code, dataset
    // and field; their rows are the "RE" set), and the shipped "RE" rows when it has none.
    upgradeLetterCodes();
  }
  if (!newlyCreated && version < 4 && alias.compare(schema::kTmpAlias, Qt::CaseInsensitive) == 0) {
    // 4: the workstation's CALENDAR keyed, so a calendar reads in month order. It holds only the
    // last calendar run's grid, which every run builds anew: made again empty.
    const db::TableDef &calendar = db::registry().get(QStringLiteral("CALENDAR"));
    if (db::tableExists(alias, calendar.sqlName()) && !db::compareTable(calendar).isEmpty()) {
      db::dropTable(calendar);
      db::createTable(calendar);
    }
  }
  if (!newlyCreated && version < 4) {
    // 4: ACTIVITY's Listing_Date_Idx newest first, as a listing's history reads it.
    if (db::tableExists(alias, QString(schema::kActivity)))
      db::replaceChangedIndexes(db::registry().get(QString(schema::kActivity)));
  }
  if (!newlyCreated && version < 5) {
    // 5: ACTIVITY's index by salesperson among the open activities, which the to-do list reads.
    if (db::tableExists(alias, QString(schema::kActivity)))
      db::createMissingIndexes(db::registry().get(QString(schema::kActivity)));
  }
  if (!newlyCreated && version < 6) {
    // 6: the orders that the screens' first windows read, served by an index rather than a sort
    // of the whole table: CONTACT's by surname for the contact picker.
    for (const QLatin1String table : {schema::kContact})
      if (db::tableExists(alias, QString(table)))
        db::createMissingIndexes(db::registry().get(QString(table)));
  }
  if (!newlyCreated && version < 7) {
    // 7: PROPERTY's by street, for "Lookup Sale" ordered by street.
    if (db::tableExists(alias, QString(schema::kProperty)))
      db::createMissingIndexes(db::registry().get(QString(schema::kProperty)));
  }
  if (!newlyCreated && version < 8) {
    // 8: SALES's index by reference: a read-in asks for a sale of the listing before adding one,
    // which otherwise read every sale of the office for each.
    if (db::tableExists(alias, QString(schema::kSales)))
      db::createMissingIndexes(db::registry().get(QString(schema::kSales)));
  }
  if (!newlyCreated && version < 9 && alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0) {
    // 9: the code-list heads as the lists are stored (older folders had "S" for every list, so
    // a home style or buyer location chosen in its combo was stored empty).
    upgradeCodeHeads();
  }
  if (version < 10 && alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0) {
    // 10: the contact picker's search index (new folders too: it is no index of a description).
    schema::ensureContactSearch(alias);
  }
  if (!newlyCreated && version < schema::kVendorLabelsGroupVersion &&
      alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0) {
    // The shipped vendor labels out of the "All" group, where the label editor adds no label.
    upgradeVendorLabelsGroup();
  }
  if (!newlyCreated && version < schema::kExtraAdvertCodesVersion &&
      alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0) {
    // Extra adverts from the tenth on out of the cut codes they shared with the first ones.
    upgradeExtraAdvertCodes();
  }
  if (!newlyCreated && version < schema::kLoginColumnsVersion &&
      alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0) {
    // The login's columns wide enough for a hash, once, where every login used to ask the server.
    WidenLoginColumns();
  }
  db::setSchemaVersion(alias, schema::kSchemaVersion);
}

QStringList upgradeCodeHeads() {
  QStringList done;
  const QString heads(schema::kCodeHead);
  if (!db::tableExists(schema::kKivoAlias, heads) || !db::tableExists(schema::kKivoAlias, QString(schema::kCodeData)))
    return done;
  // The lists holding a row with a short code: their fields may hold those codes, so a head
  // that says so is left as it is.
  QSet<QString> withShorts;
  {
    db::Query q;
    q.setDatabaseName(schema::kKivoAlias);
    q.setSql(QStringLiteral("SELECT DISTINCT TypeID FROM CODEDATA WHERE Short IS NOT NULL AND TRIM(Short) <> ''"));
    q.open();
    for (q.first(); !q.eof(); q.next())
      withShorts << q.fieldAt(0).asString().trimmed().toUpper();
  }
  db::Table t(heads);
  t.open();
  QHash<QString, QString> present;  // TypeID in capitals -> Return
  for (t.first(); !t.eof(); t.next())
    present.insert(t.field(QStringLiteral("TypeID")).asString().trimmed().toUpper(),
                   t.field(QStringLiteral("Return")).asString().trimmed().toUpper());
  for (const ListHead &list : kLists) {
    const QString typeId = QString::fromLatin1(list.typeId);
    const QString stores = QString::fromLatin1(list.stores);
    const auto it = present.constFind(typeId);
    if (it == present.constEnd()) {
      // Without a head a code combo stores nothing at all.
      t.append();
      t.field(QStringLiteral("TypeID")).setAsString(typeId);
      t.field(QStringLiteral("Return")).setAsString(stores);
      if (!t.post())
        throw db::DbError(db::DbErrorKind::General, QStringLiteral("The list head %1 was refused").arg(typeId), heads);
      done << QStringLiteral("%1: head added, stores %2").arg(typeId, stores);
    } else if (stores == QLatin1String("D") && *it != stores && !withShorts.contains(typeId)) {
      if (!t.locate(QStringLiteral("TypeID"), typeId, {.caseInsensitive = true}))
        continue;
      t.edit();
      t.field(QStringLiteral("Return")).setAsString(stores);
      if (!t.post())
        throw db::DbError(db::DbErrorKind::General, QStringLiteral("The list head %1 was refused").arg(typeId), heads);
      done << QStringLiteral("%1: stores the description (was \"%2\")").arg(typeId, *it);
    }
  }
  t.close();
  for (const QString &line : done)
    qInfo("Code-list heads upgraded: %s", qPrintable(line));
  return done;
}

QStringList upgradeExtraAdvertCodes() {
  QStringList done;
  const QString adText(schema::kAdText);
  if (!db::tableExists(schema::kKivoAlias, adText))
    return done;
  struct Cut {
    QVariant listing;
    int adNo;
    QString stored;
  };
  QList<Cut> cuts;
  {
    db::Query q;
    q.setDatabaseName(schema::kKivoAlias);
    q.setSql(QStringLiteral("SELECT Listing, AdNo, AdPaper FROM ADTEXT WHERE AdNo >= 10 AND AdPaper LIKE 'ADVRT%'"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
      const int adNo = q.fieldAt(1).asInteger();
      const QString stored = q.fieldAt(2).asString();
      // Only the code the program gave: a publication the office chose stays.
      if (stored == CutExtraAdvertPaperCode(adNo))
        cuts.append({q.fieldAt(0).value(), adNo, stored});
    }
  }
  db::Transaction tx(schema::kKivoAlias);
  for (const Cut &c : cuts) {
    const QString code = ExtraAdvertPaperCode(c.adNo);
    db::ExecQuery(QStringLiteral("UPDATE ADTEXT SET AdPaper = ? WHERE Listing = ? AND AdNo = ? AND AdPaper = ?"),
                  schema::kKivoAlias, {code, c.listing, c.adNo, c.stored});
    done << QStringLiteral("listing %1, advert %2: %3 -> %4").arg(c.listing.toString()).arg(c.adNo).arg(c.stored, code);
  }
  tx.commit();
  for (const QString &line : done)
    qInfo("Extra advert codes upgraded: %s", qPrintable(line));
  return done;
}

QStringList upgradeVendorLabelsGroup() {
  QStringList done;
  const QString codeData(schema::kCodeData);
  if (!db::tableExists(schema::kKivoAlias, codeData))
    return done;
  QSet<QString> shipped;  // the vendor labels' short codes
  for (const Code &c : kCodes)
    if (c.group == kVendorGroup && qstrcmp(c.typeId, "CONTTYPE") == 0 && *c.shortCode)
      shipped << QString::fromLatin1(c.shortCode);
  QList<QVariant> moving;  // codes of the head and the shipped labels in group 1
  int heads = 0;
  int labels = 0;
  QStringList others;
  {
    db::Query q;
    q.setDatabaseName(schema::kKivoAlias);
    q.setSql(
        QStringLiteral("SELECT Code, Short, Description FROM CODEDATA WHERE UPPER(TypeID) = 'CONTTYPE' AND "
                       "GroupID = 1"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
      const QString shortCode = q.fieldAt(1).asString().trimmed().toUpper();
      if (shortCode.isEmpty())
        ++heads;
      else if (shipped.contains(shortCode))
        ++labels;
      else {
        others << shortCode + QStringLiteral(" - ") + q.fieldAt(2).asString().trimmed();
        continue;
      }
      moving << q.fieldAt(0).asInteger();
    }
  }
  if (labels == 0)
    return done;
  if (heads != 1 || !others.isEmpty()) {
    // The office's own rows share the group: moving the head would hide them from the editor.
    qInfo("Vendor labels left in group 1: it also holds %d heads and the labels %s", heads,
          qPrintable(others.join(QStringLiteral(", "))));
    return done;
  }
  const auto groupInUse = [](int group) {
    return db::sql::scalar(db::connection(schema::kKivoAlias),
                           QStringLiteral("SELECT COUNT(*) FROM CODEDATA WHERE UPPER(TypeID) = 'CONTTYPE' AND "
                                          "GroupID = %1")
                               .arg(group))
               .toInt() > 0;
  };
  int group = kVendorGroup;
  if (groupInUse(group))
    group = db::sql::scalar(db::connection(schema::kKivoAlias),
                            QStringLiteral("SELECT MAX(GroupID) FROM CODEDATA WHERE UPPER(TypeID) = 'CONTTYPE'"))
                .toInt() +
            1;
  QStringList marks;
  for (int i = 0; i < moving.size(); ++i)
    marks << QStringLiteral("?");
  // One statement: the head and its labels move together or not at all.
  db::ExecQuery(QStringLiteral("UPDATE CODEDATA SET GroupID = %1 WHERE UPPER(TypeID) = 'CONTTYPE' AND GroupID = 1 "
                               "AND Code IN (%2)")
                    .arg(group)
                    .arg(marks.join(QLatin1Char(','))),
                schema::kKivoAlias, moving);
  done << QStringLiteral("CONTTYPE: the vendor head and %1 labels moved from group 1 to group %2")
              .arg(labels)
              .arg(group);
  for (const QString &line : done)
    qInfo("Code lists upgraded: %s", qPrintable(line));
  return done;
}

void upgradeLetterCodes() {
  const QString name(schema::kLetFd);
  if (!db::tableExists(schema::kKivoAlias, name))
    return;
  const db::TableDef &def = db::registry().get(name);
  if (db::compareTable(def).contains(QStringLiteral("Field TypeID is missing"))) {
    const db::FieldDef *typeId = def.findField(QStringLiteral("TypeID"));
    const QString table = db::Dialect::quote(def.sqlName());
    db::ExecQuery(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") +
                      db::Dialect::quote(typeId->sqlName()) + QLatin1Char(' ') +
                      db::dialectOf(def.alias()).columnType(*typeId),
                  def.alias());
    db::ExecQuery(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + db::Dialect::quote(typeId->sqlName()) +
                      QStringLiteral(" = ?"),
                  def.alias(), {QStringLiteral("RE")});
    db::createMissingIndexes(def);
  }
  db::Table codes(name);
  codes.open();
  for (codes.first(); !codes.eof(); codes.next())
    if (codes.field(QStringLiteral("TypeID")).asString() == QLatin1String("RE"))
      return;
  codes.close();
  insertRows(name, blankRows(name));
}

}  // namespace kivo

// A table opened with its first read waiting for the first use: the open runs no statement, and
// every way of using the dataset makes the read first and then behaves as after a plain open
// (the same record, values, calculated fields, counts, ends and events); a detail follows a master
// opened that way; a read that fails at the first use raises the error the open would have.
#include "DbFixture.h"
#include "TestEnv.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Sql.h"
#include "db/StatementCount.h"
#include "db/Transaction.h"

#include <functional>
#include <optional>
#include <tuple>

namespace kivo::db::testing {
namespace {

// PETS: each belongs to a PEOPLE row by Owner.
TableDef firstReadPetsDef() {
  TableDef t(QStringLiteral("PETS"), QStringLiteral("KIVO"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Owner"), FieldType::Long)
      .field(QStringLiteral("Name"), FieldType::Alpha, 10)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Owner_Order"), {QStringLiteral("Owner"), QStringLiteral("Code")});
  return t;
}

// Everything a caller can see of the current record and the rows, in one line.
QString firstReadSnapshot(Dataset &ds) {
  if (!ds.isActive())
    return QStringLiteral("closed");
  return QStringLiteral("state=%1 empty=%2 bof=%3 eof=%4 count=%5 recNo=%6 code=%7 name=%8 label=%9")
      .arg(int(ds.state()))
      .arg(ds.isEmpty())
      .arg(ds.bof())
      .arg(ds.eof())
      .arg(ds.recordCount())
      .arg(ds.recNo())
      .arg(ds.field(QStringLiteral("Code")).asString(), ds.field(QStringLiteral("Name")).asString(),
           ds.field(QStringLiteral("Label")).asString());
}

QString firstReadCode(Dataset &ds) { return ds.field(QStringLiteral("Code")).asString(); }

// What a move or a search answered, then the record it left current (read after it).
QString firstReadMoved(bool answer, Dataset &ds) { return QString::number(answer) + u':' + firstReadCode(ds); }

// A bookmark of PEOPLE's last row by Code, taken by a table of its own before the open (its
// statements are not the use's).
Bookmark firstReadLastRow;
void firstReadTakeLastRow(Table &) {
  Table other(QStringLiteral("PEOPLE"));
  other.open();
  other.last();
  firstReadLastRow = other.bookmark();
}

struct FirstUseCase {
  const char *name;
  // Uses the dataset as a caller would; returns what the caller learns.
  std::function<QString(Table &)> use;
  // first() and last() read their own record: the open's read and AfterScroll never come.
  bool dropsTheRead = false;
  // Set up before the open.
  std::function<void(Table &)> prepare = nullptr;
  // The use turns the dataset's events off first (a dataset without them takes another path):
  // the events are not compared.
  bool quiet = false;
};

const FirstUseCase kFirstUses[] = {
    {"FieldByName", [](Table &t) -> QString { return t.field(QStringLiteral("Name")).asString(); }},
    {"FieldByLiteral", [](Table &t) -> QString { return t.field("Name").asString(); }},
    {"FieldAt", [](Table &t) -> QString { return t.fieldAt(t.fieldIndex(QStringLiteral("City"))).asString(); }},
    {"HeldFieldHandle",
     [](Table &t) -> QString { return Field(&t, t.fieldIndex(QStringLiteral("Label"))).asString(); }},
    {"FieldIsNull", [](Table &t) -> QString { return QString::number(Field(&t, 0).isNull()); }},
    {"Eof", [](Table &t) -> QString { return QString::number(t.eof()); }},
    {"Bof", [](Table &t) -> QString { return QString::number(t.bof()); }},
    {"IsEmpty", [](Table &t) -> QString { return QString::number(t.isEmpty()); }},
    {"RecNo", [](Table &t) -> QString { return QString::number(t.recNo()); }},
    {"RecordCount", [](Table &t) -> QString { return QString::number(t.recordCount()); }},
    {"OldValue", [](Table &t) -> QString { return t.oldValue(QStringLiteral("Name")).toString(); }},
    {"BookmarkThere",
     [](Table &t) -> QString {
       const Bookmark here = t.bookmark();
       t.next();
       return firstReadMoved(t.gotoBookmark(here), t);
     }},
    {"GotoBookmark", [](Table &t) -> QString { return firstReadMoved(t.gotoBookmark(firstReadLastRow), t); }, false,
     firstReadTakeLastRow},
    {"BookmarkValid", [](Table &t) -> QString { return firstReadMoved(t.bookmarkValid(firstReadLastRow), t); }, false,
     firstReadTakeLastRow},
    {"Next", [](Table &t) -> QString { return firstReadMoved(t.next(), t); }},
    {"Prior", [](Table &t) -> QString { return firstReadMoved(t.prior(), t); }},
    {"MoveBy", [](Table &t) -> QString { return firstReadMoved(t.moveBy(2), t); }},
    {"First", [](Table &t) -> QString { return firstReadMoved(t.first(), t); }, true},
    {"Last", [](Table &t) -> QString { return firstReadMoved(t.last(), t); }, true},
    {"Locate",
     [](Table &t) -> QString { return firstReadMoved(t.locate(QStringLiteral("Name"), QStringLiteral("Cat")), t); }},
    {"LocateNone",
     [](Table &t) -> QString { return firstReadMoved(t.locate(QStringLiteral("Name"), QStringLiteral("Zoe")), t); }},
    {"FindKey", [](Table &t) -> QString { return firstReadMoved(t.findKey({3}), t); }},
    {"FindNearest",
     [](Table &t) -> QString {
       t.findNearest({3});
       return firstReadCode(t);
     }},
    {"Range",
     [](Table &t) -> QString {
       t.setRange({2}, {3});
       return firstReadCode(t);
     }},
    {"FilterSetBeforeUse",
     [](Table &t) -> QString {
       t.setFilter(QStringLiteral("City = 'Bergen'"));
       t.setFiltered(true);
       return firstReadCode(t);
     }},
    {"FilterChangedBeforeUse",
     [](Table &t) -> QString {
       t.setFilter(QStringLiteral("City = 'Oslo'"));
       return firstReadCode(t);
     },
     false,
     [](Table &t) {
       t.setFilter(QStringLiteral("City = 'Bergen'"));
       t.setFiltered(true);
     }},
    {"RangeOfAReopenedTableCancelled",
     [](Table &t) -> QString {
       t.setRange({2}, {3});
       t.close();
       t.open();
       t.cancelRange();
       return firstReadCode(t);
     }},
    {"FilterCallback",
     [](Table &t) -> QString {
       t.onFilterRecord = [](Dataset &ds) { return ds.field(QStringLiteral("Code")).asInteger() % 2 == 0; };
       t.setFiltered(true);
       return firstReadCode(t);
     }},
    {"IndexChanged",
     [](Table &t) -> QString {
       t.setIndexName(QStringLiteral("Code_Desc"));
       return firstReadCode(t);
     }},
    {"EditAndPost",
     [](Table &t) -> QString {
       const bool editing = t.edit();
       if (editing)
         t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Zed"));
       return QString::number(editing) + firstReadMoved(t.post(), t);
     }},
    {"Append",
     [](Table &t) -> QString {
       t.append();
       t.field(QStringLiteral("Code")).setAsInteger(9);
       t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Ivy"));
       return firstReadMoved(t.post(), t);
     }},
    {"InsertThenCancel",
     [](Table &t) -> QString {
       t.insert();
       return firstReadMoved(t.cancel(), t);
     }},
    {"PostAndCancelInBrowse",
     [](Table &t) -> QString {
       const bool posted = t.post();
       return QString::number(posted) + firstReadMoved(t.cancel(), t);
     }},
    {"Delete", [](Table &t) -> QString { return firstReadMoved(t.deleteRecord(), t); }},
    {"Refresh",
     [](Table &t) -> QString {
       t.refresh();
       return firstReadCode(t);
     }},
    {"AppendRecords",
     [](Table &t) -> QString {
       return firstReadMoved(t.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")},
                                             {{7, QStringLiteral("Gus")}, {8, QStringLiteral("Hal")}}) == 2,
                             t);
     }},
    {"AppendRecordsWithoutEvents",
     [](Table &t) -> QString {
       t.afterOpen = t.beforeScroll = t.afterScroll = nullptr;
       return firstReadMoved(t.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")},
                                             {{7, QStringLiteral("Gus")}, {8, QStringLiteral("Hal")}}) == 2,
                             t);
     },
     false, nullptr, true},
    {"PeekRows",
     [](Table &t) -> QString {
       QStringList seen;
       for (const Row &r : t.peekRows(Bookmark{}, true, 0, 10))
         seen << t.rowValue(r, t.fieldIndex(QStringLiteral("Label"))).toString();
       return seen.join(u',');
     }},
    {"PeekStoredFields",
     [](Table &t) -> QString {
       QStringList seen;
       for (const Row &r : t.peekRows(Bookmark{}, false, 1, 10, QList<int>{0}))
         seen << t.rowValue(r, 0).toString();
       return seen.join(u',');
     }},
    {"ReadNow",
     [](Table &t) -> QString {
       t.readPendingFirst();
       return firstReadCode(t);
     }},
};

struct FirstReadFixture {
  const char *name;
  bool rows;
};

class FirstReadWhenUsed : public DbTest,
                          public ::testing::WithParamInterface<std::tuple<FirstReadFixture, FirstUseCase>> {
protected:
  void fill() {
    ExecQuery(QStringLiteral("DELETE FROM people"), QStringLiteral("KIVO"), {});
    Table known(QStringLiteral("PEOPLE"));  // the tables there are listed, as a start has them
    known.open();
    if (!std::get<0>(GetParam()).rows)
      return;
    addPerson(1, QStringLiteral("Ann"), QStringLiteral("Oslo"));
    addPerson(2, QStringLiteral("Bob"), QStringLiteral("Bergen"));
    addPerson(3, QStringLiteral("Cat"), QStringLiteral("Bergen"));
    addPerson(4, QStringLiteral("Dan"), QStringLiteral("Oslo"));
  }

  struct Outcome {
    QString learnt;          // what the use answered, or the error it raised
    QString after;           // the dataset afterwards
    QStringList events;      // the dataset's events from the open on
    QStringList statements;  // what the open and the use asked of the database
    bool stillWaiting = true;
  };

  // The use on a fresh table opened either way, on the same stored rows.
  Outcome run(bool waiting) {
    fill();
    Table t(QStringLiteral("PEOPLE"));
    t.addCalculatedField(QStringLiteral("Label"), FieldType::Alpha, 40);
    t.onCalcFields = [](Dataset &ds) {
      ds.field(QStringLiteral("Label"))
          .setAsString(ds.field(QStringLiteral("Name")).asString() + u'/' +
                       ds.field(QStringLiteral("City")).asString());
    };
    Outcome out;
    t.afterOpen = [&](Dataset &) { out.events << QStringLiteral("afterOpen"); };
    t.beforeScroll = [&](Dataset &) { out.events << QStringLiteral("beforeScroll"); };
    t.afterScroll = [&](Dataset &ds) { out.events << QStringLiteral("afterScroll:") + firstReadCode(ds); };
    t.setReadFirstWhenUsed(waiting);
    if (const auto &prepare = std::get<1>(GetParam()).prepare)
      prepare(t);
    {
      const StatementLog log;
      t.open();
      if (waiting && !t.firstReadPending())
        ADD_FAILURE() << "the open read its first rows";
      try {
        out.learnt = std::get<1>(GetParam()).use(t);
      } catch (const DbError &e) {
        out.learnt = QStringLiteral("error %1: %2").arg(int(e.kind())).arg(e.message());
      }
      out.statements = log.statements();
    }
    out.stillWaiting = t.firstReadPending();
    out.after = firstReadSnapshot(t);
    return out;
  }
};

// The same answers, record and events, and the same statements in the same order: the read the
// open left is made once, before what the use asks (a read made after it, or twice, shows here).
TEST_P(FirstReadWhenUsed, TheFirstUseReadsAndBehavesAsAfterAPlainOpen) {
  const FirstUseCase &c = std::get<1>(GetParam());
  const Outcome plain = run(false);
  const Outcome waiting = run(true);
  EXPECT_FALSE(waiting.stillWaiting);
  EXPECT_EQ(waiting.learnt.toStdString(), plain.learnt.toStdString());
  EXPECT_EQ(waiting.after.toStdString(), plain.after.toStdString());
  QStringList expectedEvents = plain.events, expectedStatements = plain.statements;
  if (c.dropsTheRead) {
    if (expectedEvents.size() > 1 && expectedEvents.at(1).startsWith(QLatin1String("afterScroll")))
      expectedEvents.removeAt(1);  // the open's own AfterScroll
    if (!expectedStatements.isEmpty())
      expectedStatements.removeFirst();  // the open's read
  }
  if (!c.quiet) {
    EXPECT_EQ(waiting.events, expectedEvents);
  }
  EXPECT_EQ(waiting.statements.join(u'\n').toStdString(), expectedStatements.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Uses, FirstReadWhenUsed,
    ::testing::Combine(::testing::Values(FirstReadFixture{"Empty", false}, FirstReadFixture{"FourRows", true}),
                       ::testing::ValuesIn(kFirstUses)),
    [](const auto &row) { return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name; });

class FirstReadWhenUsedTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    m_pets.emplace(firstReadPetsDef());
    createMissingTables(QStringLiteral("KIVO"));
    addPerson(1, QStringLiteral("Ann"));
    addPerson(2, QStringLiteral("Bob"));
    for (const auto &[code, owner, name] :
         {std::tuple{11, 1, "Rex"}, std::tuple{12, 1, "Tom"}, std::tuple{21, 2, "Kit"}})
      ExecQuery(QStringLiteral("INSERT INTO pets (code, owner, name) VALUES (?, ?, ?)"), QStringLiteral("KIVO"),
                {code, owner, QString::fromLatin1(name)});
    Table known(QStringLiteral("PETS"));  // the tables there are listed, as a start has them
    known.open();
  }
  std::optional<ScopedTableDef> m_pets;

  static QStringList petNames(Dataset &pets) {
    QStringList out;
    for (; !pets.eof(); pets.next())
      out << pets.field(QStringLiteral("Name")).asString();
    return out;
  }
};

TEST_F(FirstReadWhenUsedTest, TheOpenAndACloseBeforeUseRunNoStatement) {
  Table t(QStringLiteral("PEOPLE"));
  t.setReadFirstWhenUsed(true);
  int opened = 0, scrolled = 0, closed = 0;
  t.afterOpen = [&](Dataset &) { ++opened; };
  t.afterScroll = [&](Dataset &) { ++scrolled; };
  t.afterClose = [&](Dataset &) { ++closed; };
  const StatementCount before = statementCount();
  {
    const StatementLog log;
    ASSERT_TRUE(t.open());
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.state(), DatasetState::Browse);
    EXPECT_TRUE(t.firstReadPending());
    t.close();
    EXPECT_TRUE(log.statements().isEmpty()) << log.statements().join(u'\n').toStdString();
  }
  EXPECT_EQ(statementCount().run, before.run);
  EXPECT_EQ(statementCount().prepared, before.prepared);
  EXPECT_FALSE(t.isActive());
  EXPECT_FALSE(t.firstReadPending());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(scrolled, 0);
  EXPECT_EQ(closed, 1);

  // Opened again, the first use reads once, and then no more than a plain open's dataset would.
  t.open();
  {
    const StatementLog log;
    EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Ann"));
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(log.matching(QStringLiteral("FROM \"people\"")), 1) << log.statements().join(u'\n').toStdString();
  }
  EXPECT_EQ(scrolled, 1);
}

// Opened with the controls off: turning them on works out no calculated field of a record not read
// yet (a calculation reading a field would make the read).
TEST_F(FirstReadWhenUsedTest, AnOpenWithTheControlsOffReadsNothingEither) {
  Table t(QStringLiteral("PEOPLE"));
  t.setReadFirstWhenUsed(true);
  t.addCalculatedField(QStringLiteral("Label"), FieldType::Alpha, 20);
  t.onCalcFields = [](Dataset &ds) {
    ds.field(QStringLiteral("Label")).setAsString(ds.field(QStringLiteral("Name")).asString() + u'!');
  };
  {
    const StatementLog log;
    {
      const ControlsDisabled quiet(t);
      t.open();
    }
    EXPECT_TRUE(log.statements().isEmpty()) << log.statements().join(u'\n').toStdString();
  }
  EXPECT_TRUE(t.firstReadPending());
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Ann!"));
}

// What a listener of the open's signals reads is the first read, made during the open: AfterOpen
// still comes before the record's AfterScroll, as after a plain open.
TEST_F(FirstReadWhenUsedTest, AReadDuringTheOpensSignalsKeepsAfterOpenFirst) {
  for (const bool waiting : {false, true}) {
    Table t(QStringLiteral("PEOPLE"));
    QStringList events;
    t.afterOpen = [&](Dataset &) { events << QStringLiteral("afterOpen"); };
    t.afterScroll = [&](Dataset &ds) { events << QStringLiteral("afterScroll:") + firstReadCode(ds); };
    QString heard;
    QObject::connect(&t, &Dataset::dataChanged, [&] {
      if (heard.isEmpty())
        heard = firstReadCode(t);
    });
    t.setReadFirstWhenUsed(waiting);
    t.open();
    EXPECT_EQ(heard, QStringLiteral("1")) << waiting;
    EXPECT_EQ(events, QStringList({QStringLiteral("afterOpen"), QStringLiteral("afterScroll:1")})) << waiting;
  }
}

// A detail waiting for its master's read fires AfterScroll when that read comes, also with no
// rows for the master's record, as a detail following its master's move does.
TEST_F(FirstReadWhenUsedTest, ADetailThatWaitedForItsMasterFiresAfterScrollWhenEmptyToo) {
  addPerson(0, QStringLiteral("Nil"));  // first by Code, without pets
  for (const bool waiting : {false, true}) {
    Table people(QStringLiteral("PEOPLE"));
    Table pets(QStringLiteral("PETS"));
    pets.setIndexName(QStringLiteral("Owner_Order"));
    pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
    int detailScrolls = 0;
    pets.afterScroll = [&](Dataset &) { ++detailScrolls; };
    pets.open();
    people.setReadFirstWhenUsed(waiting);
    people.open();
    EXPECT_TRUE(pets.isEmpty()) << waiting;
    EXPECT_EQ(detailScrolls, 1) << waiting;
  }
}

struct MasterDetailCase {
  const char *name;
  bool masterWaits;
  bool detailWaits;
  bool detailOpensFirst;  // the detail is open (and blocked) before its master opens
  bool masterMovesFirst;  // the master moves to its second row before the detail is read
  bool detailFirst;       // the detail's first use is first()
};

class FirstReadMasterDetail : public FirstReadWhenUsedTest, public ::testing::WithParamInterface<MasterDetailCase> {};

// The detail shows the pets of the master's current record, read once; the master's AfterScroll
// fires once for its first record.
TEST_P(FirstReadMasterDetail, TheDetailFollowsTheMastersRecord) {
  const MasterDetailCase &c = GetParam();
  Table people(QStringLiteral("PEOPLE"));
  Table pets(QStringLiteral("PETS"));
  pets.setIndexName(QStringLiteral("Owner_Order"));
  pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
  QStringList masterScrolls;
  people.afterScroll = [&](Dataset &ds) { masterScrolls << ds.field(QStringLiteral("Code")).asString(); };
  people.setReadFirstWhenUsed(c.masterWaits);
  pets.setReadFirstWhenUsed(c.detailWaits);
  {
    const StatementLog log;
    if (c.detailOpensFirst) {
      pets.open();
      people.open();
    } else {
      people.open();
      pets.open();
    }
    // A waiting master is read by a detail opened plainly after it, not before.
    const bool masterRead = !c.masterWaits || (!c.detailWaits && !c.detailOpensFirst);
    EXPECT_EQ(log.matching(QStringLiteral("FROM \"people\"")), masterRead ? 1 : 0)
        << log.statements().join(u'\n').toStdString();
    // A detail opened plainly reads its rows once, for the master's record.
    EXPECT_LE(log.matching(QStringLiteral("FROM \"pets\"")), c.detailWaits ? 0 : 1)
        << log.statements().join(u'\n').toStdString();
  }
  if (c.masterMovesFirst) {
    ASSERT_TRUE(people.next());
  }
  const StatementLog log;
  if (c.detailFirst)
    pets.first();
  const QStringList expected = c.masterMovesFirst ? QStringList{QStringLiteral("Kit")}
                                                  : QStringList{QStringLiteral("Rex"), QStringLiteral("Tom")};
  EXPECT_EQ(petNames(pets), expected);
  EXPECT_EQ(people.field(QStringLiteral("Code")).asInteger(), c.masterMovesFirst ? 2 : 1);
  EXPECT_EQ(masterScrolls, c.masterMovesFirst ? QStringList({QStringLiteral("1"), QStringLiteral("2")})
                                              : QStringList{QStringLiteral("1")});
  // The detail's rows for the master's record, read once (a statement more would be a read for a
  // record the master only passed through).
  EXPECT_LE(log.matching(QStringLiteral("FROM \"pets\"")), 1) << log.statements().join(u'\n').toStdString();

  // From then on the detail follows the master's moves as always.
  ASSERT_TRUE(c.masterMovesFirst ? people.prior() : people.next());
  pets.first();
  EXPECT_EQ(petNames(pets), c.masterMovesFirst ? QStringList({QStringLiteral("Rex"), QStringLiteral("Tom")})
                                               : QStringList{QStringLiteral("Kit")});
}

INSTANTIATE_TEST_SUITE_P(
    Opens, FirstReadMasterDetail,
    ::testing::Values(MasterDetailCase{"BothWait", true, true, false, false, false},
                      MasterDetailCase{"BothWaitDetailFirst", true, true, false, false, true},
                      MasterDetailCase{"MasterWaitsDetailPlain", true, false, false, false, false},
                      MasterDetailCase{"MasterPlainDetailWaits", false, true, false, false, false},
                      MasterDetailCase{"DetailOpenFirstMasterWaits", true, false, true, false, false},
                      MasterDetailCase{"DetailWaitsOpenFirstMasterWaits", true, true, true, false, false},
                      MasterDetailCase{"BothWaitMasterMoves", true, true, false, true, false},
                      MasterDetailCase{"DetailOpenFirstMasterWaitsMoves", true, false, true, true, false},
                      MasterDetailCase{"BothPlain", false, false, false, false, false}),
    [](const auto &row) { return std::string(row.param.name); });

// Something that hears the master's record change reads the detail: that is the detail's one read
// (its own first use, which made the master read, reads nothing more).
TEST_F(FirstReadWhenUsedTest, AReadOfTheDetailByTheMastersListenerIsItsOnlyRead) {
  Table people(QStringLiteral("PEOPLE"));
  Table pets(QStringLiteral("PETS"));
  pets.setIndexName(QStringLiteral("Owner_Order"));
  pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
  int detailScrolls = 0;
  pets.afterScroll = [&](Dataset &) { ++detailScrolls; };
  QString heard;
  QObject::connect(&people, &Dataset::recordChanged, [&] {
    if (heard.isEmpty() && pets.isActive())
      heard = pets.field(QStringLiteral("Name")).asString();
  });
  people.setReadFirstWhenUsed(true);
  pets.setReadFirstWhenUsed(true);
  people.open();
  pets.open();
  const StatementLog log;
  EXPECT_FALSE(pets.eof());
  EXPECT_EQ(heard, QStringLiteral("Rex"));
  EXPECT_EQ(pets.field(QStringLiteral("Name")).asString(), QStringLiteral("Rex"));
  EXPECT_EQ(log.matching(QStringLiteral("FROM \"pets\"")), 1) << log.statements().join(u'\n').toStdString();
  EXPECT_EQ(detailScrolls, 1);
}

// A detail linked to a waiting master once both are open reads the master's record, and the
// master's AfterScroll comes once, as the master's read makes it.
TEST_F(FirstReadWhenUsedTest, ALinkMadeToAWaitingMasterReadsItsRecord) {
  Table people(QStringLiteral("PEOPLE"));
  Table pets(QStringLiteral("PETS"));
  int masterScrolls = 0;
  people.afterScroll = [&](Dataset &) { ++masterScrolls; };
  people.setReadFirstWhenUsed(true);
  people.open();
  pets.setIndexName(QStringLiteral("Owner_Order"));
  pets.open();
  EXPECT_EQ(pets.recordCount(), 3);
  pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
  EXPECT_EQ(petNames(pets), QStringList({QStringLiteral("Rex"), QStringLiteral("Tom")}));
  EXPECT_EQ(masterScrolls, 1);

  pets.setMasterLinkActive(false);
  people.close();
  people.open();  // waits again
  pets.first();
  EXPECT_EQ(pets.recordCount(), 3);
  pets.setMasterLinkActive(true);
  EXPECT_EQ(petNames(pets), QStringList({QStringLiteral("Rex"), QStringLiteral("Tom")}));
  EXPECT_EQ(masterScrolls, 2);
}

struct LinkChangeCase {
  const char *name;
  std::function<void(Table &people, Table &pets)> prepare;  // before the opens
  std::function<void(Table &people, Table &pets)> use;
};

// The detail's count and record, then the master's record.
QString firstReadLinkShown(Dataset &people, Dataset &pets) {
  const int count = pets.recordCount();
  return QStringLiteral("%1 %2 / %3")
      .arg(count)
      .arg(pets.field(QStringLiteral("Name")).asString(), people.field(QStringLiteral("Code")).asString());
}

void firstReadLink(Table &people, Table &pets) {
  pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
}

const LinkChangeCase kLinkChanges[] = {
    {"LinkMadeAfterTheOpens", [](Table &, Table &) {}, firstReadLink},
    {"LinkCleared", firstReadLink, [](Table &, Table &pets) { pets.clearMasterLink(); }},
    {"LinkTurnedOff", firstReadLink, [](Table &, Table &pets) { pets.setMasterLinkActive(false); }},
    {"LinkTurnedOn",
     [](Table &people, Table &pets) {
       firstReadLink(people, pets);
       pets.setMasterLinkActive(false);
     },
     [](Table &, Table &pets) { pets.setMasterLinkActive(true); }},
};

class FirstReadLinkChange : public FirstReadWhenUsedTest, public ::testing::WithParamInterface<LinkChangeCase> {
protected:
  struct Outcome {
    QString shown;
    QStringList events, statements;
  };
  Outcome run(bool waiting) {
    Outcome out;
    Table people(QStringLiteral("PEOPLE"));
    Table pets(QStringLiteral("PETS"));
    pets.setIndexName(QStringLiteral("Owner_Order"));
    people.afterScroll = [&](Dataset &ds) { out.events << QStringLiteral("people:") + firstReadCode(ds); };
    pets.afterScroll = [&](Dataset &ds) { out.events << QStringLiteral("pets:") + firstReadCode(ds); };
    GetParam().prepare(people, pets);
    people.setReadFirstWhenUsed(waiting);
    pets.setReadFirstWhenUsed(waiting);
    const StatementLog log;
    people.open();
    pets.open();
    GetParam().use(people, pets);
    out.shown = firstReadLinkShown(people, pets);
    out.statements = log.statements();
    out.statements.sort();  // the reads come in the order they are needed
    return out;
  }
};

// A link made, cleared, turned off or on, or followed, while the detail's (and the master's) first
// read waits: the detail shows what it would after plain opens, reading no row set twice.
TEST_P(FirstReadLinkChange, TheDetailShowsWhatItWouldAfterPlainOpens) {
  const Outcome plain = run(false);
  const Outcome waiting = run(true);
  EXPECT_EQ(waiting.shown.toStdString(), plain.shown.toStdString());
  EXPECT_EQ(waiting.statements.join(u'\n').toStdString(), plain.statements.join(u'\n').toStdString());
  QStringList plainEvents = plain.events, waitingEvents = waiting.events;
  plainEvents.sort();
  waitingEvents.sort();
  EXPECT_EQ(waitingEvents, plainEvents);
}

INSTANTIATE_TEST_SUITE_P(Changes, FirstReadLinkChange, ::testing::ValuesIn(kLinkChanges),
                         [](const auto &row) { return std::string(row.param.name); });

// A table written in a transaction, then closed and opened again waiting, inside it: the rollback
// reads nothing for it, and its first use shows the rows as they are stored after the rollback.
TEST_F(FirstReadWhenUsedTest, ARollbackLeavesAWaitingReadToFindTheStoredRows) {
  Table t(QStringLiteral("PEOPLE"));
  t.setReadFirstWhenUsed(true);
  t.open();
  {
    Transaction tx;
    ASSERT_TRUE(t.append());
    t.field(QStringLiteral("Code")).setAsInteger(9);
    ASSERT_TRUE(t.post());
    t.close();
    t.open();
    const StatementLog log;
    tx.rollback();
    EXPECT_EQ(log.matching(QStringLiteral("FROM \"people\"")), 0) << log.statements().join(u'\n').toStdString();
  }
  EXPECT_TRUE(t.firstReadPending());
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_FALSE(t.locate(QStringLiteral("Code"), 9));
}

struct FailingUseCase {
  const char *name;
  std::function<void(Table &)> use;
};

const FailingUseCase kFailingUses[] = {
    {"FieldRead", [](Table &t) { t.field(QStringLiteral("Name")).asString(); }},
    {"Eof", [](Table &t) { (void)t.eof(); }},
    {"IsEmpty", [](Table &t) { (void)t.isEmpty(); }},
    {"Next", [](Table &t) { t.next(); }},
    {"RecordCount", [](Table &t) { t.recordCount(); }},
    {"Locate", [](Table &t) { t.locate(QStringLiteral("Name"), QStringLiteral("Rex")); }},
    {"Edit", [](Table &t) { t.edit(); }},
};

class FirstReadFails : public FirstReadWhenUsedTest, public ::testing::WithParamInterface<FailingUseCase> {};

// The table dropped between the open and the first use: the use raises the error a plain open
// raises in the same place, and the next use meets it again rather than an empty dataset.
TEST_P(FirstReadFails, TheUseRaisesWhatTheOpenWould) {
  Table waiting(QStringLiteral("PETS"));
  waiting.setReadFirstWhenUsed(true);
  waiting.open();
  sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("DROP TABLE pets"));

  std::optional<DbError> plainError;
  try {
    Table plain(QStringLiteral("PETS"));
    plain.open();  // the table is taken as there: the read fails
  } catch (const DbError &e) {
    plainError = e;
  }
  ASSERT_TRUE(plainError.has_value());

  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      GetParam().use(waiting);
      ADD_FAILURE() << "no error at use " << attempt + 1;
    } catch (const DbError &e) {
      EXPECT_EQ(e.kind(), plainError->kind()) << e.what();
      EXPECT_EQ(e.table(), plainError->table()) << e.what();
    }
    EXPECT_TRUE(waiting.isActive());
    EXPECT_TRUE(waiting.firstReadPending());
  }
}

INSTANTIATE_TEST_SUITE_P(Uses, FirstReadFails, ::testing::ValuesIn(kFailingUses),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kivo::db::testing

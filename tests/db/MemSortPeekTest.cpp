// In-memory sorting on many rows, peeking without calculated fields, and field names a dataset
// lacks: the paths a big list takes when it opens.
#include "db/Collation.h"
#include "db/Filter.h"
#include "db/MemDataset.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QVariant>

using namespace kivo::db;

namespace MemSortPeekTest {

// Names that sort apart only by case, accents, blanks or code point, texts ICU calls equal
// ("é" composed and decomposed), NULL and the empty text, several of each so ties happen.
const QStringList kNames{QStringLiteral("smith"),
                         QStringLiteral("Smith"),
                         QStringLiteral("SMITH"),
                         QStringLiteral("\u00e9clair"),
                         QStringLiteral("e\u0301clair"),
                         QStringLiteral("eclair"),
                         QStringLiteral("\u00c9clair"),
                         QStringLiteral("Mc Donald"),
                         QStringLiteral("McDonald"),
                         QString(),
                         QStringLiteral(""),
                         QStringLiteral("  x"),
                         QStringLiteral("zed"),
                         QStringLiteral("Zed"),
                         QStringLiteral("\u00c5sa"),
                         QStringLiteral("apple")};

struct SortCase {
  const char *name;
  QString order;
  bool descending;
  bool caseInsensitive;
};

class MemSortOrder : public ::testing::TestWithParam<SortCase> {};

// Every adjacent pair of the sorted view is in order by the comparison the dataset documents
// (compareValues per sort field), and rows whose keys compare equal keep the order they were
// added in (the sort is stable): so the key-based sort gives exactly the pairwise order.
TEST_P(MemSortOrder, ViewFollowsCompareValuesAndIsStable) {
  const SortCase &c = GetParam();
  MemDataset m;
  m.addField(QStringLiteral("Seq"), FieldType::Long).addField(QStringLiteral("Name"), FieldType::Alpha, 20);
  m.addField(QStringLiteral("Rank"), FieldType::Long);
  m.open();
  int seq = 0;
  for (int round = 0; round < 3; ++round)
    for (const QString &name : kNames) {
      m.append();
      m.field(QStringLiteral("Seq")).setValue(++seq);
      if (!name.isNull())
        m.field(QStringLiteral("Name")).setValue(name);
      m.field(QStringLiteral("Rank")).setValue((seq * 7) % 3);
      m.post();
    }
  m.setIndexFieldNames(c.order, c.descending, c.caseInsensitive);
  const QStringList names = c.order.split(QLatin1Char(';'));
  struct Seen {
    QVariantList keys;
    int seq;
  };
  QList<Seen> rows;
  for (m.first(); !m.eof(); m.next()) {
    Seen s{{}, m.field(QStringLiteral("Seq")).asInteger()};
    for (const QString &n : names)
      s.keys << m.field(n).value();
    rows << s;
  }
  ASSERT_EQ(rows.size(), 3 * kNames.size());
  for (int i = 1; i < rows.size(); ++i) {
    int cmp = 0;
    for (int k = 0; k < names.size() && cmp == 0; ++k) {
      const FieldType type = m.fieldDefs()[m.fieldIndex(names[k])].type;
      cmp = compareValues(type, rows[i - 1].keys[k], rows[i].keys[k], c.caseInsensitive);
      if (c.descending)
        cmp = -cmp;
    }
    EXPECT_LE(cmp, 0) << "row " << i << ": " << rows[i - 1].keys.first().toString().toStdString() << " before "
                      << rows[i].keys.first().toString().toStdString();
    if (cmp == 0) {
      EXPECT_LT(rows[i - 1].seq, rows[i].seq) << "equal keys out of their added order at row " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, MemSortOrder,
                         ::testing::Values(SortCase{"Name", QStringLiteral("Name"), false, false},
                                           SortCase{"NameAnyCase", QStringLiteral("Name"), false, true},
                                           SortCase{"NameDescending", QStringLiteral("Name"), true, false},
                                           SortCase{"RankThenName", QStringLiteral("Rank;Name"), false, false},
                                           SortCase{"NameThenRankAnyCase", QStringLiteral("Name;Rank"), false, true}),
                         [](const ::testing::TestParamInfo<SortCase> &row) { return std::string(row.param.name); });

// The key of a text orders as compareText does, except that texts ICU calls equal share a key.
TEST(MemSortKeys, KeyOrderAgreesWithCompareText) {
  for (const QString &a : kNames)
    for (const QString &b : kNames) {
      const QByteArray ka = textSortKey(a), kb = textSortKey(b);
      const int byKey = ka < kb ? -1 : (kb < ka ? 1 : 0);
      const int byText = compareText(a, b);
      if (byKey != 0) {
        EXPECT_EQ(byKey, byText) << a.toStdString() << " / " << b.toStdString();
      } else if (a == b) {
        EXPECT_EQ(byText, 0);
      }
    }
  EXPECT_EQ(textSortKey(QStringLiteral("\u00e9clair")), textSortKey(QStringLiteral("e\u0301clair")));
  EXPECT_NE(compareText(QStringLiteral("\u00e9clair"), QStringLiteral("e\u0301clair")), 0);
}

// Setting the order a list already has keeps its rows, order and current record.
TEST(MemSortOrderAgain, SameOrderKeepsRowAndOrder) {
  MemDataset m;
  m.addField(QStringLiteral("Name"), FieldType::Alpha, 20);
  m.open();
  for (const QString &n : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}) {
    m.append();
    m.field(QStringLiteral("Name")).setValue(n);
    m.post();
  }
  m.setIndexFieldNames(QStringLiteral("Name"));
  ASSERT_TRUE(m.locate(QStringLiteral("Name"), QStringLiteral("b")));
  m.setIndexFieldNames(QStringLiteral("Name"));
  EXPECT_EQ(m.field(QStringLiteral("Name")).asString(), QStringLiteral("b"));
  EXPECT_EQ(m.recNo(), 2);
  m.setIndexFieldNames(QStringLiteral("Name"), true);  // another order does re-sort
  EXPECT_EQ(m.field(QStringLiteral("Name")).asString(), QStringLiteral("b"));
  m.first();
  EXPECT_EQ(m.field(QStringLiteral("Name")).asString(), QStringLiteral("c"));
}

class PeekCalculated : public ::testing::Test {
protected:
  void SetUp() override {
    m.addField(QStringLiteral("Code"), FieldType::Long).addField(QStringLiteral("Name"), FieldType::Alpha, 10);
    m.addCalculatedField(QStringLiteral("Shout"), FieldType::Alpha, 20);
    m.onCalcFields = [this](Dataset &ds) {
      ++calls;
      ds.field(QStringLiteral("Shout")).setAsString(ds.field(QStringLiteral("Name")).asString().toUpper());
    };
    m.open();
    for (int i = 1; i <= 4; ++i) {
      m.append();
      m.field(QStringLiteral("Code")).setValue(i);
      m.field(QStringLiteral("Name")).setValue(QStringLiteral("n%1").arg(i));
      m.post();
    }
    m.first();
    calls = 0;
  }
  MemDataset m;
  int calls = 0;
};

TEST_F(PeekCalculated, WithoutCalculatedFieldsRunsNoCalculation) {
  const int shout = m.fieldIndex(QStringLiteral("Shout"));
  const int name = m.fieldIndex(QStringLiteral("Name"));
  const QList<Row> plain = m.peekRows(Bookmark{}, true, 1, 10, false);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(plain.size(), 3);
  EXPECT_EQ(plain[0].values.value(name).toString(), QStringLiteral("n2"));
  EXPECT_TRUE(plain[0].values.value(shout).isNull());
  const QList<Row> full = m.peekRows(Bookmark{}, true, 1, 10);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(full.size(), 3);
  EXPECT_EQ(full[2].values.value(shout).toString(), QStringLiteral("N4"));
  // Neither moved the current record nor touched its buffer.
  EXPECT_EQ(m.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_EQ(m.field(QStringLiteral("Shout")).asString(), QStringLiteral("N1"));
}

// A name looked for and missed is remembered only until the fields change.
TEST(MissingFieldNames, MissRememberedUntilFieldsChange) {
  MemDataset m;
  m.addField(QStringLiteral("Code"), FieldType::Long);
  EXPECT_FALSE(m.hasField(QStringLiteral("MobilePhone")));
  EXPECT_FALSE(m.hasField(QStringLiteral("MobilePhone")));
  m.addCalculatedField(QStringLiteral("mobilephone"), FieldType::Alpha, 20);
  EXPECT_TRUE(m.hasField(QStringLiteral("MobilePhone")));
  EXPECT_FALSE(m.hasField(QStringLiteral("HomePhone")));
  m.addField(QStringLiteral("HOMEPHONE"), FieldType::Alpha, 20);
  EXPECT_EQ(m.fieldIndex(QStringLiteral("HomePhone")), 2);
}

}  // namespace MemSortPeekTest

// The old contact lookup restricted by a status, and the phone search, list exactly the rows of
// their plain LIKE over every contact, in the same order, on a data folder as an office has it:
// contacts of every status of the shipped list and others, rows changed and deleted after the
// search index was made.
#include "data/DataFixture.h"

#include "common/schema/ContactSearch.h"
#include "data/core/LookupQueries.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Query.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {
namespace contact_lookup_rows_test {

using test::ShellTest;

class ContactLookupRows : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The statuses of the shipped list, one a contact can hold that the list lacks, and none.
    statuses = codes(QStringLiteral("BSTATUS"));
    ASSERT_FALSE(statuses.isEmpty());
    QStringList held = statuses;
    held << QStringLiteral("XSP") << QStringLiteral("sp") << QString();
    const QStringList phones{QStringLiteral("09 5551234"), QStringLiteral("021 555 9876"), QString(),
                             QStringLiteral("(07) 838-1234"), QStringLiteral("0800 123 555")};
    int code = 1;
    for (const QString &status : held)
      for (int i = 0; i < phones.size(); ++i, ++code) {
        // PhoneSearch as the contact's rules leave it: the digits of each number, blank-separated.
        const QString phone = PhoneDigits(phones[i]);
        const QString other = PhoneDigits(phones[(i + 2) % phones.size()]);
        addRow("CONTACT", {{"Code", code},
                           {"Surname", QStringLiteral("Name%1").arg((code * 7) % 11)},
                           {"Status", status},
                           {"Sper", i % 2 ? QStringLiteral("KH") : QString()},
                           {"PhoneSearch", QStringList{phone, other}.join(QLatin1Char(' ')).trimmed()}});
      }
    // Changed and deleted after the index was made.
    db::ExecQuery(QStringLiteral("UPDATE CONTACT SET PhoneSearch = '0274441234', Status = 'SOL' WHERE Code = 3"),
                  QStringLiteral("KIVO"));
    db::ExecQuery(QStringLiteral("DELETE FROM CONTACT WHERE Code = 1"), QStringLiteral("KIVO"));
  }

  static QStringList codes(const QString &typeId) {
    db::Query q;
    q.setSql(QStringLiteral("select Short from codedata where TypeID = :t order by Short"));
    q.setParam(QStringLiteral("t"), typeId);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
      out << q.field(QStringLiteral("Short")).asString();
    return out;
  }

  static QList<int> listed(const LookupSql &sql) {
    db::Query q;
    q.setSql(sql.sql);
    for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
      q.setParam(it.key(), it.value());
    q.open();
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      out << q.field(QStringLiteral("Code")).asInteger();
    return out;
  }

  QStringList statuses;
};

TEST_F(ContactLookupRows, AStatusListsTheRowsOfTheLikeOverEveryContact) {
  QStringList asked = statuses;
  asked << QStringLiteral("S") << QStringLiteral("P") << QStringLiteral("sp") << QStringLiteral("XS")
        << QStringLiteral("Z");
  for (const QString &status : asked) {
    const QList<int> plain =
        listed({QStringLiteral("select contact.code, lower(contact.surname) as LowerSurname from contact "
                               "where contact.status like :status order by LowerSurname, contact.code"),
                {{QStringLiteral("status"), QString(QLatin1Char('%') + status + QLatin1Char('%'))}}});
    EXPECT_EQ(listed(OldContactLookupSql(ContactSearchOn::Surname, status, QString(), QString(),
                                         ContactStatusesHolding(status))),
              plain)
        << status.toStdString();
    EXPECT_EQ(listed(OldContactLookupSql(ContactSearchOn::Surname, status, QString(), QString())), plain)
        << status.toStdString();
  }
  // "SP" is the shipped salespeople's status; "XSP" holds it too; "sp" does not.
  QStringList holding = ContactStatusesHolding(QStringLiteral("SP"));
  holding.sort();
  EXPECT_EQ(holding, (QStringList{QStringLiteral("SP"), QStringLiteral("XSP")}));
}

TEST_F(ContactLookupRows, PhoneDigitsListTheRowsOfTheLikeOverEveryContact) {
  ASSERT_TRUE(schema::contactSearchStands(QStringLiteral("KIVO")));
  const bool sqlite = db::engineOf(QStringLiteral("KIVO")) == db::Engine::SQLite;
  for (const QString &typed : {QString(), QStringLiteral("0"), QStringLiteral("55"), QStringLiteral("555"),
                               QStringLiteral("1234"), QStringLiteral("5551234"), QStringLiteral("4 0"),
                               QStringLiteral("2744"), QStringLiteral("99999"), QStringLiteral("12a3")}) {
    const QList<int> plain =
        listed({QStringLiteral("select code, lower(surname) as LowerSurname from contact where "
                               "phonesearch like :p order by LowerSurname, code"),
                {{QStringLiteral("p"), QString(QLatin1Char('%') + PhoneDigits(typed) + QLatin1Char('%'))}}});
    EXPECT_EQ(listed(PhoneLookupSql(typed, sqlite)), plain) << typed.toStdString();
    EXPECT_EQ(listed(PhoneLookupSql(typed, false)), plain) << typed.toStdString();
  }
  // Found through the full-text table on SQLite: a number changed after it was made is found by
  // its new digits only.
  EXPECT_EQ(listed(PhoneLookupSql(QStringLiteral("0274441234"), sqlite)), QList<int>{3});
}

}  // namespace contact_lookup_rows_test
}  // namespace
}  // namespace kivo

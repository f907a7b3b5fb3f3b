// The demo-data mangler with a scripted random source: the kinds of name, the made-up phones by
// type, every contact and property field it writes, and a stopped run that keeps nothing.
#include "data/ListDataFixture.h"

#include "maintenance/DataManglerEngine.h"

#include "db/Table.h"

#include <deque>

namespace kivo::test {
namespace DataManglerTest {

// Hands out the numbers given, in order, then 0; fails on a number out of its range.
class Script {
public:
  explicit Script(std::initializer_list<int> numbers) : m_numbers(numbers) {}
  // The function captures this, so the Script must outlive it. All functions taken from one Script
  // draw from the same queue, which lets a test call source() again for each call and go on where
  // the last one stopped.
  TMangleRandom source() {
    return [this](int n) {
      const int v = m_numbers.empty() ? 0 : m_numbers.front();
      if (!m_numbers.empty())
        m_numbers.pop_front();
      // Reports the bad number but goes on, so a script that is out of step may show several
      // failures; the first one is the place to look.
      EXPECT_LT(v, n) << "a number out of the range asked for";
      return v;
    };
  }
  // Zero at the end shows that all scripted numbers were drawn. Draws beyond the script do not
  // show up here, since they simply get 0.
  std::size_t left() const { return m_numbers.size(); }

private:
  std::deque<int> m_numbers;
};

// Counts the reports and cancels once `rows` rows are done, as the progress window's Cancel does.
class StopAfter : public ProgressState {
public:
  explicit StopAfter(int rows) : m_rows(rows) {}
  int reports = 0;

protected:
  // Cancels from inside the report itself, so the run learns of it right after the row that
  // reached the limit.
  void changed() override {
    ++reports;
    if (snapshot().done >= m_rows)
      cancel();
  }

private:
  int m_rows;
};

class DataMangler : public ListDataTest {
protected:
  // Opens the table anew on each call and so reads what the run has stored. The result holds the
  // fields as text under their column names.
  static QVariantMap contact(int code) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code));
    QVariantMap out;
    for (const char *f : {"Surname", "Greeting", "Tit_Init", "EMail", "StNo", "Street", "Add2", "Add3", "Ph1", "Ph2",
                          "Ph3", "Fax", "FormalGreeting"})
      out.insert(QLatin1String(f), t.field(QLatin1String(f)).asString());
    return out;
  }
  // Puts the three address fields into one line, such as "98 Oak Street, Uptown", so that one
  // comparison covers them all.
  static QString property(int code) {
    db::Table t(QStringLiteral("PROPERTY"));
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code));
    return t.field("St_No").asString() + u' ' + t.field("Street").asString() + u", " + t.field("Suburb").asString();
  }
};

// The scripted numbers in the other tests are positions in these lists, so a word added, dropped
// or moved changes the names they expect. The name lists are in capitals, while the mangled names
// come out as "Smith" or "Mary".
TEST_F(DataMangler, WordListsAreWhole) {
  EXPECT_EQ(MangleSurnames().size(), 500);
  EXPECT_EQ(MangleMaleNames().size(), 500);
  EXPECT_EQ(MangleFemaleNames().size(), 500);
  EXPECT_EQ(MangleStreets().size(), 26);
  EXPECT_EQ(MangleStreetSuffixes().size(), 8);
  EXPECT_EQ(MangleSuburbs().size(), 4);
  for (const QStringList *list : {&MangleSurnames(), &MangleMaleNames(), &MangleFemaleNames()})
    for (const QString &w : *list)
      EXPECT_EQ(w, w.toUpper()) << w.toStdString();
}

TEST_F(DataMangler, NameKindsByTheNumber) {
  struct Case {
    // Picks both the kind of name and the single person's first name. The numbers tried here fit a
    // kind that repeats every three (0 and 999 a woman, 1 and 997 a man, 2 a couple) and a list
    // position of s / 2: 997 gives 498, 999 gives 499.
    int s;
    std::initializer_list<int> numbers;  // surname, then the couple's male and female names
    const char *surname, *greeting, *title;
  };
  const Case cases[] = {
      {0, {0}, "Smith", "Mary", "Ms M"},                          // a woman: female name 0
      {1, {4}, "Jones", "James", "Mr J"},                         // a man: male name 0
      {2, {1, 1, 2}, "Johnson", "John & Linda", "Mr J & Mrs L"},  // a couple of random names
  };
  for (const Case &c : cases) {
    Script numbers(c.numbers);
    const TMangledName n = MangleName(c.s, numbers.source());
    // One person draws a surname only; a couple draws two more numbers for its first names.
    EXPECT_EQ(numbers.left(), 0u) << c.s;
    EXPECT_EQ(n.Surname, QLatin1String(c.surname)) << c.s;
    EXPECT_EQ(n.Greeting, QLatin1String(c.greeting)) << c.s;
    EXPECT_EQ(n.Title, QLatin1String(c.title)) << c.s;
  }
  // The ends of the lists: 997 the last man (male 498), 999 the last woman (female 499).
  Script last({0, 0});
  const TMangledName man = MangleName(997, last.source());
  EXPECT_EQ(man.Greeting.toUpper(), MangleMaleNames().at(498));
  const TMangledName woman = MangleName(999, last.source());
  EXPECT_EQ(woman.Greeting.toUpper(), MangleFemaleNames().at(499));
}

TEST_F(DataMangler, PhonesByType) {
  // Seven numbers for each phone that is made. The first gets 1 added, so the number does not
  // start with 0: 3, 5, 5, 5, 1, 2, 3 gives 455 5123. For the mobile, seven zeros give 100 0000
  // behind 025. For the fax, 8 becomes the leading 9.
  Script numbers({3, 5, 5, 5, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 8, 9, 9, 9, 9, 9, 9});
  // An empty or blank type gives no number and draws nothing, otherwise the script would be out of
  // step for the H phone.
  EXPECT_EQ(MangledPhone(QString(), numbers.source()), QString());
  EXPECT_EQ(MangledPhone(QStringLiteral(" "), numbers.source()), QString());
  EXPECT_EQ(MangledPhone(QStringLiteral("H"), numbers.source()), QStringLiteral("455 5123"));
  EXPECT_EQ(MangledPhone(QStringLiteral("M"), numbers.source()), QStringLiteral("025 100 0000"));
  EXPECT_EQ(MangledPhone(QStringLiteral("F"), numbers.source()), QStringLiteral("999 9999"));
  EXPECT_EQ(numbers.left(), 0u);
}

TEST_F(DataMangler, EveryContactField) {
  // Holds the cases for the phones: Ph1 has type and number, Ph2 a type without a number, Ph3 a
  // number without a type. The type decides, so Ph2 gets a number and Ph3 is emptied.
  addRow("CONTACT", {{"Code", 1},
                     {"Surname", "Harrington"},
                     {"Greeting", "Real"},
                     {"EMail", "real@agency.co.nz"},
                     {"Add3", "Box 12"},
                     {"FormalGreeting", "Dear Sir"},
                     {"Ph1", "09 555 1111"},
                     {"Ph1Type", "H"},
                     {"Ph2Type", "M"},
                     {"Ph3", "kept?"},
                     {"Fax", "09 555 2222"}});
  // Has no phone types and no fax, yet a fax number is made for it all the same.
  addRow("CONTACT", {{"Code", 2}, {"Surname", "Ngata"}, {"EMail", "x@y.nz"}});
  // The order of the draws is the contract here: kind, surname, a couple's first names, e-mail or
  // not (0 means yes), street number, street, then the phones and the fax. A draw added or moved
  // in the engine shifts everything after it.
  Script numbers({// contact 1: a man, surname 4, an e-mail, number 42, street 9
                  1, 4, 0, 42, 9,
                  // Ph1 (H), Ph2 (M), no Ph3 type, the fax
                  3, 5, 5, 5, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 8, 9, 9, 9, 9, 9, 9,
                  // contact 2: a couple (male 1, female 2), surname 1, no e-mail, number 7, street 25
                  2, 1, 1, 2, 1, 7, 25,
                  // only the fax
                  0, 1, 2, 3, 4, 5, 6});
  const TMangleResult r = MangleContacts(numbers.source());
  EXPECT_EQ(r.Changed, 2);
  EXPECT_FALSE(r.Cancelled);
  EXPECT_EQ(numbers.left(), 0u);
  const QVariantMap one = contact(1);
  EXPECT_EQ(one.value("Surname"), QStringLiteral("Jones"));
  EXPECT_EQ(one.value("Greeting"), QStringLiteral("James"));
  EXPECT_EQ(one.value("Tit_Init"), QStringLiteral("Mr J"));
  EXPECT_EQ(one.value("EMail"), QStringLiteral("James@example.com"));
  EXPECT_EQ(one.value("StNo"), QStringLiteral("42"));
  EXPECT_EQ(one.value("Street"), QStringLiteral("Cedar Road"));
  // The suburb and the street's suffix take no number of their own. Streets 9 and 25 both come out
  // with Road and Downtown, which fits the position wrapped round the 8 suffixes and the 4
  // suburbs: each leaves 1.
  EXPECT_EQ(one.value("Add2"), QStringLiteral("Downtown"));
  EXPECT_EQ(one.value("Add3"), QString());
  EXPECT_EQ(one.value("FormalGreeting"), QString());
  EXPECT_EQ(one.value("Ph1"), QStringLiteral("455 5123"));
  EXPECT_EQ(one.value("Ph2"), QStringLiteral("025 100 0000"));
  EXPECT_EQ(one.value("Ph3"), QString()) << "no type, no number";
  EXPECT_EQ(one.value("Fax"), QStringLiteral("999 9999"));
  const QVariantMap two = contact(2);
  EXPECT_EQ(two.value("Surname"), QStringLiteral("Johnson"));
  EXPECT_EQ(two.value("Greeting"), QStringLiteral("John & Linda"));
  EXPECT_EQ(two.value("Tit_Init"), QStringLiteral("Mr J & Mrs L"));
  EXPECT_EQ(two.value("EMail"), QString());
  EXPECT_EQ(two.value("Street"), QStringLiteral("Plum Road"));
  EXPECT_EQ(two.value("Add2"), QStringLiteral("Downtown"));
  EXPECT_EQ(two.value("Fax"), QStringLiteral("112 3456"));
}

TEST_F(DataMangler, CoupleEMailJoinsTheNamesWithAnd) {
  addRow("CONTACT", {{"Code", 5}, {"Surname", "Real"}});
  // A couple with surname 0, male 0, female 0 and an e-mail. The street and the fax are drawn from
  // the empty script and get 0.
  Script numbers({2, 0, 0, 0, 0});
  MangleContacts(numbers.source());
  EXPECT_EQ(contact(5).value("EMail"), QStringLiteral("JamesAndMary@example.com"));
}

TEST_F(DataMangler, PropertiesAndAStoppedRunKeepsNothing) {
  addRow("PROPERTY", {{"Code", 1}, {"St_No", "12A"}, {"Street", "Queen Street"}, {"Suburb", "Ponsonby"}});
  addRow("PROPERTY", {{"Code", 2}, {"St_No", "3"}, {"Street", "Karaka Road"}, {"Suburb", "Parnell"}});
  Script stopped({0, 98, 0, 5});
  // The table has two rows, so the cancel comes when the last one is already done. Even then the
  // run counts as cancelled, reports no changed row and leaves the old addresses in place.
  StopAfter progress(2);  // stopped after the second row
  const TMangleResult none = MangleProperties(stopped.source(), progress);
  EXPECT_TRUE(none.Cancelled);
  EXPECT_EQ(none.Changed, 0);
  EXPECT_EQ(progress.reports, 2);
  EXPECT_EQ(progress.snapshot().total, 2);
  EXPECT_EQ(property(1), QStringLiteral("12A Queen Street, Ponsonby"));
  EXPECT_EQ(property(2), QStringLiteral("3 Karaka Road, Parnell"));

  // Here the street is drawn before the number, the other way round from contacts: 0 and 98 give
  // 98 Oak Street, 19 and 0 give 0 Magnolia Avenue.
  Script numbers({0, 98, 19, 0});
  const TMangleResult r = MangleProperties(numbers.source());
  EXPECT_EQ(r.Changed, 2);
  EXPECT_EQ(property(1), QStringLiteral("98 Oak Street, Uptown"));
  EXPECT_EQ(property(2), QStringLiteral("0 Magnolia Avenue, Oldtown"));
}

}  // namespace DataManglerTest
}  // namespace kivo::test

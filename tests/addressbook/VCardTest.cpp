// The vCard codec: cards written by phones and address books read with their names, phones and
// e-mail; the line-level rules (folding, quoted-printable, charsets, escapes); and export, which
// replaces only the mapped properties and keeps every other line.
#include "addressbook/VCard.h"

#include "RowPrinting.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using kivo::VCard;

namespace VCardTest {

using Phone = VCard::PhoneKind;

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A missing file is
// reported here and then reads as empty, so the caller's count check fails as well.
QByteArray cardFile(const char *name) {
  QFile f(kivo::test::testDataDir() + QStringLiteral("/vcard/") + QLatin1String(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
  return f.readAll();
}

// ---- Cards written by other programs

struct ReferenceCase {
  // Becomes the suffix of the test's name, so it must be unique and hold just letters, digits and
  // underscores. The same goes for the name in each of the case tables below.
  const char *name;
  const char *file;
  // Place of the card in its file, counted from zero, so that one file can serve several cases.
  int index;
  // Names, company and address are compared as UTF-8, phones and e-mail as Latin-1, so an expected
  // phone or e-mail has to be plain ASCII. An empty string means the card must give nothing for
  // that field.
  const char *fullName;
  const char *lastName;
  const char *firstName;
  const char *home;
  const char *work;
  const char *mobile;
  const char *fax;
  const char *email;
  const char *company;
  const char *street;
  const char *city;
};

class VCardReference : public ::testing::TestWithParam<ReferenceCase> {};

// Works in two stages: the fields read from the original file are compared with the table, then
// the card is written, read again and compared with itself. A mistake in reading shows in the
// first stage, a loss in writing in the second.
TEST_P(VCardReference, ReadsNamePhonesAndEmail) {
  const ReferenceCase &c = GetParam();
  QStringList problems;
  const QList<VCard> cards = VCard::parse(cardFile(c.file), &problems);
  EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join("; "));
  // Guards the indexing on the next line: a file with too few cards ends the test instead of
  // reading past the list.
  ASSERT_GT(cards.size(), c.index);
  const VCard &card = cards[c.index];
  EXPECT_EQ(card.FullName(), QString::fromUtf8(c.fullName));
  EXPECT_EQ(card.LastName(), QString::fromUtf8(c.lastName));
  EXPECT_EQ(card.FirstName(), QString::fromUtf8(c.firstName));
  // Qt treats a null and an empty string as equal, so a phone that is absent matches the "" of the
  // table.
  EXPECT_EQ(card.Phone(Phone::Home), QLatin1String(c.home));
  EXPECT_EQ(card.Phone(Phone::Work), QLatin1String(c.work));
  EXPECT_EQ(card.Phone(Phone::Mobile), QLatin1String(c.mobile));
  EXPECT_EQ(card.Phone(Phone::Fax), QLatin1String(c.fax));
  EXPECT_EQ(card.Email(), QLatin1String(c.email));
  EXPECT_EQ(card.Company(), QString::fromUtf8(c.company));
  EXPECT_EQ(card.AddressStreet(), QString::fromUtf8(c.street));
  EXPECT_EQ(card.AddressCity(), QString::fromUtf8(c.city));

  // Written as 3.0 and read again, the same contact; and writing it again gives the same bytes.
  const QByteArray written = card.toBytes();
  // Whatever version the source had, the copy must say 3.0. Comparing its bytes with a second
  // writing shows that the writer settles at once, with no escapes or folds piling up from one
  // save to the next.
  const QList<VCard> again = VCard::parse(written);
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again[0].version(), "3.0");
  EXPECT_EQ(again[0].FullName(), card.FullName());
  EXPECT_EQ(again[0].Phone(Phone::Mobile), card.Phone(Phone::Mobile));
  EXPECT_EQ(again[0].Email(), card.Email());
  EXPECT_EQ(again[0].toBytes(), written);
  // Splitting at the line feed leaves the CR on each line, hence 76. The size is in bytes, so a
  // letter such as Ñ counts as two.
  for (const QByteArray &line : written.split('\n'))
    EXPECT_LE(line.size(), 76) << line.constData();  // 75 octets and the CR
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cards, VCardReference, ::testing::Values(
    ReferenceCase{"Android1", "John_Doe_ANDROID.vcf", 0, "", "", "", "", "", "", "", "john.doe@company.com", "", "", ""},
    ReferenceCase{"Android2", "John_Doe_ANDROID.vcf", 1, "", "", "", "", "", "", "", "jane.doe@company.com", "", "", ""},
    ReferenceCase{"Android3", "John_Doe_ANDROID.vcf", 2, "Ñ Ñ Ñ Ñ Ñ", "Ñ Ñ Ñ Ñ", "", "", "", "123456789", "", "", "", "", ""},
    ReferenceCase{"Android4SoftBreaks", "John_Doe_ANDROID.vcf", 3, "Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ", "Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ", "",
                  "234567", "", "123456", "", "", "", "", ""},
    ReferenceCase{"Android5", "John_Doe_ANDROID.vcf", 4, "Ñ Ñ Ñ Ñ", "Ñ Ñ", "Ñ Ñ Ñ", "", "123456", "123456", "123456",
                  "bob@company.com", "ÑÑÑÑÑÑÑÑÑÑÑÑ", "", ""},
    ReferenceCase{"Android6", "John_Doe_ANDROID.vcf", 5, "ÑÑÑÑ", "ÑÑÑÑ", "", "", "", "55556666", "", "henry@company.com",
                  "ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ", "", ""},
    ReferenceCase{"Evolution", "John_Doe_EVOLUTION.vcf", 0, "Mr. John Richter, James Doe Sr.", "Doe", "John", "",
                  "905-555-1234", "905-666-1234", "", "john.doe@ibm.com", "IBM", "15 Crescent moon drive", "Albaney"},
    ReferenceCase{"Gmail", "John_Doe_GMAIL.vcf", 0, "Mr. John Richter, James Doe Sr.", "Doe", "John", "905-666-1234", "",
                  "905-555-1234", "", "john.doe@ibm.com", "IBM",
                  "Crescent moon drive\n555-asd\nNice Area, Albaney, New York 12345\nUnited States of America", ""},
    ReferenceCase{"IPhone", "John_Doe_IPHONE.vcf", 0, "Mr. John Richter James Doe Sr.", "Doe", "John", "905-666-1234",
                  "905-777-1234", "905-555-1234", "905-999-1234", "john.doe@ibm.com", "IBM", "Silicon Alley 5,", "New York"},
    ReferenceCase{"Outlook", "John_Doe_MS_OUTLOOK.vcf", 0, "Mr. John Richter James Doe Sr.", "Doe", "John",
                  "(905) 666-1234", "(905) 555-1234", "", "", "john.doe@ibm.cm", "IBM", "Cresent moon drive", "Albaney"},
    ReferenceCase{"Outlook2003", "outlook-2003.vcf", 0, "John Doe III", "Doe", "John", "HomePhone", "BusinessPhone",
                  "MobilePhone", "BusinessFaxPhone", "jdoe@hotmail.com", "Company, The", "123 Main St", "Austin"},
    ReferenceCase{"Rfc2426First", "rfc2426-example.vcf", 0, "Frank Dawson", "", "", "", "+1-919-676-9515", "",
                  "+1-919-676-9564", "Frank_Dawson@Lotus.com", "Lotus Development Corporation", "6544 Battleford Drive",
                  "Raleigh"},
    ReferenceCase{"Rfc2426Second", "rfc2426-example.vcf", 1, "Tim Howes", "", "", "", "+1-415-937-3419", "",
                  "+1-415-528-4164", "howes@netscape.com", "Netscape Communications Corp.", "501 E. Middlefield Rd.",
                  "Mountain View"},
    ReferenceCase{"Rfc6350", "rfc6350-example.vcf", 0, "Simon Perreault", "Perreault", "Simon", "",
                  "+1-418-656-9254;ext=102", "+1-418-262-6501", "", "simon.perreault@viagenie.ca", "Viagenie",
                  "2875 Laurier", "Quebec"}),
    [](const auto &row) { return std::string(row.param.name); });
// clang-format on

struct FileCountCase {
  const char *name;
  const char *file;
  // Cards expected in the whole file, complementing the table above, which checks chosen cards by
  // their place.
  int cards;
};

class VCardReferenceFiles : public ::testing::TestWithParam<FileCountCase> {};

// The count and the empty problem list go together: a card dropped with a complaint and a card
// dropped silently both fail.
TEST_P(VCardReferenceFiles, EveryCardOfTheFileIsRead) {
  QStringList problems;
  EXPECT_EQ(VCard::parse(cardFile(GetParam().file), &problems).size(), GetParam().cards);
  EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join("; "));
}

INSTANTIATE_TEST_SUITE_P(Files, VCardReferenceFiles,
                         ::testing::Values(FileCountCase{"Android", "John_Doe_ANDROID.vcf", 6},
                                           FileCountCase{"Evolution", "John_Doe_EVOLUTION.vcf", 1},
                                           FileCountCase{"Gmail", "John_Doe_GMAIL.vcf", 1},
                                           FileCountCase{"IPhone", "John_Doe_IPHONE.vcf", 1},
                                           FileCountCase{"Outlook", "John_Doe_MS_OUTLOOK.vcf", 1},
                                           FileCountCase{"Outlook2003", "outlook-2003.vcf", 1},
                                           FileCountCase{"Rfc2426", "rfc2426-example.vcf", 2},
                                           FileCountCase{"Rfc6350", "rfc6350-example.vcf", 1}),
                         [](const auto &row) { return std::string(row.param.name); });

// Read one at a time, each file gives the same cards as read whole; without their lines when
// asked, for readers that never write a card back.
TEST_P(VCardReferenceFiles, CardsReadOneAtATimeAreTheCardsReadWhole) {
  const QByteArray bytes = cardFile(GetParam().file);
  QStringList wholeProblems, problems;
  // The whole reading keeps its lines and serves as the yardstick for both passes below.
  const QList<VCard> whole = VCard::parse(bytes, &wholeProblems);
  // Leaving the lines out may change nothing but the line field, so each property is compared in
  // full in both modes.
  for (const bool keepLines : {true, false}) {
    SCOPED_TRACE(keepLines ? "lines kept" : "lines left out");
    problems.clear();
    int n = 0;
    VCard::read(
        bytes,
        [&](const VCard &card) {
          // ASSERT inside the callback returns from the callback, not from the test, so reading
          // goes on. It is here to keep whole[n] within the list when too many cards arrive.
          ASSERT_LT(n, whole.size());
          const VCard &expected = whole[n++];
          EXPECT_EQ(card.version(), expected.version());
          ASSERT_EQ(card.properties().size(), expected.properties().size());
          for (int i = 0; i < card.properties().size(); ++i) {
            const kivo::VCardProperty &p = card.properties()[i], &e = expected.properties()[i];
            EXPECT_EQ(p.group, e.group);
            EXPECT_EQ(p.name, e.name);
            EXPECT_EQ(p.value, e.value);
            EXPECT_EQ(p.types(), e.types());
            EXPECT_EQ(p.text(), e.text());
            EXPECT_EQ(p.components(), e.components());
            // With keepLines off the field must be empty, not filled with something left over.
            EXPECT_EQ(p.line, keepLines ? e.line : QString());
          }
        },
        &problems, keepLines);
    // The comparisons run just for cards that arrive, so this count is what catches a card that
    // was never handed on.
    EXPECT_EQ(n, whole.size());
    EXPECT_EQ(problems, wholeProblems);
  }
}

// Read one at a time, each card is handed on in one object refilled for the next: nothing of a
// card read before shows in the next (its parameters, group, value or extra properties), and
// what the reader's caller kept of a card stays as it was while later cards are read.
TEST(VCardParse, EachCardReadOneAtATimeHoldsOnlyItsOwnProperties) {
  // The first card is the richest: a group, three parameters, a long value and three properties.
  // The later ones have less in the same places, so anything the reader forgets to clear would
  // show in them.
  const QByteArray bytes =
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "item1.TEL;TYPE=HOME;CELL;X-A=\"q\":1111111111111111\r\n"
      "EMAIL;TYPE=INTERNET,PREF:first@example.com\r\nNOTE:a note\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:2\r\nEMAIL:\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;TYPE=WORK:3\r\nEND:VCARD\r\n";
  for (const bool keepLines : {true, false}) {
    SCOPED_TRACE(keepLines ? "lines kept" : "lines left out");
    QList<kivo::VCardProperty> firstKept;
    QByteArray firstTelValue;
    QStringList firstTelTypes;
    QList<QStringList> seen;  // each card: its version, then each property's group|name|types|value|params
    VCard::read(
        bytes,
        [&](const VCard &card) {
          QStringList c{card.version()};
          // Flattens a property to one string, so that a leftover in any part shows. The TEL of
          // the first card gives "item1|TEL|HOME,CELL|1111111111111111|3": the bare CELL counts as
          // a parameter and as a type, and X-A is the third.
          for (const kivo::VCardProperty &p : card.properties())
            c << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(p.group, p.name, p.types().join(','), QString::fromLatin1(p.value))
                     .arg(p.params.size());
          seen << c;
          // True just for the first card, which is the one that later cards could overwrite.
          if (firstKept.isEmpty()) {
            firstKept = card.properties();  // shares what the reader refills
            firstTelValue = card.properties().value(0).value;
            firstTelTypes = card.properties().value(0).types();
          }
        },
        nullptr, keepLines);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], QStringList({"2.1", "item1|TEL|HOME,CELL|1111111111111111|3",
                                    "|EMAIL|INTERNET,PREF|first@example.com|1", "|NOTE||a note|0"}));
    // TEL had a group, types and a long value before; here it must have none of them but its own
    // "2". EMAIL has an empty value and is still a property, hence "|EMAIL|||0".
    EXPECT_EQ(seen[1], QStringList({"3.0", "|TEL||2|0", "|EMAIL|||0"}));
    EXPECT_EQ(seen[2], QStringList({"4.0", "|TEL|WORK|3|1"}));
    ASSERT_EQ(firstKept.size(), 3);
    EXPECT_EQ(firstKept[0].group, "item1");
    EXPECT_EQ(firstKept[0].value, firstTelValue);
    // Comparing with the literal is the stronger check. The saved value may share its bytes with
    // the kept property, so if the reader wrote over them both would change together and still be
    // equal.
    EXPECT_EQ(firstKept[0].value, "1111111111111111");
    EXPECT_EQ(firstKept[0].types(), firstTelTypes);
    EXPECT_EQ(firstKept[0].param("X-A"), "q");
    EXPECT_EQ(firstKept[1].text(), "first@example.com");
    EXPECT_EQ(firstKept[2].line, keepLines ? "NOTE:a note" : QString());
  }
}

// A caller that keeps only a property's value or one list of parameters, not the card, keeps them
// as they were too.
TEST(VCardParse, AValueKeptFromACardStaysAsItWas) {
  // Both cards have the same shape, a TEL with one TYPE, so the second can be read into the place
  // of the first. Its value is shorter, so bytes written over the first would show as a changed
  // beginning.
  const QByteArray bytes =
      "BEGIN:VCARD\r\nTEL;TYPE=HOME:0123456789\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nTEL;TYPE=CELL:42\r\nEND:VCARD\r\n";
  QList<QByteArray> values;
  QList<QList<kivo::VCardParam>> params;
  VCard::read(bytes, [&](const VCard &card) {
    // value(0) gives a temporary copy of the property, gone at the end of the statement. What
    // stays is the one field, which is the case a reader could miss if it looked just for cards
    // still being held.
    values << card.properties().value(0).value;
    params << card.properties().value(0).params;
  });
  EXPECT_EQ(values, QList<QByteArray>({"0123456789", "42"}));
  // The sizes are checked with ASSERT first, as the lines after them index into the lists.
  ASSERT_EQ(params.size(), 2);
  ASSERT_EQ(params[0].size(), 1);
  EXPECT_EQ(params[0][0].values, QStringList({"HOME"}));
  ASSERT_EQ(params[1].size(), 1);
  EXPECT_EQ(params[1][0].values, QStringList({"CELL"}));
}

// Cards read one after another are each what the same card read alone gives, whatever the card
// before held at the same place of its list: the same name and parameters with another value,
// other parameters, another name or group, a line that is no property, more or fewer
// properties, a version or none.
struct SequenceCase {
  const char *name;
  QList<QByteArray> cards;  // each card's lines between BEGIN and END
};

class VCardSequence : public ::testing::TestWithParam<SequenceCase> {};

// Each card is parsed alone for the expected result and also added to one long input. Any
// difference between the two readings must then come from what the reader carried over from the
// card before.
TEST_P(VCardSequence, EachCardIsWhatItGivesReadAlone) {
  QByteArray bytes;
  QList<VCard> alone;
  for (const QByteArray &lines : GetParam().cards) {
    // END follows the lines directly, so a case's text must bring its own final line end. An empty
    // text is a card with no properties at all.
    const QByteArray card = "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
    bytes += card;
    const QList<VCard> read = VCard::parse(card);
    ASSERT_EQ(read.size(), 1) << lines.constData();
    alone << read[0];
  }
  for (const bool keepLines : {true, false}) {
    SCOPED_TRACE(keepLines ? "lines kept" : "lines left out");
    qsizetype n = 0;
    VCard::read(
        bytes,
        [&](const VCard &card) {
          ASSERT_LT(n, alone.size());
          // Adds the card's place in the sequence to a failure message; the index streamed after
          // each check below is the property's place in the card.
          SCOPED_TRACE(n);
          const VCard &expected = alone[n++];
          EXPECT_EQ(card.version(), expected.version());
          // The check above takes null and empty as equal. This one tells them apart, so a version
          // cleared to an empty string, where the card read alone gives a null one, is caught.
          EXPECT_EQ(card.version().isNull(), expected.version().isNull());
          ASSERT_EQ(card.properties().size(), expected.properties().size());
          for (qsizetype i = 0; i < card.properties().size(); ++i) {
            const kivo::VCardProperty &p = card.properties()[i], &e = expected.properties()[i];
            EXPECT_EQ(p.group, e.group) << i;
            EXPECT_EQ(p.name, e.name) << i;
            // Parameters are compared one by one, names and values, since a stale parameter could
            // hide behind a list of the right length. The ASSERT keeps e.params[j] within its
            // list.
            ASSERT_EQ(p.params.size(), e.params.size()) << i;
            for (qsizetype j = 0; j < p.params.size(); ++j) {
              EXPECT_EQ(p.params[j].name, e.params[j].name) << i;
              EXPECT_EQ(p.params[j].values, e.params[j].values) << i;
            }
            EXPECT_EQ(p.value, e.value) << i;
            EXPECT_EQ(p.text(), e.text()) << i;
            EXPECT_EQ(p.line, keepLines ? e.line : QString()) << i;
          }
        },
        nullptr, keepLines);
    // Without it, a reader that stopped early would pass, having handed on only good cards.
    EXPECT_EQ(n, alone.size());
  }
}

// The order within a case matters, as each card is read over the one before it. In
// SameHeadOtherValue the value goes from "1" to "22" to nothing, so it both grows and empties
// under an unchanged head. When adding a case, put the two cards whose change is of interest next
// to each other.
INSTANTIATE_TEST_SUITE_P(
    Cards, VCardSequence,
    ::testing::Values(
        SequenceCase{"SameHeadOtherValue", {"TEL;TYPE=HOME:1\r\n", "TEL;TYPE=HOME:22\r\n", "TEL;TYPE=HOME:\r\n"}},
        SequenceCase{"SameHeadValueOfTheSameLength",
                     {"TEL;TYPE=HOME:12\r\n", "TEL;TYPE=HOME:34\r\n", "TEL;TYPE=HOME:5\r\n", "TEL;TYPE=HOME:6\r\n",
                      "TEL;TYPE=HOME:\r\n", "TEL;TYPE=HOME:\r\n"}},
        SequenceCase{"SameNameOtherParameters",
                     {"TEL;TYPE=HOME:1\r\n", "TEL;TYPE=CELL;PREF=1:1\r\n", "TEL:1\r\n",
                      "TEL;TYPE=HOME;X-A=\"a;b\":1\r\n", "TEL;TYPE=HOME;X-A=\"a;c\":1\r\n", "TEL;type=home:1\r\n"}},
        SequenceCase{"OtherNameOrGroup",
                     {"N:A;B\r\nEMAIL:a@b\r\n", "EMAIL:a@b\r\nN:A;B\r\n", "item1.N:A;B\r\n", "item2.N:A;B\r\n",
                      "N:A;B\r\n", "n:A;B\r\n"}},
        SequenceCase{"LinesThatAreNoProperty",
                     {"TEL:1\r\nNOTE:x\r\n", "TEL 1\r\nNOTE:y\r\n", ":1\r\nTEL:1\r\n", "TEL:1\r\n"}},
        SequenceCase{"MoreOrFewerProperties",
                     {"N:A\r\nTEL:1\r\nTEL:2\r\nEMAIL:e\r\nNOTE:n\r\n", "N:A\r\n", "",
                      "N:B\r\nTEL;TYPE=WORK:3\r\nTEL:4\r\nEMAIL:f\r\nNOTE:m\r\nUID:u\r\n"}},
        SequenceCase{"BeginAndEndOfAnotherKind",
                     {"BEGIN:VCALENDAR\r\nTEL:1\r\n", "TEL:1\r\nEND:VCALENDAR\r\n", "TEL:2\r\n"}},
        SequenceCase{"Versions",
                     {"VERSION:3.0\r\nTEL:1\r\n", "TEL:1\r\n", "VERSION: 3.0 \r\nTEL:1\r\n", "VERSION:3.0\r\n",
                      "VERSION:\r\n", "VERSION:2.1\r\nVERSION:4.0\r\n", "version:4.0\r\n"}},
        SequenceCase{"QuotedPrintableAndCharsets",
                     {"NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9\r\n",
                      "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=41\r\n", "NOTE;CHARSET=ISO-8859-1:caf\xe9\r\n",
                      "NOTE:caf\xc3\xa9\r\n"}}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Line rules

struct LineCase {
  const char *name;
  QByteArray card;  // the lines between BEGIN and END
  // Looked up in upper case, also where the card writes the name in lower case.
  const char *property;
  const char *text;
};

class VCardLines : public ::testing::TestWithParam<LineCase> {};

// Each case must decode without a problem being reported, so these are forms the reader accepts,
// not errors it recovers from.
TEST_P(VCardLines, DecodeToText) {
  const LineCase &c = GetParam();
  QStringList problems;
  const QList<VCard> cards = VCard::parse("BEGIN:VCARD\r\n" + c.card + "END:VCARD\r\n", &problems);
  ASSERT_EQ(cards.size(), 1);
  EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join("; "));
  const kivo::VCardProperty *p = cards[0].find(QLatin1String(c.property));
  // find() gives a null pointer when the property is missing. ASSERT ends the test before the
  // pointer is used.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text(), QString::fromUtf8(c.text));
}

// Unfolding removes the line break and one blank or tab after it. "one" followed by a line with
// two blanks and "two" therefore gives "one two", while a single blank or tab gives "onetwo". The
// BASE64 case shows the same rule: of the four blanks before AAAA three stay, as that value is not
// decoded, and the empty line after it adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardLines,
    ::testing::Values(
        LineCase{"FoldedWithBlank", "VERSION:3.0\r\nNOTE:one\r\n  two\r\n", "NOTE", "one two"},
        LineCase{"FoldedWithTab", "VERSION:3.0\r\nNOTE:one\r\n\ttwo\r\n", "NOTE", "onetwo"},
        LineCase{"BareLineFeeds", "VERSION:3.0\nNOTE:one\n two\n", "NOTE", "onetwo"},
        LineCase{"Escapes", "VERSION:3.0\r\nNOTE:a\\, b\\; c\\\\d\\ne\\Nf\r\n", "NOTE", "a, b; c\\d\ne\nf"},
        LineCase{"QuotedPrintableSoftBreak", "VERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:first=0D=0A=\r\nsecond\r\n",
                 "NOTE", "first\r\nsecond"},
        LineCase{"QuotedPrintableBare", "VERSION:2.1\r\nNOTE;QUOTED-PRINTABLE:caf=C3=A9\r\n", "NOTE", "café"},
        LineCase{"CharsetLatin1", "VERSION:2.1\r\nNOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:caf=E9\r\n", "NOTE",
                 "café"},
        LineCase{"CharsetWindows1252", "VERSION:2.1\r\nNOTE;CHARSET=windows-1252:\x80 5\r\n", "NOTE", "€ 5"},
        LineCase{"NotUtf8ReadAsWindows1252", "VERSION:2.1\r\nNOTE:M\xfcller \x93quoted\x94\r\n", "NOTE",
                 "Müller “quoted”"},
        LineCase{"Utf8", "VERSION:4.0\r\nNOTE:Māori 名前\r\n", "NOTE", "Māori 名前"},
        LineCase{"LowerCaseNameAndGroup", "version:3.0\r\nitem1.note:grouped\r\n", "NOTE", "grouped"},
        LineCase{"QuotedParamWithColon", "VERSION:4.0\r\nNOTE;X-A=\"a:b;c\":value\r\n", "NOTE", "value"},
        LineCase{"Base64KeptRaw", "VERSION:2.1\r\nPHOTO;ENCODING=BASE64;JPEG:\r\n    AAAA\r\n    BBBB\r\n\r\n", "PHOTO",
                 "   AAAA   BBBB"}),
    [](const auto &row) { return std::string(row.param.name); });

// One N line and the parts it must split into. The parts are written as plain text, after
// unescaping and charset decoding.
struct ComponentsCase {
  const char *name;
  QByteArray line;  // an N line
  QStringList parts;
};

class VCardComponents : public ::testing::TestWithParam<ComponentsCase> {};

// Splitting has to know about escapes, not just look for semicolons. In "a\\;b\n" the two
// backslashes are one escaped backslash, so the semicolon after them does separate and the parts
// are "a\" and "b" with a line break. In "a\;" the semicolon is escaped and there is a single
// part, "a;".
TEST_P(VCardComponents, SplitAtUnescapedSemicolonsEachPartUnescaped) {
  const ComponentsCase &c = GetParam();
  const QList<VCard> cards = VCard::parse("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.line + "\r\nEND:VCARD\r\n");
  ASSERT_EQ(cards.size(), 1);
  ASSERT_NE(cards[0].find(QStringLiteral("N")), nullptr);
  EXPECT_EQ(cards[0].find(QStringLiteral("N"))->components(), c.parts);
}

// component(i) must agree with the list that components() builds, for the same lines as the test
// above.
TEST_P(VCardComponents, EachPartAloneIsThatPartOfTheList) {
  const ComponentsCase &c = GetParam();
  const QList<VCard> cards = VCard::parse("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.line + "\r\nEND:VCARD\r\n");
  ASSERT_EQ(cards.size(), 1);
  const kivo::VCardProperty *n = cards[0].find(QStringLiteral("N"));
  ASSERT_NE(n, nullptr);
  const QStringList all = n->components();
  // Runs one step past the last part on purpose. There value(i) gives a null string, and
  // component(i) must do the same instead of failing.
  for (qsizetype i = 0; i <= all.size(); ++i) {
    EXPECT_EQ(n->component(i), c.parts.value(i)) << i;
    // Equality alone would not tell a null string from an empty one, so callers that test isNull()
    // depend on this check.
    EXPECT_EQ(n->component(i).isNull(), all.value(i).isNull()) << i << ": an empty part is empty alike";
  }
  // An index below zero is also answered with an empty string.
  EXPECT_EQ(n->component(-1), QString());
}

// In the quoted-printable case "A=3Bb" becomes two parts, "A" and "b": =3B is a semicolon, and
// decoding comes before splitting. In EmptyParts four semicolons give five parts, so the empty
// ones at the end are not dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardComponents,
    ::testing::Values(ComponentsCase{"Plain", "N:Doe;John;Q.;Mr.;Jr.", {"Doe", "John", "Q.", "Mr.", "Jr."}},
                      ComponentsCase{"EmptyFirstAndLast", "N:;a;", {"", "a", ""}},
                      ComponentsCase{"EscapedSemicolonLast", "N:a\\;", {"a;"}},
                      ComponentsCase{"EscapedBackslashBeforeSemicolon", "N:a\\\\;b\\n", {"a\\", "b\n"}},
                      ComponentsCase{"EmptyParts", "N:Doe;;;;", {"Doe", "", "", "", ""}},
                      ComponentsCase{"EscapedSemicolonAndBackslash", "N:D\\;oe;Jo\\\\;x\\,y", {"D;oe", "Jo\\", "x,y"}},
                      ComponentsCase{"BackslashAtTheEnd", "N:Doe;John\\", {"Doe", "John\\"}},
                      ComponentsCase{"Utf8", "N:Ng\xC4\x81ti;M\xC4\x81ui", {"Ngāti", "Māui"}},
                      ComponentsCase{"Windows1252", "N:M\xFCller;J\xF6rg", {"Müller", "Jörg"}},
                      ComponentsCase{"Charset", "N;CHARSET=ISO-8859-1:M\xFCller;J\xF6rg", {"Müller", "Jörg"}},
                      ComponentsCase{
                          "QuotedPrintable", "N;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;A=3Bb", {"Müller", "A", "b"}}),
    [](const auto &row) { return std::string(row.param.name); });

// A value or part taken as its bytes where they stand is the text made of it; only a plain ASCII
// one (not empty, without an escape, neither quoted-printable nor in a charset) is taken so.
struct PlainCase {
  const char *name;
  QByteArray line;         // one property line
  bool plainText;          // whether plainText() gives the value's bytes
  const char *plainParts;  // each part of components(): 'p' when plainComponents() gives its bytes
};

class VCardPlainBytes : public ::testing::TestWithParam<PlainCase> {};

// Covers both ways of getting bytes without making a string, plainText() for the whole value and
// plainComponents() for its parts. An empty result means "not available this way", so a caller
// must then fall back to text() or component().
TEST_P(VCardPlainBytes, AreTheTextWhereTheyAreGiven) {
  const PlainCase &c = GetParam();
  const QList<VCard> cards = VCard::parse("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.line + "\r\nEND:VCARD\r\n");
  ASSERT_EQ(cards.size(), 1);
  ASSERT_EQ(cards[0].properties().size(), 1);
  const kivo::VCardProperty &p = cards[0].properties()[0];
  EXPECT_EQ(!p.plainText().isEmpty(), c.plainText);
  // Plain values are ASCII, for which Latin-1 gives the same text, so the bytes can be compared
  // with text() directly.
  if (!p.plainText().isEmpty()) {
    EXPECT_EQ(QString::fromLatin1(p.plainText()), p.text());
  }
  const qsizetype parts = p.components().size();
  // The pattern must have one letter for each part, or the indexing below would run past it.
  ASSERT_EQ(parts, qsizetype(qstrlen(c.plainParts)));
  // Every part and one past the last, and the first parts alone.
  for (const qsizetype count : {parts + 1, qsizetype(1)}) {
    // Filled beforehand with a text that is not empty, so an entry that plainComponents() leaves
    // unwritten fails the check. With "N:Doe;John;;Mr." and room for five, entries 0, 1 and 3 must
    // hold bytes, while 2 (an empty part) and 4 (past the last) must be cleared.
    QList<QByteArrayView> plain(count, QByteArrayView("unset"));
    p.plainComponents(plain.data(), count);
    for (qsizetype i = 0; i < count; ++i) {
      // The order of the test matters: i < parts is checked first, so the pattern is not read
      // beyond its end.
      EXPECT_EQ(!plain[i].isEmpty(), i < parts && c.plainParts[i] == 'p') << i;
      if (!plain[i].isEmpty()) {
        EXPECT_EQ(QString::fromLatin1(plain[i]), p.component(i)) << i;
      }
    }
  }
}

// Whole value and parts are judged separately. In the Escaped case the value as a whole is not
// plain, but its last part "x" has no escape and is given, hence "--p". An encoding or charset
// parameter rules out all parts even when the text is ASCII. BASE64 is the exception, because
// text() leaves it undecoded too.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardPlainBytes,
    ::testing::Values(PlainCase{"Plain", "N:Doe;John;;Mr.", true, "pp-p"},
                      PlainCase{"GroupedAndTyped", "item1.TEL;TYPE=HOME:09 555 1234", true, "p"},
                      PlainCase{"BlanksKept", "EMAIL: a@b.c ", true, "p"},
                      PlainCase{"Escaped", "N:D\\;oe;Jo\\,hn;x", false, "--p"},
                      PlainCase{"EscapedNewLine", "ADR:;;1 Main St\\nFlat 2;Town", false, "---p"},
                      PlainCase{"QuotedPrintable", "N;ENCODING=QUOTED-PRINTABLE:Doe;John", false, "--"},
                      PlainCase{"QuotedPrintableAnyCase", "N;encoding=quoted-printable:Doe;John", false, "--"},
                      PlainCase{"QuotedPrintableBare", "N;QUOTED-PRINTABLE:Doe;John", false, "--"},
                      PlainCase{"Charset", "N;CHARSET=UTF-8:Doe;John", false, "--"},
                      PlainCase{"NotAscii", "N:Ng\xC4\x81ti;John", false, "--"},
                      PlainCase{"NotUtf8", "N:M\xFCller;John", false, "--"},
                      PlainCase{"Base64KeptRaw", "KEY;ENCODING=BASE64:QUJD", true, "p"},
                      PlainCase{"Empty", "NOTE:", false, "-"}),
    [](const auto &row) { return std::string(row.param.name); });

// Four things are wrong and four problems are expected: a line before any card, a line without a
// colon, card A closed by the next BEGIN, and card C ended by the data. None of them costs a card,
// and the lower-case "vcard" is accepted.
TEST(VCardParse, BadLinesAndUnendedCardsAreReportedAndTheRestRead) {
  QStringList problems;
  const QList<VCard> cards = VCard::parse(
      "stray:line\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nno colon here\r\nFN:A\r\n"
      "BEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\nBEGIN:vcard\r\nFN:C\r\n",
      &problems);
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards[0].FullName(), "A");
  EXPECT_EQ(cards[1].FullName(), "B");
  EXPECT_EQ(cards[2].FullName(), "C");
  EXPECT_EQ(problems.size(), 4) << qPrintable(problems.join("; "));
}

// Shows what is normalised and what stays as written. Property and parameter names become upper
// case, and so do the words from types(); the group and the value from param() keep their own
// case.
TEST(VCardParse, NamesAndParametersInAnyCaseAndForm) {
  QStringList problems;
  const QList<VCard> cards = VCard::parse(
      "BEGIN:VCARD\r\nVERSION:3.0\r\n"
      "tel;type=home,WORK;TYPE=\"cell\":1\r\n"
      "item1.Email;Type=Internet;PREF=1:a@b.nz\r\n"
      "X-A-PROPERTY-NAME-LONGER-THAN-MOST-NAMES;x-param = \" q \" , r :long\r\n"
      "TEL;HOME;voice;;:2\r\n"
      "N\xC3\x89:not a name\r\n"
      "END:VCARD\r\n",
      &problems);
  ASSERT_EQ(cards.size(), 1);
  const QList<kivo::VCardProperty> &p = cards[0].properties();
  // Four, not six: VERSION is not among the properties, and the line with the accented name is
  // refused.
  ASSERT_EQ(p.size(), 4);
  EXPECT_EQ(p[0].name, "TEL");
  // The words of both TYPE parameters come out as one list, in the order they stand in the line.
  EXPECT_EQ(p[0].types(), QStringList({"HOME", "WORK", "CELL"}));
  EXPECT_EQ(p[1].group, "item1");
  EXPECT_EQ(p[1].name, "EMAIL");
  EXPECT_EQ(p[1].param("type"), "Internet");
  EXPECT_EQ(p[1].preference(), 1);
  EXPECT_EQ(p[2].name, "X-A-PROPERTY-NAME-LONGER-THAN-MOST-NAMES");
  ASSERT_EQ(p[2].params.size(), 1);
  EXPECT_EQ(p[2].params[0].name, "X-PARAM");
  // Blanks around the unquoted "r" and around the equals sign are dropped, while those inside the
  // quotes belong to the value.
  EXPECT_EQ(p[2].params[0].values, QStringList({" q ", "r"})) << "quotes keep their blanks";
  EXPECT_EQ(p[2].text(), "long");
  EXPECT_EQ(p[3].types(), QStringList({"HOME", "VOICE"})) << "empty parameters are skipped";
  EXPECT_EQ(p[3].line, "TEL;HOME;voice;;:2");
  // Lines are counted from 1 with BEGIN included: BEGIN, VERSION, tel, Email, X-A and TEL are 1 to
  // 6, so the bad line is 7.
  EXPECT_EQ(problems, QStringList({"line 7 is not a property"})) << "a name is letters, digits and \"-\"";
}

struct TypeCase {
  const char *name;
  QByteArray line;    // a TEL line
  // The test collects its findings in the order WORK, HOME, CELL, FAX and compares the lists as
  // they are, so a case must list its types in that order, whatever the line says.
  QStringList types;  // the types among WORK, HOME, CELL and FAX it is of
};

class VCardTypes : public ::testing::TestWithParam<TypeCase> {};

// Three ways of asking must agree: isOfType() for one type, the full list from types(), and
// firstOfTypes() for several at once.
TEST_P(VCardTypes, AreTheTypesOfTheList) {
  const TypeCase &c = GetParam();
  const QList<VCard> cards = VCard::parse("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.line + "\r\nEND:VCARD\r\n");
  ASSERT_EQ(cards.size(), 1);
  ASSERT_EQ(cards[0].properties().size(), 1);
  const kivo::VCardProperty &p = cards[0].properties()[0];
  QStringList found;
  for (const char *type : {"WORK", "HOME", "CELL", "FAX"}) {
    const QLatin1StringView t(type);
    // Holds the quick test to the full list, ignoring case, before either is compared with the
    // table.
    EXPECT_EQ(p.isOfType(t), p.types().contains(t, Qt::CaseInsensitive)) << type;
    if (p.isOfType(t))
      found << t;
  }
  EXPECT_EQ(found, c.types);
  // Asked for several types at once, the first of them in the order asked that the property is
  // of, whatever the order of its own words; each shorter list starts one type later.
  const QLatin1StringView all[] = {QLatin1StringView("WORK"), QLatin1StringView("HOME"), QLatin1StringView("CELL"),
                                   QLatin1StringView("FAX")};
  // The expected index counts from the start of the shortened list, with -1 for none. For
  // "TEL;TYPE=work,cell" the four rounds give 0, 1, 0 and -1: from HOME on, CELL is the second
  // type asked for, and FAX alone finds nothing.
  for (qsizetype from = 0; from < 4; ++from) {
    qsizetype first = -1;
    for (qsizetype t = from; t < 4 && first < 0; ++t)
      if (c.types.contains(all[t]))
        first = t - from;
    EXPECT_EQ(p.firstOfTypes(all + from, 4 - from), first) << "from " << from;
  }
}

// A type matches as a whole word, so WORKS and HOMEx are of no type here, and X-TYPE is not taken
// for TYPE. A quoted list is split at its commas and trimmed like an unquoted one.
INSTANTIATE_TEST_SUITE_P(Cases, VCardTypes,
                         ::testing::Values(TypeCase{"List", "TEL;TYPE=work,cell:1", {"WORK", "CELL"}},
                                           TypeCase{"QuotedWithBlanks", "TEL;type=\" Cell , fax \":1", {"CELL", "FAX"}},
                                           TypeCase{"Bare", "TEL;HOME;FAX:1", {"HOME", "FAX"}},
                                           TypeCase{
                                               "LaterFirst", "TEL;TYPE=fax;TYPE=cell,Home:1", {"HOME", "CELL", "FAX"}},
                                           TypeCase{"EmptyWords", "TEL;TYPE=,,Fax,,:1", {"FAX"}},
                                           TypeCase{"SeveralParameters", "TEL;TYPE=voice;TYPE=HOME:1", {"HOME"}},
                                           TypeCase{"OtherParameter", "TEL;X-TYPE=WORK;PREF=1:1", {}},
                                           TypeCase{"LongerWord", "TEL;TYPE=WORKS,HOMEx:1", {}},
                                           TypeCase{"NotAscii", "TEL;TYPE=W\xC3\x96RK,h\xC3\xB6me:1", {}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(VCardParse, EveryCardIsReadWhateverEndsItsLines) {
  // Two cards, the first with a folded note, written with each kind of line end.
  const QByteArray lines[] = {"BEGIN:VCARD", "VERSION:2.1", "FN:Ann Lee", "NOTE:one", " two",
                              "END:VCARD",   "BEGIN:VCARD", "FN:Bo Ng",   "END:VCARD"};
  for (const char *end : {"\n", "\r\n", "\r", "\r\r\n"}) {
    // Percent encoding makes the control characters readable in a failure message: CR LF shows as
    // %0D%0A.
    SCOPED_TRACE(QByteArray(end).toPercentEncoding().toStdString());
    QByteArray file;
    for (const QByteArray &line : lines)
      file += line + end;
    QStringList problems;
    const QList<VCard> cards = VCard::parse(file, &problems);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].FullName(), "Ann Lee");
    // The fold is joined whichever line end is used, and its single leading blank goes with the
    // break.
    EXPECT_EQ(cards[0].find(QStringLiteral("NOTE"))->text(), "onetwo");
    EXPECT_EQ(cards[1].FullName(), "Bo Ng");
    // No problem may be reported, so "\r\r\n" must not be taken for a line end followed by a stray
    // line.
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join("; "));
  }
}

// Each card tells the line its BEGIN is on, counted as the file's lines are (folded lines,
// quoted-printable soft breaks and blank lines each count; "BEGIN:VCARD" inside a folded value
// begins nothing), and only a card the data ends inside is cut short: one closed by the next
// BEGIN is not.
TEST(VCardParse, EachCardTellsItsLineAndWhetherTheDataEndedInsideIt) {
  const QByteArray lines[] = {"BEGIN:VCARD",
                              "VERSION:2.1",
                              "NOTE;ENCODING=QUOTED-PRINTABLE:one=",
                              "two",
                              "NOTE:see",
                              " BEGIN:VCARD",
                              "END:VCARD",
                              "",
                              "  begin : vCard ",
                              "FN:Without End",
                              "BEGIN:VCARD",
                              "FN:Cut",
                              "  short"};
  for (const char *end : {"\n", "\r\n", "\r", "\r\r\n"}) {
    SCOPED_TRACE(QByteArray(end).toPercentEncoding().toStdString());
    QByteArray file;
    for (const QByteArray &line : lines)
      file += line + end;
    QList<std::pair<int, bool>> seen;  // each card's line and whether it was cut short
    QStringList names;
    VCard::read(file, [&](const VCard &card) {
      seen << std::make_pair(card.line(), card.cutShort());
      names << card.FullName();
    });
    EXPECT_EQ(seen, (QList<std::pair<int, bool>>{{1, false}, {9, false}, {11, true}}));
    // The first card has no FN and gives an empty name. In the last one the fold takes one of the
    // two blanks, which leaves "Cut short".
    EXPECT_EQ(names, QStringList({"", "Without End", "Cut short"}));
  }
  // A card made here, not read, has no line.
  EXPECT_EQ(VCard().line(), 0);
  EXPECT_FALSE(VCard().cutShort());
}

// A TEL's number: a "tel:" URI gives what follows it, or its number and extension as staff write
// them; any other text is the number as written.
TEST(VCardParse, PhoneNumbersOfTelAddresses) {
  // The number keeps everything after "tel:", parameters included. The staff form keeps the number
  // and the extension alone: "+1-418;phone-context=x;EXT=7" becomes "+1-418 x7", with EXT matched
  // in any case. "telephone 5" has no "tel:" at its start and passes through unchanged.
  const struct {
    const char *text, *number, *staff;
  } cases[] = {
      {"09 555 1234", "09 555 1234", "09 555 1234"},
      {"tel:+64-9-555-1234", "+64-9-555-1234", "+64-9-555-1234"},
      {"TEL:+1-418-656-9254;ext=102", "+1-418-656-9254;ext=102", "+1-418-656-9254 x102"},
      {"tel:+1-418;phone-context=x;EXT=7", "+1-418;phone-context=x;EXT=7", "+1-418 x7"},
      {"telephone 5", "telephone 5", "telephone 5"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kivo::VCardPhoneNumber(QString::fromLatin1(c.text)), QLatin1String(c.number));
    // The second argument asks for the form with the extension written out.
    EXPECT_EQ(kivo::VCardPhoneNumber(QString::fromLatin1(c.text), true), QLatin1String(c.staff));
  }
}

// A leading blank usually marks a continued line, which would join this BEGIN to the END above it
// and lose the second card. After a card's end there is no value to continue, so the line must be
// read as a new BEGIN.
TEST(VCardParse, AnIndentedBeginAfterACardsEndBeginsTheNextCard) {
  QStringList problems;
  const QList<VCard> cards =
      VCard::parse("BEGIN:VCARD\r\nFN:Ann Lee\r\nEND:VCARD\r\n  BEGIN:VCARD\r\nFN:Bo Ng\r\nEND:VCARD\r\n", &problems);
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[1].FullName(), "Bo Ng");
  EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join("; "));
}

TEST(VCardParse, BinaryAndHugeInputDoNotBreakIt) {
  QByteArray binary;
  // 37 is odd, so the low byte passes through all 256 values, sixteen rounds in 4096 bytes.
  for (int i = 0; i < 4096; ++i)
    binary.append(char((i * 37) & 0xff));
  // Just the absence of an exception is checked here; what such data yields is left open.
  EXPECT_NO_THROW(VCard::parse(binary));
  const QByteArray huge =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:" + QByteArray(2 * 1024 * 1024, 'x') + "\r\nEND:VCARD\r\n";
  const QList<VCard> cards = VCard::parse(huge);
  ASSERT_EQ(cards.size(), 1);
  // All 2,097,152 characters must come back, so the codec itself sets no limit that would shorten
  // a value of this size.
  EXPECT_EQ(cards[0].find(QStringLiteral("NOTE"))->text().size(), 2 * 1024 * 1024);
}

// ---- Export: mapped properties replaced, every other line kept

QStringList unmappedLines(const VCard &card) {
  // These are the properties the setters may rewrite. A property newly given a setter must be
  // added here, or its changed line will fail the comparison in the export test.
  static const QStringList mapped{"N", "FN", "TEL", "EMAIL", "ORG", "ADR", "UID"};
  QStringList lines;
  // Collects the raw lines in card order, so comparing two such lists checks text and order
  // together. It needs cards read with their lines kept.
  for (const kivo::VCardProperty &p : card.properties())
    if (!mapped.contains(p.name))
      lines << p.line;
  return lines;
}

// Changes a real card through the setters, writes it, and checks the result after reading it back,
// so the escaping and folding of the new values are covered too.
TEST(VCardExport, ReplacesMappedPropertiesAndKeepsEveryOtherLine) {
  const QList<VCard> cards = VCard::parse(cardFile("John_Doe_IPHONE.vcf"));
  ASSERT_EQ(cards.size(), 1);
  // A copy is changed, which leaves cards[0] as the original to compare the other lines with at
  // the end.
  VCard card = cards[0];
  card.setName(QStringLiteral("Ngata"), QStringLiteral("Āpirana"));
  card.setFullName(QStringLiteral("Āpirana Ngata"));
  card.setPhone(Phone::Home, QStringLiteral("04 555 0101"));
  // An empty number removes the mobile phone, while Work and Fax, which are not set here, must
  // keep their numbers.
  card.setPhone(Phone::Mobile, QString());
  card.setEmail(QStringLiteral("a.ngata@example.nz"));
  card.setCompany(QStringLiteral("Ngata, Ltd"));
  // The line break has to be escaped in the written ADR, or it would end the property in the
  // middle of the street.
  card.setAddress(QStringLiteral("12 Main Road\nKelburn"), QStringLiteral("Wellington"));

  const QList<VCard> read = VCard::parse(card.toBytes());
  ASSERT_EQ(read.size(), 1);
  const VCard &out = read[0];
  EXPECT_EQ(out.LastName(), "Ngata");
  EXPECT_EQ(out.FirstName(), "Āpirana");
  EXPECT_EQ(out.find("N")->components().value(3), "Mr.");  // the parts not mapped stay
  EXPECT_EQ(out.FullName(), "Āpirana Ngata");
  EXPECT_EQ(out.Phone(Phone::Home), "04 555 0101");
  EXPECT_EQ(out.Phone(Phone::Mobile), "");
  EXPECT_EQ(out.Phone(Phone::Work), "905-777-1234");
  EXPECT_EQ(out.Phone(Phone::Fax), "905-999-1234");
  EXPECT_EQ(out.Email(), "a.ngata@example.nz");
  // The group ties this line to others with the same prefix, such as a label, so replacing the
  // value must not drop it.
  EXPECT_EQ(out.find("EMAIL")->group, "item1");
  EXPECT_EQ(out.Company(), "Ngata, Ltd");
  // Setting the company replaces the first part of ORG, and the department in the second part
  // stays.
  EXPECT_EQ(out.find("ORG")->components().value(1), "Accounting");
  EXPECT_EQ(out.AddressStreet(), "12 Main Road\nKelburn");
  EXPECT_EQ(out.AddressCity(), "Wellington");
  // Part 5 of an ADR is the postal code, which has no setter argument and must survive the new
  // street and city.
  EXPECT_EQ(out.find("ADR")->components().value(5), "12345");
  // PHOTO, BDAY, X- lines and the rest exactly as they were, in their order.
  EXPECT_EQ(unmappedLines(out), unmappedLines(cards[0]));
  EXPECT_NE(out.find("PHOTO"), nullptr);
  EXPECT_EQ(out.find("BDAY")->text(), "2012-06-06");
  EXPECT_TRUE(unmappedLines(out).contains(QStringLiteral("item2.X-ABLabel:_$!<AssistantPhone>!$_")));
}

struct RemovalCase {
  const char *name;
  std::function<void(VCard &)> set;
  // An empty string means no property has to vanish, as when one TEL of several goes or a number
  // is added.
  const char *gone;  // the property that must be gone
  int telsLeft;      // TEL lines left
};

class VCardEmptyValue : public ::testing::TestWithParam<RemovalCase> {};

// The card starts with three TEL lines. Clearing Home leaves two, setting a Fax it did not have
// makes four, and the cases for other properties leave three. X-KEEP stands for the lines that no
// setter may touch.
TEST_P(VCardEmptyValue, RemovesItsPropertyOnly) {
  VCard card = VCard::parse(
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A B\r\nN:B;A;;;\r\nORG:Firm;Dept\r\nEMAIL:a@b.nz\r\n"
                   "EMAIL:second@b.nz\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=WORK:2\r\nTEL;TYPE=CELL:3\r\n"
                   "ADR;TYPE=HOME:;;1 Road;Town;;;\r\nX-KEEP:yes\r\nEND:VCARD\r\n")
                   .value(0);
  GetParam().set(card);
  const VCard out = VCard::parse(card.toBytes()).value(0);
  // Skipped for an empty name, since looking up "" would prove nothing.
  if (GetParam().gone[0]) {
    EXPECT_EQ(out.find(QLatin1String(GetParam().gone)), nullptr);
  }
  int tels = 0;
  for (const kivo::VCardProperty &p : out.properties())
    tels += p.name == QLatin1String("TEL");
  EXPECT_EQ(tels, GetParam().telsLeft);
  EXPECT_EQ(out.find("X-KEEP")->text(), "yes");
}

// Clearing a mapped value takes the whole line with it, including parts that setting a new value
// would keep: "ORG:Firm;Dept" goes entirely, department and all.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardEmptyValue,
    ::testing::Values(RemovalCase{"Company", [](VCard &c) { c.setCompany(QString()); }, "ORG", 3},
                      RemovalCase{"HomePhone", [](VCard &c) { c.setPhone(Phone::Home, QString()); }, "", 2},
                      RemovalCase{"NewFaxAdded", [](VCard &c) { c.setPhone(Phone::Fax, QStringLiteral("9")); }, "", 4},
                      RemovalCase{"Address", [](VCard &c) { c.setAddress(QString(), QString()); }, "ADR", 3},
                      RemovalCase{"Name", [](VCard &c) { c.setName(QString(), QString()); }, "N", 3},
                      RemovalCase{"FullName", [](VCard &c) { c.setFullName(QString()); }, "FN", 3}),
    [](const auto &row) { return std::string(row.param.name); });

// The second address moves up and becomes what Email() gives, so clearing the e-mail once does not
// mean the card has none left.
TEST(VCardExport, AnEmptyEmailRemovesOnlyTheFirst) {
  VCard card =
      VCard::parse("BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:a@b.nz\r\nEMAIL:second@b.nz\r\nEND:VCARD\r\n").value(0);
  card.setEmail(QString());
  EXPECT_EQ(VCard::parse(card.toBytes()).value(0).Email(), "second@b.nz");
}

// Starts from an empty card, so each line in the output comes from a setter and there is no
// original line to lean on.
TEST(VCardExport, NewCardHasTheMappedPropertiesEscapedAndFolded) {
  VCard card;
  card.setUid(QStringLiteral("kivo-12"));
  card.setFullName(QStringLiteral("Smith; Jones, Partners"));
  // Unescaped, this semicolon would split the name into a last and a first name; reading it back
  // whole shows that it was escaped.
  card.setName(QStringLiteral("Smith; Jones"), QString());
  card.setEmail(QStringLiteral("info@example.nz"));
  // Each of the 70 letters takes two bytes in UTF-8, 140 in all, so the line must be folded at
  // least once within the letters.
  card.setAddress(QString(70, QChar(0x101)), QStringLiteral("Wellington"));
  const QByteArray bytes = card.toBytes();
  EXPECT_TRUE(bytes.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:kivo-12\r\nFN:Smith\\; Jones\\, Partners\r\n"))
      << bytes.constData();
  EXPECT_TRUE(bytes.endsWith("END:VCARD\r\n"));
  const VCard back = VCard::parse(bytes).value(0);
  EXPECT_EQ(back.Uid(), "kivo-12");
  EXPECT_EQ(back.FullName(), "Smith; Jones, Partners");
  EXPECT_EQ(back.LastName(), "Smith; Jones");
  EXPECT_EQ(back.AddressStreet(), QString(70, QChar(0x101)));
  for (const QByteArray &line : bytes.split('\n')) {
    EXPECT_LE(line.size(), 76);
    // Each written line is decoded by itself. A fold between the two bytes of a letter would leave
    // half a letter on either side, and decoding that gives the replacement character.
    EXPECT_FALSE(QString::fromUtf8(line).contains(QChar::ReplacementCharacter)) << "a UTF-8 sequence split by a fold";
  }
}

}  // namespace VCardTest

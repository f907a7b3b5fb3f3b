// Contact link codes proposed per prefix: numbering, padding, literal prefixes and uniqueness.
#include "DataFixture.h"

#include "data/contacts/ContactNewCode.h"
#include "data/core/StdCalcFields.h"

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::ShellTest;

namespace {

// Checks how contact link codes are proposed from a typed prefix and the codes already in CONTACT,
// first through NextCode alone, then through GetNewContactCode and the new-record handler that
// fills LinkCode. A test writes the ContactEntry settings and the rows it needs before the call,
// because the result depends on both. In the proposal table a case gives the existing codes, the
// configured length and the text, and the one code that must come back.
struct ProposalCase {
  const char *name;
  QStringList existing;
  int length;
  const char *text;
  const char *expected;
};

class NextCodeTest : public ShellTest, public ::testing::WithParamInterface<ProposalCase> {};

TEST_P(NextCodeTest, Proposal) {
  const ProposalCase &c = GetParam();
  kivoIni().writeInteger(QStringLiteral("ContactEntry"), QStringLiteral("LinkCodeLength"), c.length);
  int code = 1;
  for (const QString &linkCode : c.existing)
    addRow("CONTACT", {{"Code", code++}, {"LinkCode", linkCode}});
  EXPECT_EQ(ContactNewCode::NextCode(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
}

// The number is one above the highest that follows the prefix, padded with zeros up to the length:
// KH0345 gives 346, and 8 less the two letters leaves six digits, so KH000346. A code with a
// letter after the prefix is not counted: AB12 leads to AB0013 although ABC5 exists. A prefix
// longer than the length still gets its number, unpadded, and a length of 30 yields ten
// characters.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, NextCodeTest,
    ::testing::Values(ProposalCase{"AfterHighest", {"KH0001", "KH0345"}, 8, "KH", "KH000346"},
                      ProposalCase{"TrailingDigitsDropped", {"KH0001", "KH0345"}, 8, "KH12", "KH000346"},
                      ProposalCase{"FirstOfPrefix", {"JB0004"}, 8, "KH", "KH000001"},
                      ProposalCase{"AllDigitsAlwaysOne", {"00000007"}, 8, "123", "00000001"},
                      ProposalCase{"LetterAfterPrefixNotCounted", {"AB12", "ABC5"}, 6, "AB", "AB0013"},
                      ProposalCase{"CaseCounts", {"kh0009"}, 8, "KH", "KH000001"},
                      ProposalCase{"PercentIsLiteral", {"K%0005", "KX0009"}, 8, "K%", "K%000006"},
                      ProposalCase{"UnderscoreIsLiteral", {"K_0002", "KA0007"}, 8, "K_", "K_000003"},
                      ProposalCase{"QuoteIsLiteral", {"O'0004"}, 8, "O'", "O'000005"},
                      ProposalCase{"PrefixLongerThanLength", {}, 4, "JONES", "JONES1"},
                      ProposalCase{"LengthCappedAtField", {}, 30, "KH", "KH00000001"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ShellTest, LinkCodeLengthDefaultsToEight) {
  EXPECT_EQ(LinkCodeLength(), 8);
  // Text that is not a number falls back to the same default as an absent setting.
  kivoIni().writeString(QStringLiteral("ContactEntry"), QStringLiteral("LinkCodeLength"), QStringLiteral("many"));
  EXPECT_EQ(LinkCodeLength(), 8);
}

TEST_F(ShellTest, NewContactCodeIsUniqueOrReportsTheError) {
  addRow("CONTACT", {{"Code", 1}, {"LinkCode", "KH000001"}});
  EXPECT_EQ(GetNewContactCode(QStringLiteral("KH")), QStringLiteral("KH000002"));
  EXPECT_TRUE(ContactNewCode::CodeExists(QStringLiteral("KH000001")));
  EXPECT_FALSE(ContactNewCode::CodeExists(QStringLiteral("kh000001")));

  // An all-digit text always proposes 1; once that is taken there is no unique proposal.
  addRow("CONTACT", {{"Code", 2}, {"LinkCode", "00000001"}});
  // The message has to be scripted before the call that raises it.
  ScriptedDialogs dialogs;
  dialogs.expect("message", "ERROR - could not generate uniquie code (this should not happen)");
  EXPECT_EQ(GetNewContactCode(QStringLiteral("55")), QString());
}

TEST_F(ShellTest, ShowSqlShowsTheStatementWithItsBoundPrefix) {
  fixedPermission().ShowSQL = true;
  ScriptedDialogs dialogs;
  // The statement keeps a ? for the prefix and the bound KH% comes later in the message, possibly
  // on another line, so the dot has to match line breaks too.
  dialogs.expect("message",
                 QRegularExpression(QStringLiteral("LIKE \\?.*KH%"), QRegularExpression::DotMatchesEverythingOption));
  EXPECT_EQ(ContactNewCode::NextCode(QStringLiteral("KH")), QStringLiteral("KH000001"));
}

struct NewRecordCase {
  const char *name;
  bool generate;
  const char *sper;
  const char *expectedLinkCode;
};

class ContactNewRecordTest : public ShellTest, public ::testing::WithParamInterface<NewRecordCase> {};

TEST_P(ContactNewRecordTest, LinkCodeProposedOnlyWhenAsked) {
  const NewRecordCase &c = GetParam();
  kivoIni().writeBool(QStringLiteral("ContactEntry"), QStringLiteral("GenerateContactCodes"), c.generate);
  addRow("CONTACT", {{"Code", 1}, {"LinkCode", "KH000004"}});
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  t.append();
  // Sper is set before the handler runs because the proposal takes it as its prefix: KH with
  // KH000004 on file gives KH000005, and an empty one gives no code.
  t.field("Sper").setAsString(QLatin1String(c.sper));
  OnContactNewRecord(t);
  EXPECT_EQ(t.field("LinkCode").asString(), QLatin1String(c.expectedLinkCode));
  EXPECT_EQ(t.field("Status").asString(), QStringLiteral("A"));
  // Drops the appended record without saving it.
  t.cancel();
}

INSTANTIATE_TEST_SUITE_P(Settings, ContactNewRecordTest,
                         ::testing::Values(NewRecordCase{"Generated", true, "KH", "KH000005"},
                                           NewRecordCase{"SettingOff", false, "KH", ""},
                                           NewRecordCase{"NoSalesperson", true, "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace

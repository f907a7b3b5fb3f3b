// Mail-to lists: blank lines name no one, both line ends and both encodings read, a list saved
// reads back the same.
#include "transfer/MailToList.h"

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

struct MailToCase {
  const char *name;
  QByteArray bytes;
  QStringList addresses;
};

void PrintTo(const MailToCase &c, std::ostream *os) { *os << c.name; }

class MailToListTest : public testing::TestWithParam<MailToCase> {};

TEST_P(MailToListTest, ReadsTheAddressesAndSavesThemBack) {
  const MailToCase &c = GetParam();
  const QStringList to = ParseMailToList(c.bytes);
  EXPECT_EQ(to, c.addresses);
  EXPECT_EQ(ParseMailToList(MailToListBytes(to)), to);
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, MailToListTest,
    testing::Values(
        MailToCase{"BlankLinesLeftOut", "a@x.example\r\n\r\n  \r\nb@x.example\r\n", {"a@x.example", "b@x.example"}},
        MailToCase{"LineFeedsAndNoLastBreak", "a@x.example\n b@x.example ", {"a@x.example", "b@x.example"}},
        MailToCase{"Utf8WithMark",
                   "\xEF\xBB\xBF"
                   "caf\xC3\xA9@x.example\r\n",
                   {QStringLiteral("caf\u00e9@x.example")}},
        MailToCase{"Windows1252", "caf\xE9@x.example\r\n", {QStringLiteral("caf\u00e9@x.example")}},
        MailToCase{"Empty", "", {}}));

}  // namespace
}  // namespace kivo::test

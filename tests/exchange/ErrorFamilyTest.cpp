// Every family of the program's errors derives from kivo::Error: caught as the base, each gives
// the message its screens show (what() the same) and the detail an engineer needs.
#include "db/DbError.h"
#include "db/Error.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"
#include "sync/SyncError.h"
#include "transfer/ReadInLog.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the table below: raise throws a single error, and message and detail are the UTF-8
// texts expected from it. The one parameterised test runs each row and catches by the base class,
// so a new error family needs a new row and no new test body.
struct FamilyCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold no
  // blanks or punctuation.
  const char *name;
  std::function<void()> raise;
  const char *message;
  const char *detail;
};

// Googletest finds this overload by argument lookup and prints the row's name in its output, where
// it would otherwise dump the struct's bytes.
void PrintTo(const FamilyCase &c, std::ostream *os) { *os << c.name; }

class ErrorFamilyMember : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ErrorFamilyMember, IsCaughtAsTheBaseWithMessageAndDetail) {
  const FamilyCase &c = GetParam();
  try {
    c.raise();
  } catch (const kivo::Error &e) {
    EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.detail(), QString::fromUtf8(c.detail));
    // Seen as a plain std::exception the static type no longer offers message() or detail(), so
    // the two helpers have to recover them from the object itself.
    const std::exception &any = e;
    EXPECT_EQ(kivo::errorMessage(any), QString::fromUtf8(c.message));
    EXPECT_EQ(kivo::errorDetail(any), QString::fromUtf8(c.detail));
    // The single passing way out. A foreign exception swallowed by the catch-all, or a raise that
    // throws nothing, falls through to FAIL.
    return;
  } catch (...) {
  }
  FAIL() << "not caught as kivo::Error";
}

INSTANTIATE_TEST_SUITE_P(
    ErrorFamily, ErrorFamilyMember,
    ::testing::Values(
        FamilyCase{"Database",
                   [] {
                     // The detail is assembled from the kind and the third argument: NotFound
                     // gives the first line, LISTINGS the second.
                     throw kivo::db::DbError(kivo::db::DbErrorKind::NotFound,
                                             QStringLiteral("Table 'LISTINGS' does not exist"),
                                             QStringLiteral("LISTINGS"));
                   },
                   "Table 'LISTINGS' does not exist", "Database error: NotFound\nTable: LISTINGS"},
        FamilyCase{"SyncAnsweredByTheServer",
                   [] {
                     // Refused is worded as an answer from the server, while Timeout in the next
                     // row gives the bare kind, since no answer came.
                     throw kivo::sync::SyncError(kivo::sync::SyncErrorKind::Refused,
                                                 QStringLiteral("The user name or password is wrong"));
                   },
                   "The user name or password is wrong", "Synchronisation server: the server answered refused"},
        FamilyCase{"SyncFoundAtThisEnd",
                   [] {
                     throw kivo::sync::SyncError(kivo::sync::SyncErrorKind::Timeout,
                                                 QStringLiteral("The server did not answer in 30 seconds"));
                   },
                   "The server did not answer in 30 seconds", "Synchronisation server: Timeout"},
        FamilyCase{"Mail", [] { throw kivo::MailError(QStringLiteral("\"bob@\" is not a valid e-mail address")); },
                   "\"bob@\" is not a valid e-mail address", ""},
        FamilyCase{"MailOutcomeUnknown",
                   [] {
                     // The second argument comes back as the detail unchanged.
                     throw kivo::MailOutcomeUnknown(QStringLiteral("Sent to smtp.example.com; whether it was delivered "
                                                                   "is not known"),
                                                    QStringLiteral("curl 28"));
                   },
                   "Sent to smtp.example.com; whether it was delivered is not known", "curl 28"},
        FamilyCase{"ReadIn", [] { throw kivo::ReadInError(QStringLiteral("Château Rd has no suburb")); },
                   "Château Rd has no suburb", ""}),
    [](const ::testing::TestParamInfo<FamilyCase> &param) { return std::string(param.param.name); });

// The mail error keeps its own accessor of the message.
TEST(ErrorFamily, MailTextIsTheMessage) {
  const kivo::MailError e(QStringLiteral("No From Address is set in Email Options"));
  EXPECT_EQ(e.Text(), e.message());
}

}  // namespace

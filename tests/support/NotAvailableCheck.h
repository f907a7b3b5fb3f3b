// Rows for tests of entry points whose screens are not in this version yet: each must show the
// not-available message for its name and answer "nothing done".
//
//   TEST_P(PlaceholderTest, SaysNotAvailableAndDoesNothing) { checkNotAvailable(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(X, PlaceholderTest, ::testing::Values(
//       NotAvailableCase{"ShowVDReadIn", [] { return !ShowVDReadIn(); }}), NotAvailableCase::rowName);
#pragma once

#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kivo::test {

struct NotAvailableCase {
  const char *name;
  std::function<bool()> call;  // true when it answered "nothing done"

  static std::string rowName(const ::testing::TestParamInfo<NotAvailableCase> &row) { return row.param.name; }
};

inline void checkNotAvailable(const NotAvailableCase &c) {
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("%1 is not available in this version yet.").arg(c.name))
      .type(MsgType::Information);
  EXPECT_TRUE(c.call());
  dialogs.verify();
}

}  // namespace kivo::test

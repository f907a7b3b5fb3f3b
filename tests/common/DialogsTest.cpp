// The dialogs switchboard: convenience calls reach the installed service and keep their contracts.
#include "common/Dialogs.h"

#include <gtest/gtest.h>

namespace {

class Recorder : public kivo::Dialogs {
public:
  kivo::Prompt last;
  kivo::Answer answer;
  kivo::Answer ask(const kivo::Prompt &p) override {
    last = p;
    return answer;
  }
};

struct ServiceScope {
  explicit ServiceScope(kivo::Dialogs *d) : old(kivo::setDialogs(d)) {}
  ~ServiceScope() { kivo::setDialogs(old); }
  kivo::Dialogs *old;
};

}  // namespace

TEST(Dialogs, ConfirmIsTrueOnlyOnYes) {
  Recorder r;
  ServiceScope scope(&r);
  r.answer.button = kivo::Yes;
  EXPECT_TRUE(kivo::confirm(QStringLiteral("Delete?"), QStringLiteral("Confirm")));
  EXPECT_EQ(r.last.buttons, kivo::YesNo);
  EXPECT_EQ(r.last.type, kivo::MsgType::Confirmation);
  r.answer.button = kivo::No;
  EXPECT_FALSE(kivo::confirm(QStringLiteral("Delete?")));
}

TEST(Dialogs, InputChangesValueOnlyOnOk) {
  Recorder r;
  ServiceScope scope(&r);
  QString value = QStringLiteral("old");
  r.answer = {kivo::Cancel, QStringLiteral("new"), {}};
  EXPECT_FALSE(kivo::inputQuery(QStringLiteral("Cap"), QStringLiteral("Prompt"), value));
  EXPECT_EQ(value, QStringLiteral("old"));
  EXPECT_EQ(r.last.value, QStringLiteral("old"));
  r.answer = {kivo::Ok, QStringLiteral("new"), {}};
  EXPECT_TRUE(kivo::inputQuery(QStringLiteral("Cap"), QStringLiteral("Prompt"), value));
  EXPECT_EQ(value, QStringLiteral("new"));
}

TEST(Dialogs, FallbackAnswersDefaultOrCancelWithoutBlocking) {
  ServiceScope scope(nullptr);
  EXPECT_EQ(kivo::messageDlg(QStringLiteral("x"), kivo::MsgType::Warning, kivo::YesNoCancel), kivo::Cancel);
  EXPECT_EQ(kivo::messageDlg(QStringLiteral("x"), kivo::MsgType::Warning, kivo::YesNo, {}, kivo::Yes), kivo::Yes);
  QString f = QStringLiteral("/tmp");
  EXPECT_FALSE(kivo::selectFolder(QStringLiteral("Where?"), f));
}

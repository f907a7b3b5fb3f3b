// An error that stopped a task, shown the one way: the summary after the task, the detail behind
// the message box's "Show Details...".
#include "ui/TaskError.h"

#include "ui/WidgetDialogs.h"

#include "ModalDriver.h"
#include "ScriptedDialogs.h"
#include "db/DbError.h"
#include "db/Error.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using kivo::test::ScriptedDialogs;
using kivo::test::whenModal;

namespace {

// What the scripted service saw of one showTaskError call.
struct TaskErrorCase {
  const char *name;
  // Throws the row's exception when called, so it is raised and caught inside the test with its
  // real type.
  std::function<void()> raise;
  // What could not be done; when empty, the text is the exception's message alone.
  const char *task;
  const char *text;    // the prompt's text
  const char *detail;  // its fields["detail"]; nullptr: no detail at all
};

void PrintTo(const TaskErrorCase &c, std::ostream *os) { *os << c.name; }

class TaskErrorShown : public ::testing::TestWithParam<TaskErrorCase> {};

// The expectation narrows by text, error type and the single Ok button, so a prompt that differs
// in one of these fails as unexpected. The text is compared again afterwards because an
// expectation is satisfied by a partial match.
TEST_P(TaskErrorShown, SummaryAfterTheTaskAndTheDetailBeside) {
  const TaskErrorCase &c = GetParam();
  ScriptedDialogs dialogs;
  dialogs.expect("message", QString::fromUtf8(c.text)).type(kivo::MsgType::Error).buttons(kivo::Ok).answer(kivo::Ok);
  try {
    c.raise();
    // Reached only when the row threw nothing; FAIL also leaves the test, so the checks below
    // never run without a prompt.
    FAIL() << "nothing raised";
  } catch (const std::exception &e) {
    // The exception was caught by reference, which keeps its real type; a copy as std::exception
    // would lose the message and detail of the derived error.
    kivo::showTaskError(QString::fromUtf8(c.task), e);
  }
  // Stops the test here if the count is wrong, since first() must not be called on an empty list.
  ASSERT_EQ(dialogs.seen().size(), 1);
  const kivo::Prompt &p = dialogs.seen().first();
  EXPECT_EQ(p.text, QString::fromUtf8(c.text));
  EXPECT_TRUE(p.caption.isEmpty()) << "the error box's own caption";
  // A row without detail demands that the field be absent, not merely empty.
  if (c.detail) {
    EXPECT_EQ(p.fields.value(QString::fromLatin1(kivo::kErrorDetailField)).toString(), QString::fromUtf8(c.detail));
  } else {
    EXPECT_FALSE(p.fields.contains(QString::fromLatin1(kivo::kErrorDetailField)));
  }
}

// The text is the task, a colon and the message. A kivo::Error passes on the detail it was given,
// a DbError composes one from its kind, table and field, and a plain standard exception yields
// only its what() text. The Café row checks that non-ASCII text survives the conversions.
INSTANTIATE_TEST_SUITE_P(
    TaskError, TaskErrorShown,
    ::testing::Values(TaskErrorCase{"OursWithTask",
                                    [] { throw kivo::Error(QStringLiteral("The disk is full"), "No space left (28)"); },
                                    "Smith.rtf could not be saved", "Smith.rtf could not be saved: The disk is full",
                                    "No space left (28)"},
                      TaskErrorCase{"DatabaseAlone",
                                    [] {
                                      // No engine text is given here, so the expected detail ends
                                      // at the Field line.
                                      throw kivo::db::DbError(kivo::db::DbErrorKind::Conflict,
                                                              QStringLiteral("The record was changed by another user"),
                                                              QStringLiteral("LISTINGS"), QStringLiteral("Price"));
                                    },
                                    "", "The record was changed by another user",
                                    "Database error: Conflict\nTable: LISTINGS\nField: Price"},
                      TaskErrorCase{"OursWithoutDetail", [] { throw kivo::Error(QStringLiteral("Café closed")); },
                                    "The order could not be sent", "The order could not be sent: Café closed", nullptr},
                      TaskErrorCase{"AnyOtherException", [] { throw std::runtime_error("bad page size"); },
                                    "The report could not be printed", "The report could not be printed: bad page size",
                                    nullptr}),
    [](const ::testing::TestParamInfo<TaskErrorCase> &param) { return std::string(param.param.name); });

// Leaving out the task gives the bare message, without a leading colon. The error's detail,
// "Connection", does not appear in the text.
TEST(TaskError, TheMessageAloneWithoutATask) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Not connected to the synchronisation server").type(kivo::MsgType::Error);
  kivo::showTaskError(kivo::Error(QStringLiteral("Not connected to the synchronisation server"), "Connection"));
  ASSERT_EQ(dialogs.seen().size(), 1);
  EXPECT_EQ(dialogs.seen().first().text, QStringLiteral("Not connected to the synchronisation server"));
}

// On screen: the summary is the box's text, the detail its detailed text, the box an error's.
TEST(TaskError, TheBoxOnScreenHoldsTheDetail) {
  kivo::WidgetDialogs service;
  // The previous service is kept so it can be put back; the new one is a local object and must not
  // stay installed after the test ends.
  kivo::Dialogs *old = kivo::setDialogs(&service);
  // Filled in while the box is open, because the checks run after it has closed.
  QString text, detail, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Registered before showTaskError, which blocks until the box is answered.
  whenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    detail = box->detailedText();
    title = box->windowTitle();
    icon = box->icon();
    // Closes the box, which lets showTaskError return.
    box->button(QMessageBox::Ok)->click();
  });
  kivo::showTaskError(QStringLiteral("The listing could not be saved"),
                      kivo::db::DbError(kivo::db::DbErrorKind::General, QStringLiteral("UNIQUE constraint failed"),
                                        QStringLiteral("LISTINGS"), QString(), QStringLiteral("QSQLITE code 2067")));
  kivo::setDialogs(old);
  EXPECT_EQ(text, QStringLiteral("The listing could not be saved: UNIQUE constraint failed"));
  // Each part gets a line only when it has a value: the empty field name leaves no Field line,
  // while the engine text adds an Engine line.
  EXPECT_EQ(detail, QStringLiteral("Database error: General\nTable: LISTINGS\nEngine: QSQLITE code 2067"));
  // The prompt carries no caption of its own, so the service supplies its default one for errors.
  EXPECT_EQ(title, kivo::WidgetDialogs::defaultCaption(kivo::MsgType::Error));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

// A plain message carries no detail, so its box has no "Show Details..." button.
TEST(TaskError, APlainMessageHasNoDetail) {
  kivo::WidgetDialogs service;
  kivo::Dialogs *old = kivo::setDialogs(&service);
  // A non-empty start value, so that an empty result proves the callback really read the box.
  QString detail = QStringLiteral("unset");
  whenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    detail = box->detailedText();
    box->button(QMessageBox::Ok)->click();
  });
  kivo::messageDlg(QStringLiteral("Saved"), kivo::MsgType::Information, kivo::Ok);
  // Restored before the check, so a failure there cannot leave the local service installed.
  kivo::setDialogs(old);
  EXPECT_TRUE(detail.isEmpty());
}

}  // namespace

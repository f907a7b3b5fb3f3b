// The on-screen dialogs service, driven offscreen by clicking its windows.
#include "ui/WidgetDialogs.h"

#include "ModalDriver.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using kivo::test::whenModal;

namespace {

// Drives the real dialog windows without a user. A dialog call blocks until its window closes, so
// each test first hands whenModal a callback that inspects the window and then clicks, types or
// cancels, and only afterwards makes the call. This scope installs a dialogs service for one test
// and puts the previous one back. What the callback saw is copied to local variables and compared
// after the call returns. The table tests below cover filter conversion without any window, and
// the last ones cover forms registered by kind.
struct WidgetDialogsScope {
  WidgetDialogsScope() : old(kivo::setDialogs(&service)) {}
  ~WidgetDialogsScope() { kivo::setDialogs(old); }
  // Declared before the saved pointer on purpose: members are built in this order, so the service
  // exists by the time the initialiser of the next one installs it.
  kivo::WidgetDialogs service;
  kivo::Dialogs *old;
};

// One message box: what is asked, what the window must look like, which key or button the user
// presses and what the caller gets back.
struct MessageCase {
  const char *name;
  kivo::MsgType type;
  kivo::DlgButtons buttons;
  // Empty leaves the title to the message type, so Information gives "Information" and
  // Confirmation gives "Confirm".
  const char *caption;
  // NoButton leaves the choice to the service, which takes Yes, Ok or Retry in the rows below.
  kivo::DlgButton defaultButton;
  QMessageBox::StandardButtons shown;
  const char *title;
  QMessageBox::StandardButton shownDefault;
  int press;  // a QMessageBox::StandardButton to click, or 0 for Escape
  kivo::DlgButton expected;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failures;
// otherwise it would dump the bytes of the struct.
void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.name; }

class MessageBoxes : public ::testing::TestWithParam<MessageCase> {};

// Runs one row: the callback records the box and answers it, then the answer and the recorded
// looks are compared with the row.
TEST_P(MessageBoxes, ShowButtonsCaptionAndAnswer) {
  const MessageCase &c = GetParam();
  WidgetDialogsScope scope;
  QString title;
  QMessageBox::StandardButtons shown;
  QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
  QString text;
  whenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    shown = box->standardButtons();
    text = box->text();
    // A box may have no default button, and then the pointer is null, so it is checked before it
    // is turned into a standard button.
    shownDefault = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    // Zero stands for the keyboard, so these rows test what Escape means: No when only Yes and No
    // are offered, Cancel when there is a Cancel button.
    if (c.press)
      box->button(QMessageBox::StandardButton(c.press))->click();
    else
      QTest::keyClick(box, Qt::Key_Escape);
  });
  const kivo::DlgButton got =
      kivo::messageDlg("Are you sure?", c.type, c.buttons, QString::fromUtf8(c.caption), c.defaultButton);
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(title, QString::fromUtf8(c.title));
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(shownDefault, c.shownDefault);
  EXPECT_EQ(text, "Are you sure?");
}

// The rows vary one thing at a time: type, button set, caption, default and way of answering. In
// OwnCaptionAndDefault both the title and the default button come from the caller and not from the
// message type.
INSTANTIATE_TEST_SUITE_P(
    WidgetDialogs, MessageBoxes,
    ::testing::Values(MessageCase{"InformationOk", kivo::MsgType::Information, kivo::Ok, "", kivo::NoButton,
                                  QMessageBox::Ok, "Information", QMessageBox::Ok, QMessageBox::Ok, kivo::Ok},
                      MessageCase{"WarningYesNoCancelPressNo", kivo::MsgType::Warning, kivo::YesNoCancel, "",
                                  kivo::NoButton, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, "Warning",
                                  QMessageBox::Yes, QMessageBox::No, kivo::No},
                      MessageCase{"ErrorOk", kivo::MsgType::Error, kivo::Ok, "", kivo::NoButton, QMessageBox::Ok,
                                  "Error", QMessageBox::Ok, QMessageBox::Ok, kivo::Ok},
                      MessageCase{"ConfirmYesNo", kivo::MsgType::Confirmation, kivo::YesNo, "", kivo::NoButton,
                                  QMessageBox::Yes | QMessageBox::No, "Confirm", QMessageBox::Yes, QMessageBox::Yes,
                                  kivo::Yes},
                      MessageCase{"OwnCaptionAndDefault", kivo::MsgType::Confirmation, kivo::YesNo, "Delete Listing",
                                  kivo::No, QMessageBox::Yes | QMessageBox::No, "Delete Listing", QMessageBox::No,
                                  QMessageBox::No, kivo::No},
                      MessageCase{"EscapeOnYesNoIsNo", kivo::MsgType::Confirmation, kivo::YesNo, "", kivo::NoButton,
                                  QMessageBox::Yes | QMessageBox::No, "Confirm", QMessageBox::Yes, 0, kivo::No},
                      MessageCase{"EscapeOnYesNoCancelIsCancel", kivo::MsgType::Warning, kivo::YesNoCancel, "",
                                  kivo::NoButton, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, "Warning",
                                  QMessageBox::Yes, 0, kivo::Cancel},
                      MessageCase{"AbortRetryIgnorePressRetry", kivo::MsgType::Error, kivo::AbortRetryIgnore, "",
                                  kivo::NoButton, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                                  "Error", QMessageBox::Retry, QMessageBox::Retry, kivo::Retry}),
    [](const ::testing::TestParamInfo<MessageCase> &row) { return std::string(row.param.name); });

TEST(WidgetDialogs, AllButtonAnswersAll) {
  WidgetDialogsScope scope;
  whenModal([](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    // QMessageBox has no standard button for a plain All, so it is looked up by its label. The
    // ampersand is part of the text, as it marks the shortcut letter.
    for (QAbstractButton *b : box->buttons())
      if (b->text() == "&All")
        b->click();
  });
  EXPECT_EQ(kivo::messageDlg("Overwrite?", kivo::MsgType::Confirmation, kivo::Yes | kivo::No | kivo::All), kivo::All);
}

// A message asked while the user works in a window a modal window opened (a report preview over
// Report Selection) belongs to that window: parented to the modal window, it brought the modal
// window up over the one the user was in. With no such window it stays the modal window's.
TEST(WidgetDialogs, AMessageBelongsToTheWindowInFrontEvenUnderAModalWindow) {
  WidgetDialogsScope scope;
  QDialog selection;
  selection.setWindowModality(Qt::ApplicationModal);
  selection.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&selection));
  // The parent is chosen by which window is in front, so the test waits until this one is really
  // active before it asks.
  selection.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&selection));

  QWidget *shownOver = nullptr;
  whenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    shownOver = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  kivo::messageDlg("No printer.", kivo::MsgType::Information, kivo::Ok);
  EXPECT_EQ(shownOver, &selection);

  // The Window flag makes the preview a top-level window although it has a parent. As a child of
  // the modal dialog it is not blocked by it and can become the active window.
  auto *preview = new QWidget(&selection, Qt::Window);
  preview->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  preview->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
  shownOver = nullptr;
  whenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    shownOver = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  kivo::messageDlg("No printer.", kivo::MsgType::Information, kivo::Ok);
  // The modal dialog is still open here, but the preview is active, so the message has to belong
  // to the preview.
  EXPECT_EQ(shownOver, preview);
}

// The value goes both ways: it fills the box at the start and takes the typed text only on OK.
// After Cancel it still holds "/srv/kivo" from the first question, not the text typed before
// cancelling.
TEST(WidgetDialogs, InputReturnsTypedTextOnOkOnly) {
  WidgetDialogsScope scope;
  QString value = "old";
  whenModal([](QWidget *w) {
    auto *dlg = qobject_cast<QInputDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Alias KIVO Does not exist");
    EXPECT_EQ(dlg->labelText(), "Where is your data Directory?");
    EXPECT_EQ(dlg->textValue(), "old");
    dlg->setTextValue("/srv/kivo");
    dlg->accept();
  });
  EXPECT_TRUE(kivo::inputQuery("Alias KIVO Does not exist", "Where is your data Directory?", value));
  EXPECT_EQ(value, "/srv/kivo");

  whenModal([](QWidget *w) {
    auto *dlg = qobject_cast<QInputDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->setTextValue("typed then cancelled");
    dlg->reject();
  });
  EXPECT_FALSE(kivo::inputQuery("Caption", "Prompt", value));
  EXPECT_EQ(value, "/srv/kivo");
}

// The data-folder question proposes a path: the box shows all of it, not its first few letters.
TEST(WidgetDialogs, InputIsWideEnoughToShowAProposedPath) {
  WidgetDialogsScope scope;
  QString value = "/home/agency-office/.local/share/kivo/offices/head-office/data";
  int shown = 0;
  int needed = 0;
  whenModal([&](QWidget *w) {
    auto *dlg = qobject_cast<QInputDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    auto *edit = dlg->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // Compares the room inside the edit with the width of the whole path in the edit's own font,
    // so the test holds whatever font the platform uses.
    shown = edit->contentsRect().width();
    needed = edit->fontMetrics().horizontalAdvance(value);
    dlg->reject();
  });
  kivo::inputQuery("Alias KIVO Does not exist", "Where is your data Directory?", value);
  EXPECT_GT(shown, needed) << "the path is cut off";
}

// The echo mode is read while the box is open. It only changes what is displayed, so the caller
// still receives the typed text unchanged.
TEST(WidgetDialogs, PasswordInputHidesTheText) {
  WidgetDialogsScope scope;
  QLineEdit::EchoMode mode = QLineEdit::Normal;
  whenModal([&mode](QWidget *w) {
    auto *dlg = qobject_cast<QInputDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    mode = dlg->textEchoMode();
    dlg->setTextValue("secret");
    dlg->accept();
  });
  QString pw;
  EXPECT_TRUE(kivo::passwordQuery("Login", "Password", pw));
  EXPECT_EQ(mode, QLineEdit::Password);
  EXPECT_EQ(pw, "secret");
}

TEST(WidgetDialogs, OpenFileReturnsTheChosenFile) {
  WidgetDialogsScope scope;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("listing.txt");
  // The file has to exist, as it is to be chosen in a dialog for opening files; its content does
  // not matter.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QStringList filters;
  whenModal([&](QWidget *w) {
    auto *dlg = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    filters = dlg->nameFilters();
    // The file name typed as a user would: selectFile() leaves the name box alone while it has
    // the focus, which the shown dialog may or may not have been given yet.
    auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // The edit is found by the name Qt gives it inside its own, non-native file dialog.
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(path).fileName());
    // The dialog's folder model is filled by a thread of its own: the choice is taken only once
    // the folder is read, and an accept before that leaves the dialog open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->selectedFiles() == QStringList{path}; }, 10000))
        << "chosen: " << dlg->selectedFiles().join(QLatin1Char('|')).toStdString();
    // QFileDialog declares accept() as protected while QDialog has it public, hence the cast. The
    // call is virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(dlg)->accept();
    // A dialog that refused the choice would keep the call below waiting for ever. Rejecting it
    // lets the test end, with the failure recorded.
    if (dlg->isVisible()) {
      ADD_FAILURE() << "the file dialog stayed open after accept";
      dlg->reject();
    }
  });
  // Holds the starting folder before the call and the chosen file after it.
  QString chosen = dir.path();
  EXPECT_TRUE(kivo::openFileName("Open", "Text files (*.txt)|*.txt|All files|*.*", chosen));
  EXPECT_EQ(chosen, path);
  // Each description and pattern pair becomes one entry. "Text files (*.txt)" already names its
  // pattern and is not given it twice, while "All files" has "(*.*)" added.
  EXPECT_EQ(filters, QStringList({"Text files (*.txt)", "All files (*.*)"}));
}

// Covers two starting states. A proposed Report.pdf has to select the PDF entry although it is
// second in the list, and a proposed folder that does not exist has to fall back to the one above
// it.
TEST(WidgetDialogs, SaveChoosesTheProposedNamesFilterAndOpenStartsInTheNearestFolderThatExists) {
  WidgetDialogsScope scope;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString selectedFilter;
  whenModal([&](QWidget *w) {
    auto *dlg = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    selectedFilter = dlg->selectedNameFilter();
    static_cast<QDialog *>(dlg)->reject();
  });
  QString target = dir.filePath("Report.pdf");
  EXPECT_FALSE(kivo::saveFileName("Save", "QuickReport file|*.qrp|Adobe Acrobat PDF|*.pdf", target));
  EXPECT_EQ(selectedFilter, "Adobe Acrobat PDF (*.pdf)");

  // An open proposed in a folder never made: the dialog starts in the folder above it, and the
  // missing folder's name is not typed in as a file name.
  QString startedIn, typed;
  whenModal([&](QWidget *w) {
    auto *dlg = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dlg, nullptr);
    startedIn = dlg->directory().absolutePath();
    // value(0) gives an empty string when nothing is selected, where indexing an empty list would
    // be an error.
    typed = dlg->selectedFiles().value(0);
    static_cast<QDialog *>(dlg)->reject();
  });
  QString from = dir.filePath("Documents");
  EXPECT_FALSE(kivo::openFileName("Open", "Reports|*.qr2", from));
  // "Documents" was never created inside the temporary folder, so the dialog has to open in the
  // temporary folder itself.
  EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
  EXPECT_FALSE(typed.endsWith("Documents")) << typed.toStdString();
}

// One filter as the callers write it, and the Qt form it has to become.
struct FilterCase {
  const char *name;
  const char *old;
  const char *qt;
};

void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

class FileFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilters, OldFiltersBecomeQtFilters) {
  EXPECT_EQ(kivo::WidgetDialogs::qtFileFilter(GetParam().old), QString::fromUtf8(GetParam().qt));
}

// Pairs are split at the bars, semicolons between patterns become spaces, and entries are joined
// with two semicolons: "Pictures|*.jpg;*.bmp|All|*.*" gives "Pictures (*.jpg *.bmp);;All (*.*)".
// Text without a bar is returned as it is.
INSTANTIATE_TEST_SUITE_P(
    WidgetDialogs, FileFilters,
    ::testing::Values(FilterCase{"Empty", "", ""},
                      FilterCase{"QtFormPassesThrough", "Images (*.jpg *.bmp)", "Images (*.jpg *.bmp)"},
                      FilterCase{"OnePair", "Tasks|*.tasks", "Tasks (*.tasks)"},
                      FilterCase{"SeveralPatterns", "Pictures|*.jpg;*.bmp|All|*.*",
                                 "Pictures (*.jpg *.bmp);;All (*.*)"},
                      FilterCase{"DescriptionWithPatterns", "CSV files (*.csv)|*.csv", "CSV files (*.csv)"}),
    [](const ::testing::TestParamInfo<FilterCase> &row) { return std::string(row.param.name); });

// A filter already in Qt form, a proposed file name, and the entry that should be selected for it;
// an empty result means that no entry fits.
struct NameFilterCase {
  const char *name;
  const char *filter;
  const char *file;
  const char *chosen;
};

class NameFilterFor : public ::testing::TestWithParam<NameFilterCase> {};

TEST_P(NameFilterFor, TheProposedNamesEntryIsChosen) {
  EXPECT_EQ(
      kivo::WidgetDialogs::nameFilterFor(QString::fromUtf8(GetParam().filter), QString::fromUtf8(GetParam().file)),
      QString::fromUtf8(GetParam().chosen));
}

// PHOTO.JPG matches *.jpg because case is ignored. For notes.txt the result is empty although *.*
// would match it, so the catch-all entry is not reported as a choice. x.qr2.bak fails because the
// pattern has to cover the whole name.
INSTANTIATE_TEST_SUITE_P(
    WidgetDialogs, NameFilterFor,
    ::testing::Values(NameFilterCase{"SecondEntry", "QuickReport file (*.qrp);;Adobe Acrobat PDF (*.pdf)", "Report.pdf",
                                     "Adobe Acrobat PDF (*.pdf)"},
                      NameFilterCase{"AnyCase", "Pictures (*.jpg *.bmp);;All (*.*)", "PHOTO.JPG",
                                     "Pictures (*.jpg *.bmp)"},
                      NameFilterCase{"AllFilesNeverWinsOverNothing", "Pictures (*.jpg);;All (*.*)", "notes.txt", ""},
                      NameFilterCase{"NoName", "Pictures (*.jpg)", "", ""},
                      NameFilterCase{"PlainPatternsWithoutDescription", "*.csv", "out.csv", "*.csv"},
                      NameFilterCase{"SuffixMustMatchWhole", "Reports (*.qr2)", "x.qr2.bak", ""}),
    [](const ::testing::TestParamInfo<NameFilterCase> &row) { return std::string(row.param.name); });

// Shows the whole life of a registered form: a prompt of that kind reaches it with its fields, its
// answer goes back to the caller, and after removal the same prompt is answered with Cancel.
TEST(WidgetDialogs, CustomFormKindsGoToTheirRegisteredForm) {
  WidgetDialogsScope scope;
  QString seenField;
  // The registration outlives the test unless removed, and this function refers to a local
  // variable, so it must be taken out before the test returns.
  kivo::registerPromptForm("TfTestCodeError", [&seenField](const kivo::Prompt &p, QWidget *) {
    seenField = p.fields.value("table").toString();
    kivo::Answer a;
    a.button = kivo::Retry;
    return a;
  });
  kivo::Prompt p;
  p.kind = "TfTestCodeError";
  p.fields.insert("table", "Contact");
  EXPECT_EQ(kivo::dialogs().ask(p).button, kivo::Retry);
  EXPECT_EQ(seenField, "Contact");

  // Registering an empty function removes the form for that kind.
  kivo::registerPromptForm("TfTestCodeError", {});
  EXPECT_FALSE(kivo::hasPromptForm("TfTestCodeError"));
  EXPECT_EQ(kivo::dialogs().ask(p).button, kivo::Cancel);
}

// An exception from a form must not reach the code that asked. It is turned into Cancel, the same
// answer a kind without a form gets.
TEST(WidgetDialogs, AFormThatThrowsAnswersCancel) {
  WidgetDialogsScope scope;
  kivo::registerPromptForm(
      "TfThrowing", [](const kivo::Prompt &, QWidget *) -> kivo::Answer { throw std::runtime_error("form failed"); });
  kivo::Prompt p;
  p.kind = "TfThrowing";
  EXPECT_EQ(kivo::dialogs().ask(p).button, kivo::Cancel);
  // Removed again so that later prompts in the same process do not meet a form that throws.
  kivo::registerPromptForm("TfThrowing", {});
}

// The attempt to register "message" is ignored and not reported by an exception, so the kind still
// counts as having no registered form and keeps its built-in box.
TEST(WidgetDialogs, BuiltInKindsCannotBeReplaced) {
  kivo::registerPromptForm("message", [](const kivo::Prompt &, QWidget *) { return kivo::Answer{kivo::Ok, {}, {}}; });
  EXPECT_FALSE(kivo::hasPromptForm("message"));
}

}  // namespace

// The standard form base: geometry kept in "Screen.ini" by caption.
#include "ui/KivostdForm.h"

#include "common/IniFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StdFormGeometry : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    oldConfig = qgetenv("KIVO_CONFIG_DIR");
    hadConfig = qEnvironmentVariableIsSet("KIVO_CONFIG_DIR");
    qputenv("KIVO_CONFIG_DIR", dir.path().toUtf8());
  }
  void TearDown() override {
    if (hadConfig)
      qputenv("KIVO_CONFIG_DIR", oldConfig);
    else
      qunsetenv("KIVO_CONFIG_DIR");
  }

  // A form as a descendant builds it: design-time size and caption, then FormCreate.
  static std::unique_ptr<kivo::TStdForm> makeForm(const QString &caption) {
    auto f = std::make_unique<kivo::TStdForm>();
    f->resize(250, 150);
    f->move(10, 20);
    f->setWindowTitle(caption);
    f->FormCreate();
    return f;
  }

  int stored(const QString &key) const {
    return kivo::IniFile(dir.filePath("Screen.ini")).readInteger("Forms", key, -1);
  }

  QTemporaryDir dir;
  QByteArray oldConfig;
  bool hadConfig = false;
};

TEST_F(StdFormGeometry, StoredOnDestroyAndRestoredOnCreate) {
  {
    auto f = makeForm("Contact Entry");
    f->show();
    f->resize(420, 310);
    f->move(33, 44);
  }
  EXPECT_EQ(kivo::ScreenIniFileName(), dir.filePath("Screen.ini"));
  EXPECT_EQ(stored("Contact EntryHeight"), 310);
  EXPECT_EQ(stored("Contact EntryWidth"), 420);
  EXPECT_EQ(stored("Contact EntryTop"), 44);
  EXPECT_EQ(stored("Contact EntryLeft"), 33);

  auto again = makeForm("Contact Entry");
  EXPECT_EQ(again->size(), QSize(420, 310));
  EXPECT_EQ(again->pos(), QPoint(33, 44));
  auto other = makeForm("Contact Lookup");
  EXPECT_EQ(other->size(), QSize(250, 150));
}

TEST_F(StdFormGeometry, MaximisedWindowKeepsTheGeometryStoredBefore) {
  {
    auto f = makeForm("Gallery");
    f->resize(500, 400);
  }
  {
    auto f = makeForm("Gallery");
    f->resize(900, 700);  // what the window had before it was maximised
    f->showMaximized();
    ASSERT_TRUE(f->windowState() & Qt::WindowMaximized);
  }
  EXPECT_EQ(stored("GalleryWidth"), 500);
  EXPECT_EQ(stored("GalleryHeight"), 400);
  auto f = makeForm("Gallery");
  EXPECT_EQ(f->size(), QSize(500, 400));
}

TEST_F(StdFormGeometry, CaptionChangeStoresUnderTheNewCaption) {
  {
    auto f = makeForm("Listing Enquiry");
    f->setWindowTitle("Listing Enquiry - Residential");
    f->resize(640, 480);
  }
  EXPECT_EQ(stored("Listing Enquiry - ResidentialWidth"), 640);
  EXPECT_EQ(stored("Listing Enquiry - ResidentialHeight"), 480);
  EXPECT_EQ(stored("Listing EnquiryWidth"), -1);
  // Read under the caption the form has when it is created.
  EXPECT_EQ(makeForm("Listing Enquiry")->size(), QSize(250, 150));
  EXPECT_EQ(makeForm("Listing Enquiry - Residential")->size(), QSize(640, 480));
}

TEST_F(StdFormGeometry, SaveBeforeCaptionChangeKeepsBothCaptions) {
  auto f = makeForm("Listing Enquiry");
  f->resize(300, 200);
  f->SaveGeometry();
  f->setWindowTitle("Listing Enquiry - Rural");
  f->LoadGeometry();
  f->resize(310, 210);
  f.reset();
  EXPECT_EQ(stored("Listing EnquiryWidth"), 300);
  EXPECT_EQ(stored("Listing Enquiry - RuralWidth"), 310);
}

TEST_F(StdFormGeometry, MissingKeysKeepTheDesignTimeValues) {
  ASSERT_TRUE(kivo::IniFile(dir.filePath("Screen.ini")).writeInteger("forms", "to do listwidth", 777));
  auto f = makeForm("To Do List");
  EXPECT_EQ(f->width(), 777);  // sections and keys match without regard to case
  EXPECT_EQ(f->height(), 150);
  EXPECT_EQ(f->pos(), QPoint(10, 20));
}

TEST_F(StdFormGeometry, GarbledFileGivesDesignTimeGeometryWithoutComplaint) {
  QFile file(dir.filePath("Screen.ini"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Forms]\nSalesHeight=tall\nSalesWidth\n\x01\x02[Forms");
  file.close();
  auto f = makeForm("Sales");
  EXPECT_EQ(f->size(), QSize(250, 150));
}

TEST_F(StdFormGeometry, FormThatDoesNotCallFormCreateIsRestoredBeforeItShows) {
  ASSERT_TRUE(kivo::IniFile(dir.filePath("Screen.ini")).writeInteger("Forms", "NotesWidth", 333));
  kivo::TStdForm f;
  f.resize(250, 150);
  f.setWindowTitle("Notes");
  EXPECT_EQ(f.width(), 250);
  f.show();
  EXPECT_EQ(f.width(), 333);
}

TEST_F(StdFormGeometry, MainWindowFormsKeepTheirGeometryToo) {
  {
    kivo::TStdMainForm m;
    m.setWindowTitle("Kivora Vendara");
    m.FormCreate();
    m.resize(700, 520);
  }
  EXPECT_EQ(stored("Kivora VendaraHeight"), 520);
  kivo::TStdMainForm m;
  m.setWindowTitle("Kivora Vendara");
  m.FormCreate();
  EXPECT_EQ(m.size(), QSize(700, 520));
}

// A window's frame is kept on a screen: moved into the screen it overlaps most (the nearest when
// it overlaps none), and shrunk when it is larger than the screen's free area.
TEST(FitFrameOnScreens, KeepsTheFrameOnAScreen) {
  const QRect left(0, 0, 1600, 1000), right(1600, 0, 1280, 800);
  const struct {
    const char *what;
    QRect frame;
    QList<QRect> screens;
    QRect expected;
  } cases[] = {
      {"inside stays", QRect(100, 80, 600, 400), {left}, QRect(100, 80, 600, 400)},
      {"title bar above the top", QRect(100, -40, 600, 400), {left}, QRect(100, 0, 600, 400)},
      {"past the right and bottom", QRect(1400, 900, 600, 400), {left}, QRect(1000, 600, 600, 400)},
      {"larger than the screen", QRect(-10, -10, 2000, 1200), {left}, QRect(0, 0, 1600, 1000)},
      {"mostly on the second screen", QRect(1500, 100, 600, 400), {left, right}, QRect(1600, 100, 600, 400)},
      {"off every screen", QRect(5000, 300, 600, 400), {left, right}, QRect(2280, 300, 600, 400)},
      {"no screens", QRect(-50, -50, 10, 10), {}, QRect(-50, -50, 10, 10)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(kivo::FitFrameOnScreens(c.frame, c.screens), c.expected) << c.what;
}

// A stored place whose title bar lies above the screen (as windows that crept up were stored) comes
// back on the screen once the window is shown.
TEST_F(StdFormGeometry, AWindowStoredAboveTheScreenComesBackOnIt) {
  kivo::IniFile ini(dir.filePath("Screen.ini"));
  ASSERT_TRUE(ini.writeInteger("Forms", "Kivora VendaraTop", -60));
  ASSERT_TRUE(ini.writeInteger("Forms", "Kivora VendaraLeft", 40));
  kivo::TStdMainForm m;
  m.setWindowTitle("Kivora Vendara");
  m.resize(300, 200);
  m.FormCreate();
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  const QRect available = m.screen()->availableGeometry();
  QTRY_VERIFY(m.frameGeometry().top() >= available.top());
  EXPECT_EQ(m.frameGeometry().left(), 40);
  EXPECT_TRUE(available.contains(m.frameGeometry())) << m.frameGeometry().y();
}

// Without a stored place the window is left where it was designed or where the window manager
// puts it: the form base moves nothing.
TEST_F(StdFormGeometry, AWindowWithNoStoredPlaceIsNotMoved) {
  auto f = std::make_unique<kivo::TStdForm>();
  f->setWindowTitle("Open Home Contacts");
  f->FormCreate();
  EXPECT_FALSE(f->testAttribute(Qt::WA_Moved));
}

// The frame's corner is what is stored and what comes back, so closing and opening a window leaves
// it where it was, frame included.
TEST_F(StdFormGeometry, CloseAndOpenLeavesTheFrameWhereItWas) {
  for (int round = 0; round < 3; ++round) {
    kivo::TStdMainForm m;
    m.setWindowTitle("Kivora Vendara");
    m.resize(300, 200);
    if (round == 0)
      m.move(120, 90);
    m.FormCreate();
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QTest::qWait(100);
    EXPECT_EQ(m.frameGeometry().topLeft(), QPoint(120, 90)) << round;
  }
  EXPECT_EQ(stored("Kivora VendaraTop"), 90);
  EXPECT_EQ(stored("Kivora VendaraLeft"), 120);
}

// A window closed (hidden) and opened again in the same run comes back where the user left it,
// not where it stood when the run began; the place is in the file at once.
TEST_F(StdFormGeometry, AWindowHiddenAndShownAgainComesBackWhereItWasLeft) {
  kivo::TStdMainForm m;
  m.setWindowTitle("Listing Enquiry");
  m.resize(300, 200);
  m.move(120, 90);
  m.FormCreate();
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  QTest::qWait(100);
  m.move(200, 150);
  QTRY_COMPARE(m.frameGeometry().topLeft(), QPoint(200, 150));
  m.hide();
  EXPECT_EQ(stored("Listing EnquiryLeft"), 200);
  EXPECT_EQ(stored("Listing EnquiryTop"), 150);
  m.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
  QTest::qWait(100);
  EXPECT_EQ(m.frameGeometry().topLeft(), QPoint(200, 150));
}

}  // namespace

// The standard form base: geometry kept in "Screen.ini" by caption.
#include "ui/KivostdForm.h"

#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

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

}  // namespace

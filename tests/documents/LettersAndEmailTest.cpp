// Letter types' folders, the e-mail record, the spell-check link, and the entry points that say
// they are not available yet.
#include "TempSettings.h"

#include "common/KivoINIFile.h"
#include "documents/DocumentsInstall.h"
#include "documents/Email.h"
#include "documents/Reports.h"
#include "documents/SpellCheck.h"
#include "documents/WordPr.h"
#include "report/PreparedPages.h"
#include "services/DocumentServices.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;

namespace {

// The tests on this fixture look up letter folders through kivoIni(), so the temporary settings
// have to be valid before a test body runs. The others build a record, a spell link or a letter
// writer directly, or go through the shared service table. The install test changes that table for
// the whole process and takes its registrations out again at the end, so that tests run after it
// don't inherit them.
class DocumentsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  kivo::test::TempSettings tmp;
};

TEST_F(DocumentsTest, LetterTypesLieUnderTheLettersFolder) {
  // WPDir is given without a closing slash, yet the folders expected below read
  // wp/Letters/Contacts/, so the code that builds the path supplies the separators.
  kivoIni().writeString("Setup", "WPDir", tmp.path() + "/wp");
  const QString wp = tmp.path() + "/wp/Letters/";
  const QList<TLetterType> types = LetterTypes();
  ASSERT_EQ(types.size(), 4);
  EXPECT_EQ(types[0].Caption, "Buyers / Contacts");
  EXPECT_EQ(types[0].Folder, wp + "Contacts/");
  EXPECT_EQ(types[1].Caption, "Vendor / Listing");
  EXPECT_EQ(types[1].Folder, wp + "Vendors/");
  EXPECT_EQ(types[2].Caption, "Sales");
  EXPECT_EQ(types[2].Folder, wp + "Sales/");
  EXPECT_EQ(types[3].Caption, "Flyers");
  EXPECT_EQ(types[3].Folder, wp + "Flyers/");
  // Looking a type up by kind has to agree with its place in the list, here index 2.
  EXPECT_EQ(LetterType(LetterKind::Sales).Folder, wp + "Sales/");
}

TEST_F(DocumentsTest, LetterTypesOfTheDefaultWindowsFolderMapUnderTheDataRoot) {
  // The old default "c:\amipro\docs\" becomes a folder under the data root.
  EXPECT_EQ(LetterType(LetterKind::Flyers).Folder, tmp.path() + "/root/amipro/docs/Letters/Flyers/");
}

TEST(EmailMetaData, StartsEmptyWithTheMailerNameAndAssignLeavesTheReadyMessage) {
  TEmailMetaData m;
  EXPECT_EQ(m.MailerName, "Vendara Email Sender");
  EXPECT_TRUE(m.FromAddress.isEmpty());
  EXPECT_TRUE(m.ToList.isEmpty());
  EXPECT_EQ(m.ReadyMessage, nullptr);
  m.FromAddress = "office@agency.example";
  m.Subject = "Open home";
  m.AddRecipient("ann@example.com", 12);
  m.AddRecipient("bob@example.com", 40);
  m.BccList << "Copy <copy@agency.example>";
  m.Attachments << "/tmp/flyer.pdf";
  EXPECT_EQ(m.ToList, QStringList({"ann@example.com", "bob@example.com"}));
  EXPECT_EQ(m.RecipientCode("bob@example.com"), 40);
  // An address that was not added answers 0 rather than failing.
  EXPECT_EQ(m.RecipientCode("nobody@example.com"), 0);
  // This test only stores and compares the pointer; it must not be followed as a message.
  auto *ready = reinterpret_cast<MimeMessage *>(&m);  // any address: Assign must not copy it
  TEmailMetaData source = m;
  source.ReadyMessage = ready;
  TEmailMetaData copy;
  copy.Assign(source);
  EXPECT_EQ(copy.ReadyMessage, nullptr);
  // Once the pointers are made equal by hand, equality depends on the other compared fields having
  // come across in Assign.
  copy.ReadyMessage = ready;
  EXPECT_EQ(copy, source);
}

TEST(SpellLink, EditorsAttachAndDetachAndGoneEditorsDropOut) {
  T__dmSpellCheck dm;
  TSpellLink &link = dm.GetSpellLink();
  QTextEdit a, b;
  link.Attach(&a);
  // Attaching the same editor twice counts once.
  link.Attach(&a);
  EXPECT_EQ(link.AttachedCount(), 1);
  {
    // This editor is destroyed at the closing brace without a Detach, and the count must still
    // fall from 2 to 1.
    QTextEdit gone;
    link.Attach(&gone);
    EXPECT_EQ(link.AttachedCount(), 2);
  }
  EXPECT_EQ(link.AttachedCount(), 1);
  link.Attach(&b);
  link.Detach(&a);
  EXPECT_FALSE(link.IsAttached(&a));
  EXPECT_TRUE(link.IsAttached(&b));
}

TEST(WordPr, TheLetterWriterInUseIsTheStandardOne) { EXPECT_EQ(TWordPr().WPInUse(), "STD"); }

TEST(DocumentsInstall, TheTableCreatesAndFreesTheStartUpsModules) {
  // The calls through documentServices() below need the table this puts in place.
  kivo::documents::install();
  documentServices().CreateSpellCheck();
  documentServices().CreateWordPr();
  EXPECT_NE(dmSpellCheck(), nullptr);
  ASSERT_NE(WordPr(), nullptr);
  EXPECT_EQ(documentServices().WPInUse(), "STD");
  documentServices().FreeWordPr();
  documentServices().FreeSpellCheck();
  EXPECT_EQ(WordPr(), nullptr);
  EXPECT_EQ(dmSpellCheck(), nullptr);
  // Passing null removes the installed table; the non-null result shows that there was one.
  EXPECT_NE(setDocumentServices(nullptr), nullptr);
  // install() also registered the chart painter: later tests print charts headless, as ctest runs them.
  kivo::report::setChartPainter({});
}

}  // namespace

// "Contacts from CSV Wizard" by its widgets, from the hub's "Import Contact CSV" button: matching
// by titles, fixed fields, skipping the title line, per-line errors, and a second read adding no one.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/CSVContactWizard.h"
#include "exchange/ReadIn.h"
#include "transfer/ReadinDS.h"
#include "ui/SelectString.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/BDESupport.h"
#include "db/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

const QString kWizardKivo = QStringLiteral("/opt/kivo/bin/kivo");

class CSVContactWizardTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
  }
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  QString csvFile(const QByteArray &bytes) {
    const QString path = settings.path() + QStringLiteral("/contacts.csv");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static int contactRows(const QString &filter = QString()) {
    db::Table t(QStringLiteral("CONTACT"));
    if (!filter.isEmpty()) {
      t.setFilter(filter);
      t.setFiltered(true);
    }
    t.open();
    return t.recordCount();
  }
  TempSettings settings;
};

// A Google-style export: titles first, a quoted comma and a quoted line break in values.
const QByteArray kGoogleCsv =
    "contact.Surname,contact.Ph1,Notes,EMail\r\n"
    "Smith,09 111,\"likes views, quiet\",anna@example.com\r\n"
    "Brown,09 222,\"call after 5\nweekdays\",tom@example.com\r\n"
    ",,,\r\n"
    "Cole,09 333,,ann@example.com\r\n";

// Drives the wizard to the end once it shows: matches by the titles, adds Status = "B", skips the
// title line, then notes the error page.
void runWizardWhenShown(QString &errors, QStringList &columns) {
  whenShown<TfContactsfromCSVWizard>([&errors, &columns](TfContactsfromCSVWizard *w) {
    auto *pages = w->pcWizard();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Contacts from CSV Wizard"));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsIntro"));
    w->bbNext()->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsMatch"));
    auto *grid = w->findChild<QTableWidget *>(QStringLiteral("sgMatch"));
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("bPriorRecord"))->isEnabled());
    w->findChild<QPushButton *>(QStringLiteral("bMatchFields"))->click();
    columns = w->Columns().mid(0, 4);
    w->findChild<QPushButton *>(QStringLiteral("bNextRecord"))->click();
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("likes views, quiet")) << "the quoted comma stays";
    EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("anna@example.com")) << "later columns do not shift";
    w->bbNext()->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsFixed"));
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("bDeleteFixed"))->isEnabled());
    w->AddFixedField(QStringLiteral("Status"), QStringLiteral("B"));
    w->bbNext()->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsStart"));
    w->findChild<QCheckBox *>(QStringLiteral("cbSkipFirst"))->setChecked(true);
    w->bbNext()->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsErrors"));
    errors = w->findChild<QPlainTextEdit *>(QStringLiteral("mErrors"))->toPlainText();
    w->reject();
  });
}

TEST_F(CSVContactWizardTest, TheHubsButtonReadsAMatchedFileAndASecondReadAddsNoOne) {
  const QString path = csvFile(kGoogleCsv);
  TReadinKivo hub(kWizardKivo, {kWizardKivo});
  auto *entry = hub.findChild<QAbstractButton *>(QStringLiteral("bbImportContactCSV"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  for (int run = 0; run < 2; ++run) {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, path);
    QString errors;
    QStringList columns;
    runWizardWhenShown(errors, columns);
    entry->click();
    dialogs.verify();
    EXPECT_EQ(columns, (QStringList{"Surname", "Ph1", "", "EMail"})) << "Notes is no contact field";
    EXPECT_TRUE(errors.contains(QStringLiteral("line 5: no surname or company"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(run == 0 ? QStringLiteral("Added 3") : QStringLiteral("Added 0")))
        << errors.toStdString();
    EXPECT_EQ(contactRows(), 3) << "run " << run;
  }
  EXPECT_EQ(contactRows(QStringLiteral("Surname = 'Brown' and Status = 'B' and Ph1 = '09 222' and Sper = 'KH'")), 1);
  // The matching carries over to the next file.
  QFile saved(ConfigDir() + QStringLiteral("CSVContactWizardFieldList.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().startsWith("Surname\nPh1\n\nEMail\n"));
}

TEST_F(CSVContactWizardTest, AnUnterminatedQuoteIsNamedOnTheErrorPageAndNothingIsRead) {
  const QString path = csvFile("contact.Surname,contact.Ph1\nSmith,1\n\"Jones,2\nBrown,3\n");
  TfContactsfromCSVWizard wizard;
  wizard.LoadFile(path);
  wizard.MatchFields();
  wizard.Import();
  const QString errors = wizard.findChild<QPlainTextEdit *>(QStringLiteral("mErrors"))->toPlainText();
  EXPECT_TRUE(errors.contains(QStringLiteral("contacts.csv, line 3"))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("Nothing was read in."))) << errors.toStdString();
  EXPECT_EQ(contactRows(), 0);
}

// The contacts are written as a job whose window answers: closing the wizard as the read first
// paints stops it before its first contact, the buttons back once it ends; a second read takes all.
TEST_F(CSVContactWizardTest, ClosingTheWindowAsTheReadStartsStopsItBeforeItsFirstContact) {
  const QString path = csvFile("Surname,Ph1\nSmith,09 1\nJones,09 2\n");
  TfContactsfromCSVWizard wizard;
  wizard.LoadFile(path);
  wizard.MatchFields();
  wizard.show();
  bool navigationOff = false;
  QTimer closing;
  closing.setSingleShot(true);
  QObject::connect(&closing, &QTimer::timeout, &wizard, [&] {
    navigationOff = !wizard.NavigationEnabled();
    wizard.close();
  });
  closing.start(0);
  wizard.Import();
  EXPECT_TRUE(navigationOff) << "the buttons are off while the read goes on";
  EXPECT_TRUE(wizard.isVisible()) << "the close stops the read; the window stays";
  EXPECT_TRUE(wizard.NavigationEnabled());
  const QString errors = wizard.findChild<QPlainTextEdit *>(QStringLiteral("mErrors"))->toPlainText();
  EXPECT_TRUE(errors.contains(QStringLiteral("The read stopped: Cancelled"))) << errors.toStdString();
  EXPECT_EQ(contactRows(), 0);

  wizard.Import();
  EXPECT_EQ(contactRows(), 2);
  EXPECT_EQ(wizard.findChild<QLabel *>(QStringLiteral("lProgress"))->text(),
            QStringLiteral("Processing Contact 2 of 2"));
}

// Spreadsheets save CSV with semicolons where the comma is the decimal mark, and some exports use
// tabs: the separator is told from the title line, shown on the first page, and the file read
// with it (a separator of another kind inside a value stays in it).
TEST_F(CSVContactWizardTest, TheSeparatorIsToldFromTheTitleLine) {
  // separator, its caption, the file
  const std::tuple<QChar, const char *, QByteArray> cases[] = {
      {u',', "Comma", "Surname,Ph1,Comment\r\nM\xc3\xbcller,09 1,\"a; b\tc\"\r\n"},
      {u';', "Semicolon", "Surname;Ph1;Comment\r\nM\xc3\xbcller;09 1;\"a, b\tc\"\r\n"},
      {u'\t', "Tab", "Surname\tPh1\tComment\r\nM\xc3\xbcller\t09 1\t\"a, b; c\"\r\n"},
  };
  for (const auto &[separator, caption, bytes] : cases) {
    SCOPED_TRACE(caption);
    db::ExecQuery(QStringLiteral("DELETE FROM contact"), QStringLiteral("KIVO"), {});
    TfContactsfromCSVWizard wizard;
    wizard.LoadFile(csvFile(bytes));
    EXPECT_EQ(wizard.Separator(), separator);
    EXPECT_EQ(wizard.findChild<QComboBox *>(QStringLiteral("cbSeparator"))->currentText(),
              QString::fromLatin1(caption));
    EXPECT_EQ(wizard.findChild<QTableWidget *>(QStringLiteral("sgMatch"))->rowCount(), 3);
    wizard.MatchFields();
    EXPECT_EQ(wizard.Columns().mid(0, 3), (QStringList{"Surname", "Ph1", "Comment"}));
    EXPECT_TRUE(wizard.findChild<QCheckBox *>(QStringLiteral("cbSkipFirst"))->isChecked())
        << "the title line is no contact";
    wizard.Import();
    const QString errors = wizard.findChild<QPlainTextEdit *>(QStringLiteral("mErrors"))->toPlainText();
    EXPECT_TRUE(errors.contains(QStringLiteral("Added 1,"))) << errors.toStdString();
    EXPECT_EQ(contactRows(), 1);
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    EXPECT_EQ(t.field("Surname").asString(), QStringLiteral("Müller"));
    EXPECT_EQ(t.field("Ph1").asString(), QStringLiteral("09 1"));
    EXPECT_EQ(t.field("Comment").asString(),
              separator == u',' ? QStringLiteral("a; b\tc")
                                : (separator == u';' ? QStringLiteral("a, b\tc") : QStringLiteral("a, b; c")));
  }
}

// A file plainly not CSV (a real vCard renamed, XML, a picture) is refused with a message and the
// wizard is not shown; nothing is read.
TEST_F(CSVContactWizardTest, AFileThatIsNotCSVIsRefusedWithAMessage) {
  QFile card(QStringLiteral("/work/shared/reference/vcard/John_Doe_ANDROID.vcf"));
  ASSERT_TRUE(card.open(QIODevice::ReadOnly));
  const std::pair<QByteArray, const char *> files[] = {
      {card.readAll(), "this is a vCard file"},
      {"<?xml version=\"1.0\"?>\n<contacts><c>Smith</c></contacts>\n", "XML"},
      {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a text file"},
  };
  for (const auto &[bytes, why] : files) {
    const QString path = csvFile(bytes);
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QString::fromLatin1(why));
    // A wizard that did show is closed, so the test ends either way; the watch goes with the case
    // (a watch waiting for a window that never comes would outlive it).
    bool shown = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
      for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *shownWizard = dynamic_cast<TfContactsfromCSVWizard *>(w); shownWizard && shownWizard->isVisible()) {
          shown = true;
          shownWizard->reject();
        }
      }
    });
    watch.start();
    TfContactsfromCSVWizard wizard;
    EXPECT_FALSE(wizard.Start(path)) << why;
    dialogs.verify();
    EXPECT_FALSE(shown) << why;
    wizard.Import();  // even driven past the refusal, nothing is read
  }
  EXPECT_EQ(contactRows(), 0);
}

// The matching carries over from the last file; a file whose title line it does not fit is read
// only when the user says so.
TEST_F(CSVContactWizardTest, AFileTheMatchingDoesNotFitAsksFirst) {
  {
    TfContactsfromCSVWizard first;
    first.LoadFile(csvFile("Surname,Ph1,EMail\nSmith,09 1,s@example.com\n"));
    first.MatchFields();
  }  // the matching is kept as the wizard closes
  for (const DlgButton answer : {No, Yes}) {
    TfContactsfromCSVWizard wizard;
    wizard.LoadFile(csvFile("EMail,Surname\nj@example.com,Jones\n"));
    EXPECT_EQ(wizard.Columns().mid(0, 3), (QStringList{"Surname", "Ph1", "EMail"}));
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("does not fit the column matching in use")).answer(answer);
    wizard.Import();
    dialogs.verify();
    const QString errors = wizard.findChild<QPlainTextEdit *>(QStringLiteral("mErrors"))->toPlainText();
    if (answer == No) {
      EXPECT_TRUE(errors.contains(QStringLiteral("Nothing was read in"))) << errors.toStdString();
      EXPECT_EQ(contactRows(), 0);
    } else {
      EXPECT_EQ(contactRows(), 1) << errors.toStdString();
    }
  }
  // A file the matching fits is read without a question.
  TfContactsfromCSVWizard wizard;
  wizard.LoadFile(csvFile("Surname,Ph1,EMail\nBrown,09 2,b@example.com\n"));
  ScriptedDialogs dialogs;
  wizard.Import();
  EXPECT_EQ(contactRows(), 2);
}

// A double click on a row opens the field chooser with the contact screen's captions; the field
// chosen (its caption with blanks, which the chooser answers quoted) is matched by its name alone.
TEST_F(CSVContactWizardTest, TheFieldChosenForARowIsItsNameWithoutTheCaption) {
  TfContactsfromCSVWizard wizard;
  wizard.LoadFile(csvFile("Surname,First name\nSmith,Anna\n"));
  QStringList offered;
  whenShown<TfSelectStrings>([&offered](TfSelectStrings *chooser) {
    auto *list = chooser->findChild<QListWidget *>(QStringLiteral("lbSelect"));
    for (int i = 0; i < list->count(); ++i)
      offered << list->item(i)->text();
    const QList<QListWidgetItem *> greeting =
        list->findItems(QStringLiteral("Greeting - First Name(s) / Greeting"), Qt::MatchExactly);
    ASSERT_EQ(greeting.size(), 1);
    list->setCurrentItem(greeting.first());
    chooser->accept();
  });
  auto *grid = wizard.findChild<QTableWidget *>(QStringLiteral("sgMatch"));
  Q_EMIT grid->cellDoubleClicked(1, 1);
  EXPECT_TRUE(offered.contains(QStringLiteral("Tit_Init - Title and Initials")));
  EXPECT_EQ(wizard.Columns().value(1), QStringLiteral("Greeting"));
  EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Greeting"));
}

TEST(CSVContactWizardFields, TheChooserShowsTheContactScreensCaptions) {
  EXPECT_EQ(TfContactsfromCSVWizard::FieldChoice(QStringLiteral("Tit_Init")),
            QStringLiteral("Tit_Init - Title and Initials"));
  EXPECT_EQ(TfContactsfromCSVWizard::FieldChoice(QStringLiteral("Ph1")), QStringLiteral("Ph1 - Phone Numbers: first"));
  EXPECT_EQ(TfContactsfromCSVWizard::FieldChoice(QStringLiteral("Surname")), QStringLiteral("Surname"));
  EXPECT_EQ(TfContactsfromCSVWizard::FieldChoice(QStringLiteral("Other1")), QStringLiteral("Other1"));
  // The field Add1 and the special "add1" that splits a value read apart.
  EXPECT_NE(TfContactsfromCSVWizard::FieldChoice(QStringLiteral("Add1")),
            TfContactsfromCSVWizard::FieldChoice(QStringLiteral("add1")));
  EXPECT_EQ(TfContactsfromCSVWizard::FieldOfChoice(TfContactsfromCSVWizard::FieldChoice(QStringLiteral("add1"))),
            QStringLiteral("add1"));
}

TEST_F(CSVContactWizardTest, DeleteClearsAColumnsField) {
  const QString path = csvFile("contact.Surname,contact.Ph1\nSmith,1\n");
  TfContactsfromCSVWizard wizard;
  wizard.LoadFile(path);
  wizard.SetActivePage(wizard.findChild<QWidget *>(QStringLiteral("tsMatch")));
  wizard.MatchFields();
  auto *grid = wizard.findChild<QTableWidget *>(QStringLiteral("sgMatch"));
  grid->setCurrentCell(1, 1);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(&wizard, &del);
  EXPECT_EQ(wizard.Columns().mid(0, 2), (QStringList{"Surname", ""}));
  EXPECT_EQ(grid->item(1, 0)->text(), QString());
}

}  // namespace
}  // namespace kivo::test

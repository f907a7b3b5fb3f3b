// "Contacts from CSV Wizard" by its widgets, from the hub's "Import Contact CSV" button: matching
// by titles, fixed fields, skipping the title line, per-line errors, and a second read adding no one.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/CSVContactWizard.h"
#include "exchange/ReadIn.h"
#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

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

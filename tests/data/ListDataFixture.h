// A listing data module over a fresh data folder: one listing with its property, vendor, advert and activities, a
// pictures folder.
#pragma once

#include "DataFixture.h"

#include "data/documents/RptDS.h"
#include "data/listings/KivoStdListDataSet.h"

#include <QFile>

#include <functional>
#include <memory>

namespace kivo::test {

class ListDataTest : public ShellTest {
protected:
  // The fixed clock's day (a Friday).
  static inline const QDate kToday{2024, 3, 15};

  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(pictures.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
    fixedPermission(QStringLiteral("KH"));
    Create_dmKivoGlobal();
  }
  void TearDown() override {
    script.reset();
    dm.reset();
    Free_ReportDS();
    ShellTest::TearDown();
  }

  // The module under test, created once the data and settings are in place.
  TKivoStdListData &module() {
    if (!dm)
      dm = std::make_unique<TKivoStdListData>();
    return *dm;
  }

  // Listing 100 "A00100" on property 200 (12A Main Street, Hamilton) with vendor 300 (Jones,
  // a plain vendor of status "D"), its primary advert and an extra one, and two activities.
  void addStandardListing(const QString &status = QStringLiteral("A"), const QString &listBy = QStringLiteral("KH")) {
    addRow("PROPERTY", {{"Code", 200}, {"St_No", "12A"}, {"Street", "Main Street"}, {"Suburb", "Hamilton"}});
    addRow("CONTACT", {{"Code", 300}, {"Surname", "Jones"}, {"Tit_Init", "Mr A"}, {"TypeID", "VEND"}, {"Status", "D"}});
    addRow("LISTINGS", {{"Code", 100},
                        {"Ref", "A00100"},
                        {"Property", 200},
                        {"Vendor", 300},
                        {"Status", status},
                        {"ListType", "SOL"},
                        {"ListBy", listBy}});
    addRow("ADTEXT", {{"Code", 1}, {"Listing", 100}, {"AdNo", 0}, {"Heading", "Primary"}});
    addRow("ADTEXT", {{"Code", 2}, {"Listing", 100}, {"AdNo", 1}, {"AdPaper", "HER"}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 1}, {"Listing", 100}, {"TypeID", "N"}, {"Date_", kToday}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 2}, {"Listing", 100}, {"TypeID", "O"}, {"Date_", kToday}});
  }

  // Opens the listing and its details.
  void openTables() {
    TKivoStdListData &m = module();
    for (db::Table *t : {&m.Listings, &m.Prop, &m.Vendor, &m.AdText, &m.Activity})
      t->open();
  }
  // The same, on listing 100.
  void openListing() {
    openTables();
    ASSERT_TRUE(module().Listings.locate("Code", 100));
  }

  // Scripts the delete confirmation: Ok or Cancel, with the choices in `chosen` (those it leaves
  // out as offered). deletePrompt() then shows what was asked.
  void answerDelete(bool ok, const QVariantMap &chosen = {}) {
    script = std::make_unique<ScriptedDialogs>();
    script->expect(QString::fromLatin1(deleteListingKind)).answerFields(ok ? Ok : Cancel, chosen);
  }
  Prompt deletePrompt() const {
    EXPECT_TRUE(script && !script->seen().isEmpty()) << "no delete confirmation was asked";
    return script && !script->seen().isEmpty() ? script->seen().constLast() : Prompt{};
  }

  // An empty picture file in the pictures folder.
  void addPicture(const QString &fileName) {
    QFile f(pictures.filePath(fileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  static void restrictRights() { UserPermission()->Rights = 0; }

  QTemporaryDir pictures;
  std::unique_ptr<TKivoStdListData> dm;
  std::unique_ptr<ScriptedDialogs> script;
};

}  // namespace kivo::test

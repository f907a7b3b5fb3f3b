// The shipped field map "ContractPrintingFields.txt": every line names a dataset and field of the
// report data module, and an agreement's blanks come out filled from the listing.
#include "ContractFixture.h"
#include "ContractTemplates.h"

#include "contractform/ContractFill.h"
#include "data/documents/ExportReportData.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Checks the shipped map against the prepared report module in two passes. The first splits each
// line into an object name and a table-and-field target and looks the target up in the module. The
// second puts the names gathered on the way on one page, fills that form, and expects no problems
// and the values of the fixture's listing.
class ShippedFieldMap : public ContractFillFixture {};

TEST_F(ShippedFieldMap, EveryLineResolvesInTheReportModule) {
  const QString file = ContractFieldMapFile();
  ASSERT_FALSE(file.isEmpty()) << "no shipped ContractPrintingFields.txt";
  QFile raw(file);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray bytes = raw.readAll();
  EXPECT_TRUE(bytes.endsWith("\r\n")) << "lines end CR LF, as the Windows copies write them";
  QString error;
  const QStringList map = LoadContractFieldMap(file, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_GE(map.size(), 20);
  // A blank line or one without an equals sign has its CR LF but is not loaded, so the counts part
  // as soon as one creeps in.
  EXPECT_EQ(map.size(), bytes.count("\r\n")) << "one mapping a line, nothing skipped";
  TReportDS &report = prepareContract();
  QStringList names;
  for (const QString &line : map) {
    SCOPED_TRACE(line.toStdString());
    const QString name = line.section(QLatin1Char('='), 0, 0);
    EXPECT_FALSE(names.contains(name, Qt::CaseInsensitive)) << "a name mapped twice never takes its second line";
    names << name;
    const QString target = line.section(QLatin1Char('='), 1);
    // Split at the first dot: "Vendor.FullName" gives the table "Vendor" and the field "FullName".
    db::Dataset *ds = ReportDatasetByName(report, target.section(QLatin1Char('.'), 0, 0));
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(ds->hasField(target.section(QLatin1Char('.'), 1))) << "no such field";
  }
  // A template with an object for every mapped name fills without a single problem.
  TWPForm form;
  TWPFPage page;
  double y = 10;
  for (const QString &name : names) {
    page.objects << textAt(name, 10, y, 150, 6);
    y += 7;
  }
  form.pages << page;
  TContractFill fill(report, map);
  fill.FillNewContract(form);
  EXPECT_TRUE(fill.Problems().isEmpty()) << fill.ProblemsMessage().toStdString();
  // The found object is used without a check, so a name asked for below must be in the map, which
  // put it on the page.
  const auto text = [&form](const char *name) { return form.FindObject(QString::fromLatin1(name))->text; };
  EXPECT_EQ(text("VendorName"), QStringLiteral("Mr & Mrs Harper"));
  EXPECT_EQ(text("PropertySuburb"), QStringLiteral("Karori"));
  EXPECT_EQ(text("Lot"), QStringLiteral("3"));
  EXPECT_EQ(text("DP"), QStringLiteral("4512"));
  EXPECT_EQ(text("CT"), QStringLiteral("WN12A/345"));
  // The property holds 0.0612 HA and also 612 in LandAreaM2; a text made from the first would not
  // read 612.
  EXPECT_EQ(text("Area"), QStringLiteral("612m\u00b2 more or less")) << "the square-metre field, so m\u00b2 is true";
  EXPECT_EQ(text("ListingRef"), QStringLiteral("A001"));
  EXPECT_TRUE(text("PropertyAddress").contains(QLatin1String("Kowhai Road"))) << text("PropertyAddress").toStdString();
  EXPECT_EQ(text("Price"), QStringLiteral("650000"));
}

}  // namespace

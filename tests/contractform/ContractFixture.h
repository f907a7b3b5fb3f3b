// A listing ready for its sale contract: the property, the vendor, the vendor's solicitor (work and
// fax numbers and a FAX), chattels and an auction; a purchaser with a solicitor of her own. The
// report data module is prepared as "Prepare Sales Contract" prepares it.
#pragma once

#include "data/ReportFixture.h"

#include "contractform/ContractFill.h"
#include "data/documents/RptDS.h"
#include "db/Table.h"

namespace kivo::test {

// Writes one listing and the contacts around it into the test tables and gives the tests a report
// module standing on that listing. SetUp adds the rows; a test may then change the listing with
// setListingField; prepareContract sets the module up last, over what the tables hold by then. The
// listing refers to its property and vendor by Code, but to its solicitor by LinkCode, as the
// purchaser does to hers.
class ContractFillFixture : public ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function, so without this check
    // the rows would be added to tables that may not be ready.
    if (HasFatalFailure())
      return;
    // The land area stands here twice in different units: 0.0612 HA is 612 square metres.
    addRow(QStringLiteral("PROPERTY"), {{"Code", 101},
                                        {"St_No", "12"},
                                        {"Street", "Kowhai Road"},
                                        {"Suburb", "Karori"},
                                        {"LandArea", 0.0612},
                                        {"LandAreaUnit", "HA"},
                                        {"LandAreaM2", 612},
                                        {"Tenure", "FH"},
                                        {"Lot", "3"},
                                        {"DP", "4512"},
                                        {"CT", "WN12A/345"}});
    addRow(QStringLiteral("CONTACT"),
           {{"Code", 21}, {"Surname", "Harper"}, {"Tit_Init", "Mr & Mrs"}, {"Status", "VEND"}});
    // The "Solictior" value is the LinkCode of the contact added below, not its Code 40.
    addRow(QStringLiteral("LISTINGS"), {{"Code", 1},
                                        {"Ref", "A001"},
                                        {"Property", 101},
                                        {"Vendor", 21},
                                        {"Status", "A"},
                                        {"ListPrice", 650000},
                                        {"CurrPrice", 650000},
                                        {"Chattels", "RH,WMT"},
                                        {"ChattelsExtra", "Spa pool"},
                                        {"AuctionDate", QDate(2026, 7, 4)},
                                        {"AuctionDetails", "Auction at our rooms"},
                                        {"Solictior", "SOLA"}});
    // The fax number stands between two work numbers and there is a Fax field besides, so the
    // phone text and the fax text each have two numbers to join.
    addSolicitor(40, "SOLA", "Law", "R.", "Law & Partners", {"Level 2", "50 Willis Street", "Wellington"},
                 {{"04 471 1000", "W"}, {"04 471 1001", "F"}, {"04 471 1002", "W"}}, "04 471 1009");
    // The tests rely on the leading blank, the empty address lines and the lack of a work number:
    // the block text is expected without any of them.
    addSolicitor(41, "SOLB", "Counsel", "K.", "Counsel Legal", {" PO Box 9", "", ""}, {{"021 300 300", "M"}}, "");
    addRow(QStringLiteral("CONTACT"), {{"Code", 50},
                                       {"Surname", "Tane"},
                                       {"Tit_Init", "A."},
                                       {"LegalName", "Aroha Tane Family Trust"},
                                       {"Ph1", "04 380 1111"},
                                       {"Ph1Type", "W"},
                                       {"Ph2", "04 380 2222"},
                                       {"Ph2Type", "H"},
                                       {"Sol", "SOLB"},
                                       {"Status", "B"}});
    // Without a legal name, phones or a solicitor, this contact covers the purchaser's fallbacks.
    addRow(QStringLiteral("CONTACT"), {{"Code", 51}, {"Surname", "Wilson"}, {"Tit_Init", "G."}, {"Status", "B"}});
  }

  void addSolicitor(int code, const char *link, const char *surname, const char *title, const char *company,
                    const std::array<const char *, 3> &address,
                    const QList<std::pair<const char *, const char *>> &phones, const char *fax) {
    QVariantMap row{{"Code", code},       {"LinkCode", link}, {"Surname", surname}, {"Tit_Init", title},
                    {"Company", company}, {"Status", "SOL"},  {"Fax", fax}};
    for (int i = 0; i < 3; ++i)
      row.insert(QStringLiteral("Add%1").arg(i + 1), QString::fromLatin1(address[i]));
    // The list's first pair goes to Ph1 and Ph1Type, the next to Ph2 and Ph2Type, so its order
    // decides the order of numbers in the joined texts.
    for (int i = 0; i < phones.size(); ++i) {
      row.insert(QStringLiteral("Ph%1").arg(i + 1), QString::fromLatin1(phones[i].first));
      row.insert(QStringLiteral("Ph%1Type").arg(i + 1), QString::fromLatin1(phones[i].second));
    }
    addRow(QStringLiteral("CONTACT"), row);
  }

  // As the Listing Enquiry's "Prepare Sales Contract" leaves the module: the listing selected and
  // the tables linked for the single-listing category.
  static TReportDS &prepareContract() {
    Create_ReportDS();
    ReportDS()->ClearTmp();
    // These are the codes of the listing and the property that SetUp adds.
    selectListing(1, 101);
    CreateAndInitialiseReportsStuff(QStringLiteral("1"));
    return *ReportDS();
  }

  static void setListingField(const QString &field, const QVariant &value) {
    db::Table listings(QStringLiteral("LISTINGS"));
    listings.open();
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(listings.locate(QStringLiteral("Code"), 1));
    listings.edit();
    listings.field(field).setValue(value);
    ASSERT_TRUE(listings.post());
  }
};

}  // namespace kivo::test

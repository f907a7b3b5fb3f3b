// The contract fill on both engines: the field map, the chattel and tenure marks, the chattels
// text, the auction, the solicitors' blocks and parts, the purchaser, and map lines that name what
// does not exist (left empty, one warning).
#include "ContractFixture.h"
#include "ContractTemplates.h"

#include "contractform/ContractFill.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Tests the contract fill from its plain rules up to whole forms. The first tests call the
// functions for marks, chattels text and map loading with strings and a temporary file, without
// the database. The others run on the fixture: they prepare the report module, build a
// TContractFill over it with a map, often an empty one, and read the texts and marks back from the
// form's objects. Changes to the tables have to come before the module is prepared. Objects often
// start with a text of their own, so that one emptied by the fill can be told from one it never
// touched.
TEST(ContractFillRules, ChattelMarksAreASubstringTest) {
  const struct {
    const char *code, *chattels;
    // True means the mark is checked because the code is not in the list: "DW" is struck out
    // against "RH,WMT" and left open against "RH,DW".
    bool struckOut;
  } cases[] = {
      {"DW", "RH,WMT", true}, {"DW", "RH,DW", false}, {"WD", "RH,WDX", false},  // WD inside a longer code
      {"WD", "RH,DW", true},  {"dw", "RH,DW", true},                            // the test minds case
      {"RH", "", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ChattelMarkChecked(QString::fromLatin1(c.code), QString::fromLatin1(c.chattels)), c.struckOut)
        << c.code << " in " << c.chattels;
}

// The tenure has to match exactly, unlike the chattels' substring test: "fh" is struck out against
// "FH", and a listing without a tenure strikes the mark out too.
TEST(ContractFillRules, TenureMarksStrikeOutEveryOtherTenure) {
  EXPECT_FALSE(TenureMarkChecked(QStringLiteral("FH"), QStringLiteral("FH")));
  EXPECT_TRUE(TenureMarkChecked(QStringLiteral("LH"), QStringLiteral("FH")));
  EXPECT_TRUE(TenureMarkChecked(QStringLiteral("fh"), QStringLiteral("FH")));
  EXPECT_TRUE(TenureMarkChecked(QStringLiteral("FH"), QString()));
}

// The codes come out as names in a fixed order, not the order given: "WMT,WD,DW,RH" starts with
// the range hood. The extra text follows after a comma and a blank and is not trimmed, so " Spa
// pool " ends up behind two blanks. An extra text of nothing but white space counts as none and
// leaves no comma behind.
TEST(ContractFillRules, ExtraChattelsThreeWays) {
  const struct {
    const char *codes, *extra, *text;
  } cases[] = {
      {"RH,DW", "Spa pool", "Range Hood,Dishwasher, Spa pool"},
      {"RH,DW", "  \r\n", "Range Hood,Dishwasher"},
      {"", "Spa pool", "Spa pool"},
      {"WMT,WD,DW,RH", " Spa pool ", "Range Hood,Dishwasher,Waste Disposal,Washing Machine Taps,  Spa pool "},
      {"", "", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExtraChattelsText(QString::fromLatin1(c.codes), QString::fromLatin1(c.extra)),
              QString::fromLatin1(c.text))
        << c.codes;
}

TEST(ContractFillRules, TheMapIsReadAsWindows1252AndLookedUpByNameFirstMatch) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ContractPrintingFields.txt"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The single byte E9 is an accented e in Windows-1252 but not valid UTF-8 before an equals sign,
  // so a reader using the wrong encoding would not find the name below.
  file.write(
      "VendorName=Vendor.FullName\r\n\r\nno equals sign\r\nSuburb=Prop.Suburb\r\nsuburb=Listings.Ref\r\n"
      "Caf\xe9=Prop.Street\r\n");
  file.close();
  QString error;
  const QStringList map = LoadContractFieldMap(path, &error);
  EXPECT_TRUE(error.isEmpty());
  // Six lines go in and four are kept: the blank one and the one without an equals sign drop out.
  // Both suburb lines stay, since loading does not settle duplicates; the lookup does, by taking
  // the first.
  EXPECT_EQ(map.size(), 4);
  EXPECT_EQ(ContractFieldMapValue(map, QStringLiteral("SUBURB")), QStringLiteral("Prop.Suburb"));
  EXPECT_EQ(ContractFieldMapValue(map, QStringLiteral("Caf\u00e9")), QStringLiteral("Prop.Street"));
  EXPECT_EQ(ContractFieldMapValue(map, QStringLiteral("Nothing")), QString());
  EXPECT_TRUE(LoadContractFieldMap(dir.filePath(QStringLiteral("none.txt")), &error).isEmpty());
  EXPECT_TRUE(error.startsWith(QLatin1String("Cannot open file"))) << error.toStdString();
}

using ContractFill = ContractFillFixture;

TEST_F(ContractFill, ANewContractIsFilledFromTheListing) {
  TReportDS &report = prepareContract();
  TWPForm form = agreementTemplate();
  TContractFill fill(report, agreementFieldMap());
  fill.FillNewContract(form);
  const auto text = [&form](const char *name) { return form.FindObject(QString::fromLatin1(name))->text; };
  EXPECT_EQ(text("VendorName"), QStringLiteral("Mr & Mrs Harper"));
  EXPECT_EQ(text("Suburb"), QStringLiteral("Karori")) << "the first map line of a name wins";
  EXPECT_EQ(text("Area"), QStringLiteral("612m\u00b2 more or less"));
  EXPECT_EQ(text("ListPrice"), QStringLiteral("650000"));
  // The listing's codes "RH,WMT" are spelled out, and its ChattelsExtra text follows.
  EXPECT_EQ(text("ExtraChattels"), QStringLiteral("Range Hood,Washing Machine Taps, Spa pool"));
  // The date is formatted through the default locale here as well, so the check does not depend on
  // the language of the machine.
  EXPECT_EQ(text("AuctionInfo"),
            QStringLiteral("Auction at our rooms on ") + QLocale().toString(QDate(2026, 7, 4), QLocale::LongFormat));
  EXPECT_EQ(text("NO"), QStringLiteral("Internal reminder")) << "a \"NO\" object is left alone";
  // Checked means struck out. The listing has "RH,WMT" and "FH", so the marks for DW and LH are
  // the checked ones.
  const auto checked = [&form](const char *name) { return form.FindObject(QString::fromLatin1(name))->checked; };
  EXPECT_TRUE(checked("Chattel.DW"));
  EXPECT_FALSE(checked("Chattel.RH"));
  EXPECT_FALSE(checked("Tenure.FH"));
  EXPECT_TRUE(checked("Tenure.LH"));
  // The template has no "VendorSol" object: the parts on page 1 take the listing's solicitor.
  EXPECT_EQ(text("VendorSolFirm"), QStringLiteral("Law & Partners"));
  EXPECT_EQ(text("VendorSolName"), QStringLiteral("R. Law"));
  // The two work numbers, Ph1 and Ph3, are joined in their order in the row, without the fax
  // number that stands between them as Ph2. The fax text takes that Ph2 first and then the
  // contact's Fax field.
  EXPECT_EQ(text("VendorSolPhone"), QStringLiteral("04 471 1000, 04 471 1002"));
  EXPECT_EQ(text("VendorSolFax"), QStringLiteral("04 471 1001, 04 471 1009"));
  EXPECT_EQ(text("PurchaserSol"), QString()) << "loaded from the menu only";
}

TEST_F(ContractFill, MapLinesNamingWhatDoesNotExistLeaveTheObjectEmptyWithOneWarning) {
  TReportDS &report = prepareContract();
  TWPForm form = agreementTemplate();
  // A failing line must clear what was there, not just skip the object; the typed text makes the
  // difference visible.
  form.FindObject(QStringLiteral("Mistake"))->text = QStringLiteral("typed before");
  // Written in lower case here and with a capital where it is read back below; the name still
  // gives just one entry in Problems.
  form.pages[0].objects << textAt(QStringLiteral("oops"), 10, 200);  // a second object of a failing name
  TContractFill fill(report, agreementFieldMap());
  fill.FillNewContract(form);
  for (const TWPFPage &page : form.pages)
    for (const TWPFObject &o : page.objects) {
      EXPECT_FALSE(o.text.contains(QLatin1String("Could not find table")));
      EXPECT_FALSE(o.text.contains(QLatin1String("Field could not be found")));
    }
  EXPECT_EQ(form.FindObject(QStringLiteral("Mistake"))->text, QString());
  EXPECT_EQ(form.FindObject(QStringLiteral("Oops"))->text, QString());
  // An entry holds the object's name, its map line and the reason, which tells a missing field
  // from a missing table. The comparison covers the order of the entries too.
  EXPECT_EQ(
      fill.Problems(),
      (QStringList{QStringLiteral("oops: oops=Listings.NoSuchField (table \"Listings\" has no field \"NoSuchField\")"),
                   QStringLiteral("Mistake: Mistake=Nowhere.Name (there is no table \"Nowhere\")")}));
  const QString message = fill.ProblemsMessage();
  EXPECT_TRUE(message.contains(QLatin1String("ContractPrintingFields.txt")));
  EXPECT_TRUE(message.contains(fill.Problems().join(QLatin1Char('\n'))));
  // A fill with a sound map has nothing to say.
  TContractFill sound(report, {QStringLiteral("VendorName=Vendor.FullName")});
  sound.FillNewContract(form);
  EXPECT_TRUE(sound.Problems().isEmpty());
  EXPECT_TRUE(sound.ProblemsMessage().isEmpty());
}

TEST_F(ContractFill, TheBlockObjectTakesTheWholeBlockAndThePartsStayEmpty) {
  TReportDS &report = prepareContract();
  TWPForm form;
  TWPFPage page;
  page.objects << textAt(QStringLiteral("VendorSol"), 20, 20, 150, 30)
               << textAt(QStringLiteral("VendorSolFirm"), 20, 60);
  form.pages << page;
  // With an empty map the solicitor's texts can only come from the report module, not from map
  // lines.
  TContractFill fill(report, {});
  fill.FillNewContract(form);
  EXPECT_EQ(form.FindObject(QStringLiteral("VendorSol"))->text,
            QStringLiteral("R. Law of Law & Partners\r\nLevel 2\r\n50 Willis Street\r\nWellington\r\n"
                           "Phone: 04 471 1000, 04 471 1002, Fax: 04 471 1001, 04 471 1009"));
  // The same part is filled on the agreement template, which has no block object; here the block
  // is present and the part gets nothing.
  EXPECT_EQ(form.FindObject(QStringLiteral("VendorSolFirm"))->text, QString());
}

TEST_F(ContractFill, SolicitorBlocksAndPartsByTable) {
  TReportDS &report = prepareContract();
  // SOLB has one address line with a leading blank, two empty ones and only a mobile number. The
  // block drops the blank and the empty lines, leaves the mobile out and keeps both labels with
  // nothing behind them. A link code that belongs to no contact gives an empty block.
  const struct {
    const char *block, *link, *text;
  } blocks[] = {
      {"PurchaserSol", "SOLB", "K. Counsel of Counsel Legal\r\nPO Box 9\r\nPhone: , Fax: "},
      {"LessorSol", "SOLA",
       "R. Law of Law & Partners\r\nLevel 2\r\n50 Willis Street\r\nWellington\r\nPhone: 04 471 1000, 04 471 1002, "
       "Fax: 04 471 1001, 04 471 1009"},
      {"VendorSol", "NOSUCH", ""},
  };
  for (const auto &b : blocks) {
    SCOPED_TRACE(b.block);
    TWPForm form;
    TWPFPage page;
    page.objects << textAt(QString::fromLatin1(b.block), 20, 20, 150, 30);
    // Without this text the "NOSUCH" case would pass even if the fill left the object alone.
    page.objects[0].text = QStringLiteral("before");
    form.pages << page;
    TContractFill fill(report, {});
    fill.FillSolicitorBlock(form, QString::fromLatin1(b.block), QString::fromLatin1(b.link));
    EXPECT_EQ(form.pages[0].objects[0].text, QString::fromLatin1(b.text));
  }
  // The parts of the purchaser's solicitor; a solicitor not found empties every part.
  const char *parts[] = {"BuyerSolFirm",
                         "BuyerSolAddress",
                         "BuyerSolName",
                         "BuyerSolPhone",
                         "BuyerSolFax",
                         "BuyerSolPOBOX",
                         "BuyerSolDX",
                         "BuyerSolFullPhoneMultiLine",
                         "BuyerSolAddressMultiLine"};
  TWPForm form;
  TWPFPage page;
  for (const char *part : parts) {
    page.objects << textAt(QString::fromLatin1(part), 20, 20);
    page.objects.last().text = QStringLiteral("before");
  }
  form.pages << page;
  TContractFill fill(report, {});
  // The form has no "PurchaserSol" object, so the parts are filled. Their names start with
  // "BuyerSol", not with the name of the block.
  fill.FillSolicitorBlock(form, QStringLiteral("PurchaserSol"), QStringLiteral("SOLA"));
  const auto text = [&form](const char *name) { return form.FindObject(QString::fromLatin1(name))->text; };
  EXPECT_EQ(text("BuyerSolFirm"), QStringLiteral("Law & Partners"));
  // The single-line address joins the three address lines with a comma and a blank.
  EXPECT_EQ(text("BuyerSolAddress"), QStringLiteral("Level 2, 50 Willis Street, Wellington"));
  EXPECT_EQ(text("BuyerSolName"), QStringLiteral("R. Law"));
  EXPECT_EQ(text("BuyerSolPhone"), QStringLiteral("04 471 1000, 04 471 1002"));
  EXPECT_EQ(text("BuyerSolFax"), QStringLiteral("04 471 1001, 04 471 1009"));
  // This part held "before", so an empty text shows that it was written and not passed over.
  EXPECT_EQ(text("BuyerSolPOBOX"), QString());
  EXPECT_EQ(text("BuyerSolDX"), QString());
  // The expected text is read from the module's Sol dataset, which must still stand on SOLA after
  // the fill. The next check keeps two empty texts from passing as equal.
  EXPECT_EQ(text("BuyerSolFullPhoneMultiLine"), report.Sol.field(QStringLiteral("FullPhoneMultiLine")).asString());
  EXPECT_TRUE(text("BuyerSolFullPhoneMultiLine").contains(QLatin1String("04 471 1002")));
  EXPECT_TRUE(text("BuyerSolAddressMultiLine").contains(QLatin1String("50 Willis Street")));
  // The same form is filled again, so the parts now hold SOLA's details and all of them have to
  // go, or the contract would show the wrong solicitor.
  fill.FillSolicitorBlock(form, QStringLiteral("PurchaserSol"), QStringLiteral("NOSUCH"));
  for (const char *part : parts)
    EXPECT_EQ(text(part), QString()) << part;
}

TEST_F(ContractFill, ThePurchaserByLegalNameOrFullNameWithHerSolicitor) {
  TReportDS &report = prepareContract();
  // Buyer 50 has a LegalName, which goes before title and surname; buyer 51 has none and appears
  // as "G. Wilson". The number of type W is the business phone and the one of type H the private
  // phone. Buyer 51 names no solicitor, so the block keeps its text, whereas a link code that is
  // not found empties it.
  const struct {
    int code;
    const char *name, *business, *home, *solicitor;
  } buyers[] = {
      {50, "Aroha Tane Family Trust", "04 380 1111", "04 380 2222",
       "K. Counsel of Counsel Legal\r\nPO Box 9\r\nPhone: , Fax: "},
      {51, "G. Wilson", "", "", "unchanged"},
  };
  for (const auto &b : buyers) {
    SCOPED_TRACE(b.code);
    TWPForm form;
    TWPFPage page;
    for (const char *name : {"BuyerName", "BuyerName2", "BuyerPhBus", "BuyerPhPvt", "PurchaserSol"})
      page.objects << textAt(QString::fromLatin1(name), 20, 20);
    // Relies on "PurchaserSol" being the last name in the list above.
    page.objects.last().text = QStringLiteral("unchanged");
    form.pages << page;
    TContractFill fill(report, {});
    ASSERT_TRUE(fill.FillPurchaser(form, b.code));
    const auto text = [&form](const char *name) { return form.FindObject(QString::fromLatin1(name))->text; };
    EXPECT_EQ(text("BuyerName"), QString::fromLatin1(b.name));
    EXPECT_EQ(text("BuyerName2"), QString::fromLatin1(b.name));
    EXPECT_EQ(text("BuyerPhBus"), QString::fromLatin1(b.business));
    EXPECT_EQ(text("BuyerPhPvt"), QString::fromLatin1(b.home));
    EXPECT_EQ(text("PurchaserSol"), QString::fromLatin1(b.solicitor));
  }
  TWPForm form = agreementTemplate();
  TContractFill fill(report, {});
  // There is no contact 999: the call returns false and must leave the whole form equal to a fresh
  // template.
  EXPECT_FALSE(fill.FillPurchaser(form, 999));
  EXPECT_TRUE(form == agreementTemplate());
}

TEST_F(ContractFill, ChattelAndTenureMarksFollowTheListing) {
  // The four flags are the expected checked states, so true means struck out. With "RH,WMT" the DW
  // mark is true and the RH mark false; an empty list and an empty tenure strike out all four.
  const struct {
    const char *chattels, *tenure;
    bool dw, rh, fh, lh;
  } cases[] = {
      {"RH,WMT", "FH", true, false, false, true},
      {"RH,DW", "LH", false, false, true, false},
      {"", "", true, true, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.chattels);
    setListingField(QStringLiteral("Chattels"), QString::fromLatin1(c.chattels));
    {
      // The block around this table ends its life before the module is prepared.
      db::Table prop(QStringLiteral("PROPERTY"));
      prop.open();
      ASSERT_TRUE(prop.locate(QStringLiteral("Code"), 101));
      prop.edit();
      prop.field(QStringLiteral("Tenure")).setAsString(QString::fromLatin1(c.tenure));
      ASSERT_TRUE(prop.post());
    }
    TReportDS &report = prepareContract();
    TWPForm form = agreementTemplate();
    TContractFill(report, {}).FillNewContract(form);
    EXPECT_EQ(form.FindObject(QStringLiteral("Chattel.DW"))->checked, c.dw);
    EXPECT_EQ(form.FindObject(QStringLiteral("Chattel.RH"))->checked, c.rh);
    EXPECT_EQ(form.FindObject(QStringLiteral("Tenure.FH"))->checked, c.fh);
    EXPECT_EQ(form.FindObject(QStringLiteral("Tenure.LH"))->checked, c.lh);
    // Frees the module before the next round changes the tables again, so that prepareContract
    // creates it anew on the changed rows.
    Free_ReportDS();
  }
}

}  // namespace

// The read-in data module: its tables as readers find them, the suburb control check, and the
// per-record writing with its decision log.
#include "TransferFixture.h"

#include "transfer/ReadInLog.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>

namespace kivo::test {
namespace {

// ---- The suburb control check

struct SuburbCase {
  const char *name;
  std::optional<QString> suburbsAddY;  // [Transfers] SuburbsAddY; nullopt: no key
  QString suburb;
  bool addIfMissing;
  bool forSales;
  bool result;
  QString storedAs;  // the row found or added; empty: none
  QString listingFlag;
};

void PrintTo(const SuburbCase &c, std::ostream *os) { *os << c.name; }

class CheckReadInSuburbTest : public ReadInTest, public testing::WithParamInterface<SuburbCase> {};

TEST_P(CheckReadInSuburbTest, AnswersAndAdds) {
  const SuburbCase &c = GetParam();
  addRow("SUBURBS", {{"Suburb", "REMUERA"}, {"FromREINZ", "Y"}, {"FromListingTransfers", "y"}, {"OnMarketShare", "N"}});
  addRow("SUBURBS", {{"Suburb", "EPSOM"}, {"FromREINZ", "n"}, {"FromListingTransfers", "N"}, {"OnMarketShare", "N"}});
  if (c.suburbsAddY)
    kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), *c.suburbsAddY);
  T__dmRead &dm = Create_dmRead();
  const int before = rows("SUBURBS");
  EXPECT_EQ(dm.CheckReadInSuburb(c.suburb, c.addIfMissing, c.forSales), c.result);
  db::Table check(QStringLiteral("SUBURBS"));
  check.open();
  if (c.storedAs.isEmpty()) {
    EXPECT_EQ(rows("SUBURBS"), before);
    return;
  }
  ASSERT_TRUE(check.locate(QStringLiteral("Suburb"), c.storedAs)) << c.storedAs.toStdString();
  EXPECT_EQ(check.field(QStringLiteral("FromListingTransfers")).asString(), c.listingFlag);
  const bool added = before != rows("SUBURBS");
  if (added) {
    EXPECT_EQ(rows("SUBURBS"), before + 1);
    EXPECT_EQ(check.field(QStringLiteral("FromREINZ")).asString(), QStringLiteral("N"));
    EXPECT_EQ(check.field(QStringLiteral("OnMarketShare")).asString(), QStringLiteral("N"));
  }
}

const QString kLong = QStringLiteral("Mount Albert West Heights And Beyond");  // 36 characters

INSTANTIATE_TEST_SUITE_P(
    Transfer, CheckReadInSuburbTest,
    testing::Values(
        SuburbCase{"KnownLowerCaseFlagCounts", std::nullopt, "Remuera", true, false, true, "REMUERA", "y"},
        SuburbCase{"KnownForSales", std::nullopt, "remuera", false, true, true, "REMUERA", "y"},
        SuburbCase{"KnownNotForSales", std::nullopt, "EPSOM", false, true, false, "EPSOM", "N"},
        SuburbCase{"KnownNotForListings", QStringLiteral("1"), "Epsom", true, false, false, "EPSOM", "N"},
        SuburbCase{"UnknownNotAdded", QStringLiteral("1"), "Ponsonby", false, false, false, "", ""},
        SuburbCase{"UnknownAddedKeyAbsent", std::nullopt, "Ponsonby", true, false, false, "PONSONBY", "N"},
        SuburbCase{"UnknownAddedKeyZero", QStringLiteral("0"), "Ponsonby", true, false, false, "PONSONBY", "N"},
        SuburbCase{"UnknownAddedKeyOne", QStringLiteral("1"), "Ponsonby", true, false, true, "PONSONBY", "Y"},
        SuburbCase{"UnknownAddedKeyTwo", QStringLiteral("2"), "Ponsonby", true, false, false, "PONSONBY", "N"},
        SuburbCase{"UnknownAddedKeyTrue", QStringLiteral("true"), "Ponsonby", true, false, false, "PONSONBY", "N"},
        SuburbCase{"UnknownAddedForSalesIsNotFromREINZ", QStringLiteral("1"), "Ponsonby", true, true, false, "PONSONBY",
                   "Y"},
        SuburbCase{"LongCutToThirty", QStringLiteral("1"), kLong, true, false, true,
                   QStringLiteral("MOUNT ALBERT WEST HEIGHTS AND "), "Y"}));

TEST_F(ReadInTest, AnAddedSuburbIsFoundAgainInAnyCaseAndNotAddedTwice) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("0"));
  T__dmRead &dm = Create_dmRead();
  EXPECT_FALSE(dm.CheckReadInSuburb(QStringLiteral("Grey Lynn"), true, false));
  EXPECT_FALSE(dm.CheckReadInSuburb(QStringLiteral("GREY LYNN"), true, false));
  EXPECT_FALSE(dm.CheckReadInSuburb(QStringLiteral("grey lynn"), true, false));
  EXPECT_EQ(rows("SUBURBS"), 1);
  // Until the control table is edited: then the same suburb is read.
  db::Table s(QStringLiteral("SUBURBS"));
  s.open();
  ASSERT_TRUE(s.edit());
  s.field(QStringLiteral("FromListingTransfers")).setAsString(QStringLiteral("Y"));
  ASSERT_TRUE(s.post());
  dm.Suburbs.refresh();
  EXPECT_TRUE(dm.CheckReadInSuburb(QStringLiteral("Grey Lynn"), true, false));
}

TEST_F(ReadInTest, WhileReadingASuburbsAnswerLastsUntilItsRowChangesOrARecordFails) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
  addRow("SUBURBS", {{"Suburb", "REMUERA"}, {"FromREINZ", "N"}, {"FromListingTransfers", "N"}, {"OnMarketShare", "N"}});
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Test read-in"));
  TReadInRecords records(dm, log);
  // A record that adds a suburb and then fails: the suburb goes with it, and so does its answer.
  EXPECT_FALSE(records.Write({QStringLiteral("kivovd.trn"), 1}, [&] {
    EXPECT_TRUE(dm.CheckReadInSuburb(QStringLiteral("Grey Lynn"), true, false));
    throw ReadInError(QStringLiteral("disk full"));
  }));
  EXPECT_EQ(rows("SUBURBS", QStringLiteral("Suburb = 'GREY LYNN'")), 0);
  EXPECT_FALSE(dm.CheckReadInSuburb(QStringLiteral("Grey Lynn"), false, false));
  // The control table edited by another dataset of the program: the next check reads it.
  EXPECT_FALSE(dm.CheckReadInSuburb(QStringLiteral("Remuera"), false, false));
  db::Table s(QStringLiteral("SUBURBS"));
  s.open();
  ASSERT_TRUE(s.locate(QStringLiteral("Suburb"), QStringLiteral("REMUERA")));
  ASSERT_TRUE(s.edit());
  s.field(QStringLiteral("FromListingTransfers")).setAsString(QStringLiteral("Y"));
  ASSERT_TRUE(s.post());
  EXPECT_TRUE(dm.CheckReadInSuburb(QStringLiteral("Remuera"), false, false));
  EXPECT_FALSE(dm.CheckReadInSuburb(QStringLiteral("Remuera"), false, true));
}

// The vendor's e-mail with or without the name ([email] nonames): read once for the whole read
// while records are written (it was read again for every field set of every vendor), and at each
// calculation again once the read is over.
TEST_F(ReadInTest, TheVendorsEmailSettingIsReadOnceForARead) {
  const auto setNoNames = [](bool on) { kivoIni().writeBool(QStringLiteral("email"), QStringLiteral("nonames"), on); };
  T__dmRead &dm = Create_dmRead();
  const auto fullEmailOfNewVendor = [&dm] {
    dm.Listings.append();
    dm.Vendor.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Smith"));
    dm.Vendor.field(QStringLiteral("Email")).setAsString(QStringLiteral("sam@example.com"));
    const QString full = dm.Vendor.field(QStringLiteral("FullEmail")).asString();
    dm.Listings.cancel();
    return full;
  };
  const QString named = QStringLiteral("\"Smith\" <sam@example.com>");
  setNoNames(false);
  {
    TReadInLog log(QStringLiteral("Test read-in"));
    TReadInRecords records(dm, log);
    EXPECT_EQ(fullEmailOfNewVendor(), named);
    setNoNames(true);  // changed while the read goes on: the read keeps what it read
    EXPECT_EQ(fullEmailOfNewVendor(), named);
  }
  EXPECT_EQ(fullEmailOfNewVendor(), QStringLiteral("sam@example.com"));
  {
    TReadInLog log(QStringLiteral("Test read-in"));
    TReadInRecords records(dm, log);  // a new read reads the setting again
    EXPECT_EQ(fullEmailOfNewVendor(), QStringLiteral("sam@example.com"));
  }
  setNoNames(false);
  EXPECT_EQ(fullEmailOfNewVendor(), named);
}

// ---- Look-ups while reading

// Adds a listing with `ref` in a record a read-in writes, and runs `seen` before the record commits.
void writeListingThen(T__dmRead &dm, const QString &ref, const std::function<void()> &seen) {
  TReadInLog log(QStringLiteral("Test read-in"));
  TReadInRecords records(dm, log);
  EXPECT_TRUE(records.Write({QStringLiteral("kivovd.trn"), 1}, [&] {
    dm.Listings.append();
    dm.Listings.field(QStringLiteral("Ref")).setAsString(ref);
    TReadInRecords::Must(dm.Listings.post(), QStringLiteral("the listing could not be saved"));
    seen();
  }));
}

TEST_F(ReadInTest, CodeLookUpsSeeEveryRowAndMoveNoDataset) {
  addRow("CONTACT", {{"Code", 1}, {"Surname", "Mine"}, {"Sper", "KH"}, {"LinkCode", "M1"}});
  addRow("CONTACT", {{"Code", 2}, {"Surname", "Theirs"}, {"Sper", "ZZ"}, {"LinkCode", "T1"}});
  addRow("LISTINGS", {{"Code", 10}, {"Ref", "B200"}});
  addRow("LISTINGS", {{"Code", 11}, {"Ref", "A100"}});
  addRow("SALES", {{"Code", 30}, {"Ref", "S1"}});
  T__dmRead &dm = Create_dmRead();
  dm.Listings.first();
  const int current = dm.Listings.field(QStringLiteral("Code")).asInteger();
  EXPECT_EQ(dm.ListingCodeOfRef(QStringLiteral("B200")), 10);
  EXPECT_EQ(dm.ListingCodeOfRef(QStringLiteral("b200")), 0);
  EXPECT_EQ(dm.ListingCodeOfRef(QString()), 0);
  EXPECT_EQ(dm.Listings.field(QStringLiteral("Code")).asInteger(), current);
  // Another salesperson's contact, hidden from Contact, is found as ChkContact finds it.
  EXPECT_EQ(dm.ContactCodeOfLinkCode(QStringLiteral("T1")), 2);
  EXPECT_EQ(dm.ContactCodeOfLinkCode(QStringLiteral("XX")), 0);
  EXPECT_TRUE(dm.SaleOfRefExists(QStringLiteral("S1"), false));
  EXPECT_FALSE(dm.SaleOfRefExists(QStringLiteral("s1"), false));
  EXPECT_TRUE(dm.SaleOfRefExists(QStringLiteral("s1"), true));
  // A listing added by the record being written is seen before it commits.
  writeListingThen(dm, QStringLiteral("C300"), [&] {
    EXPECT_EQ(dm.ListingCodeOfRef(QStringLiteral("C300")), dm.Listings.field(QStringLiteral("Code")).asInteger());
  });
}

// The look-up that tells a listing the desk does not have finds what the listing's locate by Ref
// finds: the same text (case, blanks), a listing of any code, across more references than one
// statement takes, and the rows of the record being written.
TEST_F(ReadInTest, ListingRefsAmongFindsWhatTheListingsLocateFinds) {
  addRow("LISTINGS", {{"Code", 10}, {"Ref", "B200"}});
  addRow("LISTINGS", {{"Code", 0}, {"Ref", "Z900"}});
  addRow("LISTINGS", {{"Code", 11}, {"Ref", "M0400"}});
  addRow("LISTINGS", {{"Code", 12}, {"Ref", "M0599"}});
  T__dmRead &dm = Create_dmRead();
  dm.Listings.first();
  const int current = dm.Listings.field(QStringLiteral("Code")).asInteger();
  const QStringList probes = {QStringLiteral("B200"),
                              QStringLiteral("b200"),
                              QStringLiteral("B20"),
                              QStringLiteral("B200 "),
                              QStringLiteral("Z900"),
                              QStringLiteral("C300"),
                              QString(),
                              QStringLiteral("B200")};
  const QSet<QString> found = dm.ListingRefsAmong(probes);
  EXPECT_EQ(found, (QSet<QString>{QStringLiteral("B200"), QStringLiteral("Z900")}));
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  for (const QString &ref : probes)
    if (!ref.isEmpty()) {
      EXPECT_EQ(found.contains(ref), listings.locate(QStringLiteral("Ref"), ref))
          << ref.toStdString() << ": as the locate finds it";
    }
  QStringList many;
  for (int i = 0; i < 600; ++i)
    many << QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'));
  EXPECT_EQ(dm.ListingRefsAmong(many), (QSet<QString>{QStringLiteral("M0400"), QStringLiteral("M0599")}));
  EXPECT_TRUE(dm.ListingRefsAmong({}).isEmpty());
  EXPECT_EQ(dm.Listings.field(QStringLiteral("Code")).asInteger(), current) << "no dataset moves";
  writeListingThen(dm, QStringLiteral("C300"), [&] {
    EXPECT_EQ(dm.ListingRefsAmong({QStringLiteral("C300")}), QSet<QString>{QStringLiteral("C300")});
  });
}

// While held, the property's and the vendor's calculated fields are left out during an edit and
// worked out once the record is posted, as they are without the hold; the holds nest, and once
// the last is released an edit works them out at each field again.
TEST_F(ReadInTest, HeldCalculatedFieldsAreWorkedOutWhenTheRecordIsPosted) {
  T__dmRead &dm = Create_dmRead();
  const auto fill = [&dm](const QString &surname) {
    dm.Vendor.field(QStringLiteral("Surname")).setAsString(surname);
    dm.Vendor.field(QStringLiteral("Ph1")).setAsString(QStringLiteral("09 555 1234"));
    dm.Prop.field(QStringLiteral("St_No")).setAsString(QStringLiteral("12"));
    dm.Prop.field(QStringLiteral("Street")).setAsString(QStringLiteral("Kauri Road"));
    dm.Prop.field(QStringLiteral("Suburb")).setAsString(QStringLiteral("Ponsonby"));
  };
  const auto shown = [&dm] {
    return QStringList{dm.Vendor.field(QStringLiteral("FullName")).asString(),
                       dm.Vendor.field(QStringLiteral("PhoneDetails")).asString(),
                       dm.Prop.field(QStringLiteral("Address")).asString()};
  };
  // Without the hold: what an edit shows, and what the posted record shows.
  ASSERT_TRUE(dm.Listings.append());
  fill(QStringLiteral("Smith"));
  const QStringList editing = shown();
  ASSERT_FALSE(editing.contains(QString())) << editing.join(QLatin1Char('|')).toStdString();
  ASSERT_TRUE(dm.Listings.post());
  const QStringList posted = shown();

  dm.HoldEditCalcFields(true);
  dm.HoldEditCalcFields(true);
  ASSERT_TRUE(dm.Listings.append());
  fill(QStringLiteral("Smith"));
  EXPECT_EQ(shown(), (QStringList{QString(), QString(), QString()})) << "left out while editing";
  ASSERT_TRUE(dm.Listings.post());
  EXPECT_EQ(shown(), posted) << "worked out for the posted record";
  dm.HoldEditCalcFields(false);
  EXPECT_TRUE(dm.EditCalcFieldsHeld()) << "one hold is left";
  dm.HoldEditCalcFields(false);
  EXPECT_FALSE(dm.EditCalcFieldsHeld());
  ASSERT_TRUE(dm.Listings.append());
  fill(QStringLiteral("Smith"));
  EXPECT_EQ(shown(), editing) << "worked out at each field again";
  dm.Listings.cancel();
}

// ---- The tables as readers find them

TEST_F(ReadInTest, TablesAreOpenAndSetUpForReaders) {
  addRow("CONTACT", {{"Code", 1}, {"Surname", "Mine"}, {"Sper", "KH"}, {"LinkCode", "M1"}});
  addRow("CONTACT", {{"Code", 2}, {"Surname", "Theirs"}, {"Sper", "ZZ"}, {"LinkCode", "T1"}});
  addRow("LISTINGS", {{"Code", 10}, {"Ref", "B200"}});
  addRow("LISTINGS", {{"Code", 11}, {"Ref", "A100"}});
  addRow("ACTIVITY", {{"Code", 5}, {"Listing", 99}, {"TypeID", "N"}});
  T__dmRead &dm = Create_dmRead();
  EXPECT_EQ(&dm, dmRead());
  EXPECT_EQ(&Create_dmRead(), &dm) << "one module for the program";
  for (db::Table *t : {&dm.Listings, &dm.Prop, &dm.Vendor, &dm.Activity, &dm.AdText, &dm.sales, &dm.propSales,
                       &dm.chkProp, &dm.Spers, &dm.Sol, &dm.Contact, &dm.ActTmp, &dm.ChkContact, &dm.Suburbs})
    EXPECT_TRUE(t->isActive()) << t->objectName().toStdString();
  EXPECT_FALSE(dm.Notes.isActive());
  // Listings in Ref order.
  dm.Listings.first();
  EXPECT_EQ(dm.Listings.field(QStringLiteral("Ref")).asString(), QStringLiteral("A100"));
  // Activities unlinked: the one of a listing not current is seen.
  EXPECT_EQ(dm.Activity.recordCount(), 1);
  // The salesperson filter hides the other salesperson's contact; ChkContact sees both.
  EXPECT_FALSE(dm.Contact.locate(QStringLiteral("LinkCode"), QStringLiteral("T1")));
  EXPECT_TRUE(dm.ChkContact.locate(QStringLiteral("LinkCode"), QStringLiteral("T1")));
  {
    ContactFilterSuspended all(dm);
    EXPECT_TRUE(dm.Contact.locate(QStringLiteral("LinkCode"), QStringLiteral("T1")));
  }
  EXPECT_FALSE(dm.Contact.locate(QStringLiteral("LinkCode"), QStringLiteral("T1"))) << "the filter is back";
  Free_dmRead();
  EXPECT_EQ(dmRead(), nullptr);
}

// ---- One transaction per record, the decision log

TEST_F(ReadInTest, AFailingRecordKeepsTheOnesBeforeItAndNothingOfItself) {
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Test read-in"));
  TReadInRecords records(dm, log);
  const auto addListing = [&](const QString &ref, bool failAfterListing) {
    dm.Listings.append();
    dm.Listings.field(QStringLiteral("Ref")).setAsString(ref);
    dm.Prop.field(QStringLiteral("Street")).setAsString(QStringLiteral("Main Street"));
    dm.Prop.field(QStringLiteral("Suburb")).setAsString(QStringLiteral("HAMILTON"));
    dm.Vendor.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Vendor ") + ref);
    TReadInRecords::Must(dm.Listings.post(), QStringLiteral("the listing could not be saved"));
    if (failAfterListing) {
      dm.sales.append();
      dm.sales.field(QStringLiteral("Ref")).setAsString(ref);
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("disk full"));
    }
    log.Note(ReadInDecision::Added, {QStringLiteral("kivovd.trn"), 3, ref}, QStringLiteral("listing added"));
  };
  EXPECT_TRUE(
      records.Write({QStringLiteral("kivovd.trn"), 3, QStringLiteral("AB1")}, [&] { addListing("AB1", false); }));
  EXPECT_FALSE(
      records.Write({QStringLiteral("kivovd.trn"), 9, QStringLiteral("AB2")}, [&] { addListing("AB2", true); }));
  log.Stopped({QStringLiteral("kivovd.trn"), 9, QStringLiteral("AB2")}, QStringLiteral("Error"));

  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("PROPERTY"), 1);
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(rows("SALES"), 0);
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'AB2'")), 0);
  for (db::Table *t : {&dm.Listings, &dm.Prop, &dm.Vendor, &dm.AdText, &dm.sales})
    EXPECT_EQ(t->state(), db::DatasetState::Browse) << t->objectName().toStdString();
  EXPECT_EQ(log.Count(ReadInDecision::Added), 1);
  EXPECT_EQ(log.Count(ReadInDecision::Error), 1);
  EXPECT_FALSE(log.Complete());
  EXPECT_TRUE(log.Lines().contains(QStringLiteral("Error: kivovd.trn, line 9, Ref AB2: disk full")))
      << log.Lines().join('\n').toStdString();
  EXPECT_TRUE(log.Summary().contains(QStringLiteral("Added 1, Updated 0, Skipped 0, Errors 1")));
  EXPECT_TRUE(log.Summary().contains(QStringLiteral("Error at kivovd.trn, line 9, Ref AB2")));

  // The next record after the failure writes as usual.
  EXPECT_TRUE(
      records.Write({QStringLiteral("kivovd.trn"), 12, QStringLiteral("AB3")}, [&] { addListing("AB3", false); }));
  EXPECT_EQ(rows("LISTINGS"), 2);
}

TEST_F(ReadInTest, TheLogIsSavedInTheSettingsFolderAlsoAfterACancel) {
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Test read-in"));
  TReadInRecords records(dm, log);
  int written = 0;
  for (int line = 1; line <= 5; ++line) {
    if (records.Cancelled()) {
      log.Stopped({QStringLiteral("f.txt"), line}, QStringLiteral("Cancelled"));
      break;
    }
    ASSERT_TRUE(records.Write({QStringLiteral("f.txt"), line}, [&] {
      log.Note(ReadInDecision::Skipped, {QStringLiteral("f.txt"), line}, QStringLiteral("nothing to do"));
      ++written;
    }));
    if (line == 2)
      records.Cancel();  // pressed during the second record: it ends, the third does not start
  }
  EXPECT_EQ(written, 2);
  const QString path = log.Save(QStringLiteral("TestReadIn.log"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(kivoIni().GetUserSettingsDir()).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("Test read-in\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Skipped: f.txt, line 2: nothing to do")));
  EXPECT_TRUE(text.contains(QStringLiteral("Stopped: Cancelled at f.txt, line 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("Added 0, Updated 0, Skipped 2, Errors 0")));
}

TEST_F(ReadInTest, ALongLogHoldsOnlyItsFirstLinesYetGivesBackEveryLineInOrder) {
  TReadInLog log(QStringLiteral("Test read-in"));
  QStringList shown;
  log.OnLine([&shown](const QString &line) { shown << line; });
  QStringList expected;
  const int count = TReadInLog::LinesInMemory * 5 / 2;
  for (int i = 1; i <= count; ++i) {
    // Some lines hold a line break or text beyond ASCII; each must come back as one line.
    const QString what = i % 7 == 0   ? QStringLiteral("two lines\nin one")
                         : i % 5 == 0 ? QStringLiteral("Māori Road, Ōtāhuhu")
                                      : QStringLiteral("listing added");
    log.Note(ReadInDecision::Added, {QStringLiteral("f.txt"), i}, what);
    expected << QStringLiteral("Added: f.txt, line %1: %2").arg(i).arg(what);
    EXPECT_LE(log.LinesHeld(), TReadInLog::LinesInMemory);
  }
  log.Stopped({QStringLiteral("f.txt"), count + 1}, QStringLiteral("Cancelled"));
  expected << QStringLiteral("Stopped: Cancelled at f.txt, line %1").arg(count + 1);

  EXPECT_EQ(log.LinesHeld(), TReadInLog::LinesInMemory);
  EXPECT_EQ(log.LineCount(), expected.size());
  EXPECT_EQ(log.Count(ReadInDecision::Added), count);
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(shown, expected);
  // Lines noted after the log was read are kept after the others.
  log.Line(QStringLiteral("a last heading"));
  expected << QStringLiteral("a last heading");
  EXPECT_EQ(log.Lines(), expected);

  const QString text = log.Text();
  const QString body = expected.join(QLatin1Char('\n')) + QLatin1Char('\n') + log.Summary() + QLatin1Char('\n');
  EXPECT_TRUE(text.startsWith(QStringLiteral("Test read-in\n")));
  EXPECT_TRUE(text.endsWith(body));
  EXPECT_EQ(text.count(QLatin1Char('\n')), 2 + body.count(QLatin1Char('\n')));
  const QString path = log.Save(QStringLiteral("TestLongReadIn.log"));
  ASSERT_FALSE(path.isEmpty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString saved = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(saved.startsWith(QStringLiteral("Test read-in\n")));
  EXPECT_TRUE(saved.endsWith(body));
  EXPECT_EQ(saved.size(), text.size());
}

TEST_F(ReadInTest, ARefusedFileSaysNothingWasRead) {
  TReadInLog log(QStringLiteral("Test read-in"));
  log.Refused({QStringLiteral("kivovd.trn"), 1}, QStringLiteral("the header is not a transfer header"));
  EXPECT_FALSE(log.Complete());
  EXPECT_TRUE(log.Summary().contains(QStringLiteral("nothing was read in")));
  EXPECT_EQ(log.Lines().value(0), QStringLiteral("Refused: kivovd.trn, line 1: the header is not a transfer header"));
}

}  // namespace
}  // namespace kivo::test

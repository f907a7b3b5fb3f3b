// REAXML documents: every kind, status, agent and picture case is validated by xmllint against
// the portal's DTD (revision 1.62), then checked for what the office's data should become.
#include "data/publishing/ReaXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace kivo;

namespace reaxmltest {

// The environment variable is read at run time and wins over the path compiled in through the
// macro of the same name. A variable that is set but empty counts as unset, so the compiled-in
// path is used then too.
QString dtdPath() {
  const QString fromEnv = qEnvironmentVariable("KIVO_REAXML_DTD");
  return fromEnv.isEmpty() ? QStringLiteral(KIVO_REAXML_DTD) : fromEnv;
}

// xmllint's verdict on the document; empty when it is valid.
QString validate(const QByteArray &document, const QString &folder) {
  // Trouble with the set-up is reported through the same return value as an invalid document. A
  // machine without the DTD or xmllint therefore fails the tests with a readable reason instead of
  // passing them unchecked.
  const QString dtd = dtdPath();
  if (dtd.isEmpty() || !QFileInfo::exists(dtd))
    return QStringLiteral("the REAXML DTD propertyList.dtd was not found (looked for \"%1\"); set KIVO_REAXML_DTD")
        .arg(dtd);
  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  if (xmllint.isEmpty())
    return QStringLiteral("xmllint is not installed (package libxml2-utils)");
  const QString file = folder + QStringLiteral("/doc.xml");
  QFile out(file);
  // WriteOnly truncates, so a second call with the same folder replaces the earlier doc.xml
  // completely. Comparing the byte count catches a short write, which would otherwise look like a
  // badly built document.
  if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size())
    return QStringLiteral("could not write ") + file;
  // Closing flushes the buffered bytes to disk; xmllint is another process and would otherwise
  // read a partial file.
  out.close();
  QProcess lint;
  // With --dtdvalid the local DTD decides, whatever address the DOCTYPE names, and --nonet keeps
  // xmllint from fetching that address. This is what lets a document with an invented DOCTYPE
  // address be validated.
  lint.start(xmllint, {"--noout", "--nonet", "--dtdvalid", dtd, file});
  // False covers a process that could not start as well as one still running after 30 seconds.
  if (!lint.waitForFinished(30000))
    return QStringLiteral("xmllint did not finish");
  // The exit status is tested first because the exit code means nothing after a crash.
  if (lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
    return QString::fromUtf8(lint.readAllStandardError());
  return QString();
}

// The listing elements' direct children, by name, and the attributes of interest.
struct Parsed {
  QString kind, status;
  // Names are kept in document order with repeats, so two agents give two "listingAgent" entries.
  // The DTD cares about order, and the tests compare this list as a whole.
  QStringList children;
  QStringList imgFiles;
  // An element that is absent and one that is empty both leave an empty string here; the children
  // list tells the two apart for direct children.
  QString categoryName, street, suburb, region, uniqueID, description, businessName;
  int agents = 0;
  QStringList telephones;
};

// Walks the document with a stack of the open element names, so the stack's size is the depth: 1
// is the root, 2 a listing, 3 a listing's child, 4 a grandchild. Deeper elements are pushed and
// popped but otherwise ignored. The stack must stay in step with the reader, or later elements
// would be filed at the wrong depth.
QList<Parsed> parse(const QByteArray &document) {
  QList<Parsed> listings;
  QXmlStreamReader xml(document);
  QStringList path;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString name = xml.name().toString();
      path << name;
      if (path.size() == 2) {
        listings.append(Parsed{});
        listings.last().kind = name;
        listings.last().status = xml.attributes().value("status").toString();
      } else if (path.size() == 3) {
        Parsed &p = listings.last();
        p.children << name;
        // The shortened ending matches "category" as well as "ruralCategory" or "landCategory",
        // whose capital differs. businessCategory is left out because its name is read from a
        // child element at depth 4.
        if (name.endsWith(QLatin1String("ategory")) && name != QLatin1String("businessCategory"))
          p.categoryName = xml.attributes().value("name").toString();
        if (name == QLatin1String("listingAgent"))
          ++p.agents;
        // readElementText moves the reader on to the element's own end tag, so the end-element
        // branch below does not see that tag. The name is popped here instead; without it the next
        // sibling would count as depth 4.
        if (name == QLatin1String("uniqueID"))
          p.uniqueID = xml.readElementText(), path.removeLast();
        else if (name == QLatin1String("description"))
          p.description = xml.readElementText(), path.removeLast();
      } else if (path.size() == 4) {
        Parsed &p = listings.last();
        // Each picture becomes "id=file", for example "m=R100-1.jpg", so one string comparison
        // checks both the slot and the file name.
        if (path[2] == QLatin1String("images"))
          p.imgFiles << xml.attributes().value("id").toString() + "=" + xml.attributes().value("file").toString();
        if (path[2] == QLatin1String("listingAgent") && name == QLatin1String("telephone")) {
          // The type has to be taken before readElementText, which advances the reader past the
          // start tag that holds the attributes.
          const QString type = xml.attributes().value("type").toString();
          p.telephones << type + ":" + xml.readElementText();
          path.removeLast();
        } else if (path[2] == QLatin1String("address") && name == QLatin1String("street"))
          p.street = xml.readElementText(), path.removeLast();
        else if (path[2] == QLatin1String("address") && name == QLatin1String("suburb"))
          p.suburb = xml.readElementText(), path.removeLast();
        else if (path[2] == QLatin1String("address") && name == QLatin1String("region"))
          p.region = xml.readElementText(), path.removeLast();
        else if (path[2] == QLatin1String("businessCategory") && name == QLatin1String("name"))
          p.businessName = xml.readElementText(), path.removeLast();
      }
    } else if (xml.isEndElement()) {
      path.removeLast();
    }
  }
  // A document that is not well-formed also ends the loop, because atEnd turns true on an error.
  // This check makes that a test failure; the listings read so far are still returned.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return listings;
}

// Maps an office's category code to "kind,subtype". Some values are in lower case on purpose:
// "residential,unit" must come out as the DTD's spelling "Unit". The entries X, RENT and NOCOMMA
// exist in the table and still must not convert, because of an unknown subtype, a rental kind and
// a missing comma.
const ReaXmlCategoryTable kCategories = {
    {"R", "Residential,House"},  {"RU", "residential,unit"}, {"LB", "Rural,Lifestyle"},    {"SR", "Land,Residential"},
    {"C", "Commercial,Offices"}, {"B", "Business,Cafe"},     {"CL", "commercialLand,Any"}, {"X", "Residential,Mansion"},
    {"RENT", "Rental,House"},    {"NOCOMMA", "Residential"}};

ReaXmlAgent agent(const QString &name, bool faxFirst) {
  ReaXmlAgent a;
  a.fullName = name;
  a.email = name.isEmpty() ? QString() : QStringLiteral("a@example.test");
  // The fax goes in front of the other numbers, so a builder that merely skipped the last entry,
  // or stopped at the first one it cannot use, would be caught.
  if (faxFirst)
    a.phones << ReaXmlPhone{"06 555 0000", "F"};
  a.phones << ReaXmlPhone{"06 555 1111", "W"} << ReaXmlPhone{"021 555 2222", "M"} << ReaXmlPhone{"06 555 3333", "H"};
  return a;
}

// The fields up to street feed the listing; the rest is what the document must contain. converted
// is false where the builder has to guess the category and log that it did.
struct DocCase {
  const char *name;
  QString category, status;
  int agents;
  bool faxFirst;
  QString street;
  // Expected.
  QString kind, statusText, categoryName;
  QStringList children;
  bool converted;
};

class ReaXmlDocumentTest : public ::testing::TestWithParam<DocCase> {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a folder that
  // was not created.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Writes a real image file, since the builder is handed paths and the format matters to what is
  // sent. The checks use EXPECT because gtest's ASSERT macros work only in functions returning
  // void.
  QString picture(const QString &name, const char *format) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  ReaXmlListing listing(const DocCase &c) {
    ReaXmlListing l;
    l.ref = "R100";
    l.status = c.status;
    l.listType = "AUC";
    l.category = c.category;
    // Holds the characters XML reserves, so the document is valid only if they are escaped.
    l.heading = "Sun & sea <north> \"facing\"";
    // Three control characters that XML 1.0 forbids sit among the text, along with a CR LF.
    // Dropping the \x0B leaves the spaces on both sides of it, hence the two spaces in the
    // expected "to  move"; the line break reads back as a single \n.
    l.text = QStringLiteral("Room\x01 to \x0B move\r\nAnd & more > less\x1F");
    l.bedrooms = "3";
    l.bathrooms = "1";
    l.garaging = "2";
    l.landArea = "2.5";
    l.landAreaUnit = "HA";
    l.floorArea = "140";
    l.floorAreaUnit = "M2";
    l.lot = "5";
    l.stNo = "12";
    l.street = c.street;
    l.suburb = "Levin";
    l.district = "Horowhenua";
    l.currPrice = "450000";
    l.displayPrice = "Offers over $450,000";
    l.vendorFullName = "Val Vendor";
    // With two agents, just the first can carry the fax, so the second shows that ordinary numbers
    // are handled alike for both.
    for (int i = 0; i < c.agents; ++i)
      l.agents << agent(i == 0 ? QStringLiteral("Ann Agent") : QStringLiteral("Bob Second"), c.faxFirst && i == 0);
    l.pictures << ReaXmlPicture{1, picture("main.jpg", "JPG"), QDateTime()}
               << ReaXmlPicture{2, picture("second.bmp", "BMP"), QDateTime()};
    const QString third = picture("third.jpg", "JPG");
    // The time is set 30 seconds after the file's last change, which marks the file as not altered
    // since. The first two pictures have an invalid time instead, and of these the JPEG must be
    // sent.
    l.pictures << ReaXmlPicture{3, third, QFileInfo(third).lastModified().addSecs(30)};
    return l;
  }
  // The folder holds the pictures and doc.xml and is deleted with the fixture, so result.pictures
  // must be examined before the test ends.
  QTemporaryDir dir;
};

TEST_P(ReaXmlDocumentTest, ValidAgainstTheDtdAndCarriesTheListing) {
  const DocCase &c = GetParam();
  // The first two values contain &, a quote and <, which must be escaped for the document to
  // validate. The empty fourth value selects the default DOCTYPE address. July, 9 hours and 3
  // seconds are single digits, so the expected date shows the padding with zeros.
  ReaXmlOptions options{"office & co", "pa\"ss<", "AG1", QString(), QDateTime(QDate(2026, 7, 8), QTime(9, 5, 3))};
  const ReaXmlResult result = BuildPropertyList({listing(c)}, options, kCategories);
  EXPECT_EQ(validate(result.document, dir.path()), QString()) << result.document.toStdString();
  EXPECT_TRUE(
      result.document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE propertyList SYSTEM "
                                 "\"http://reaxml.realestate.com.au/propertyList.dtd\">"));
  EXPECT_TRUE(result.document.contains("date=\"2026-07-08-09:05:03\""));

  const QList<Parsed> parsed = parse(result.document);
  // Fatal, because first() on an empty list below would be undefined.
  ASSERT_EQ(parsed.size(), 1);
  const Parsed &p = parsed.first();
  EXPECT_EQ(p.kind, c.kind);
  EXPECT_EQ(p.status, c.statusText);
  EXPECT_EQ(p.children, c.children);
  if (c.kind == QLatin1String("business"))
    EXPECT_EQ(p.businessName, c.categoryName);
  else
    EXPECT_EQ(p.categoryName, c.categoryName);
  EXPECT_EQ(p.agents, c.agents);
  EXPECT_EQ(p.street, c.street);
  EXPECT_EQ(p.uniqueID, QStringLiteral("R100"));
  // Control characters dropped; "&<>" round-trip as text.
  EXPECT_EQ(p.description, QStringLiteral("Room to  move\nAnd & more > less"));
  // The BMP and the JPEG unchanged since it went online are not sent.
  EXPECT_EQ(p.imgFiles, QStringList{QStringLiteral("m=R100-1.jpg")});
  // The pictures to send must agree with the img elements: an entry in just one of the two would
  // leave the document naming a file that is not sent, or the reverse.
  ASSERT_EQ(result.pictures.size(), 1);
  EXPECT_EQ(result.pictures.first().second, QStringLiteral("R100-1.jpg"));
  // A fax is no telephone element; the others carry the portal's types.
  QStringList expectedPhones;
  // Each agent contributes the same three numbers in the order they were added, with W as "BH", M
  // as "mobile" and H as "AH".
  for (int i = 0; i < c.agents; ++i)
    expectedPhones << "BH:06 555 1111"
                   << "mobile:021 555 2222"
                   << "AH:06 555 3333";
  EXPECT_EQ(p.telephones, expectedPhones);
  // contains compares whole entries, so the wording must match exactly. Comparing it with
  // !converted tests both directions: the line must be present for a guessed category and absent
  // for a converted one.
  EXPECT_EQ(result.log.contains(QStringLiteral("No Conversion for Category ") + c.category +
                                QStringLiteral(" Vendara will guess")),
            !c.converted);
}

// The order expected for a residential listing with one agent. Several rows share it, so a change
// here affects the guessed categories as well, since those fall back to residential.
const QStringList kResidentialChildren = {"agentID",   "uniqueID",    "authority",       "listingAgent",  "price",
                                          "priceView", "address",     "category",        "headline",      "description",
                                          "features",  "landDetails", "buildingDetails", "vendorDetails", "images"};

// Swaps the single listingAgent entry for as many as the count says, at the same position; a count
// of 0 just removes it. The list is taken by value, so the shared constant stays unchanged. It
// must contain a listingAgent, because the index found is used unchecked.
QStringList withoutAgents(QStringList children, int agents) {
  const qsizetype at = children.indexOf("listingAgent");
  children.removeAt(at);
  for (int i = 0; i < agents; ++i)
    children.insert(at, "listingAgent");
  return children;
}

// The expected children differ by kind: land has no buildingDetails, commercial neither authority
// nor features, business also no landDetails, and commercialLand no category element at all. The
// last three rows are the guesses, each ending as a residential House; RENT keeps its own status
// and becomes "sold".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReaXmlDocumentTest,
    ::testing::Values(
        DocCase{"ResidentialWithdrawnFaxFirst", "R", "W", 1, true, "Kauri Road", "residential", "withdrawn", "House",
                kResidentialChildren, true},
        DocCase{"ResidentialEmptyStreetNoAgent", "RU", "A", 0, false, "", "residential", "current", "Unit",
                withoutAgents(kResidentialChildren, 0), true},
        DocCase{"RuralSoldTwoAgents",
                "LB",
                "S",
                2,
                false,
                "Farm Road",
                "rural",
                "sold",
                "Lifestyle",
                {"agentID", "uniqueID", "authority", "listingAgent", "listingAgent", "price", "priceView", "address",
                 "ruralCategory", "headline", "description", "features", "landDetails", "buildingDetails",
                 "vendorDetails", "images"},
                true},
        DocCase{"LandCurrent",
                "SR",
                "A",
                1,
                false,
                "Lot Lane",
                "land",
                "current",
                "Residential",
                {"agentID", "uniqueID", "authority", "listingAgent", "price", "priceView", "address", "landCategory",
                 "headline", "description", "features", "landDetails", "vendorDetails", "images"},
                true},
        DocCase{"CommercialWithdrawn",
                "C",
                "W",
                1,
                false,
                "Queen Street",
                "commercial",
                "withdrawn",
                "Offices",
                {"agentID", "uniqueID", "listingAgent", "price", "priceView", "address", "commercialCategory",
                 "headline", "description", "landDetails", "buildingDetails", "vendorDetails", "images"},
                true},
        DocCase{"BusinessSoldTwoAgents",
                "B",
                "S",
                2,
                true,
                "Cafe Row",
                "business",
                "sold",
                "Cafe",
                {"agentID", "uniqueID", "listingAgent", "listingAgent", "price", "priceView", "address",
                 "businessCategory", "headline", "description", "buildingDetails", "vendorDetails", "images"},
                true},
        DocCase{"CommercialLand",
                "CL",
                "A",
                1,
                false,
                "Mill Road",
                "commercialLand",
                "current",
                "",
                {"agentID", "uniqueID", "authority", "listingAgent", "price", "priceView", "address", "headline",
                 "description", "landDetails", "vendorDetails", "images"},
                true},
        DocCase{"UnknownCategoryGuessed", "ZZ", "A", 1, false, "A Road", "residential", "current", "House",
                kResidentialChildren, false},
        DocCase{"SubtypeTheDtdLacks", "X", "A", 1, false, "A Road", "residential", "current", "House",
                kResidentialChildren, false},
        DocCase{"RentalKindIsNotConverted", "RENT", "S", 1, false, "A Road", "residential", "sold", "House",
                kResidentialChildren, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ReaXmlTest, ConversionTable) {
  QStringList log;
  // The code is found whatever its case, and this successful lookup adds nothing to the log.
  EXPECT_EQ(ConvertListCategory("rU", kCategories, &log).subtype, QStringLiteral("Unit"));
  // An empty table forces the guess. Some codes have their own: LB gives AcreageSemi-rural, SR
  // gives Other and RU gives Unit.
  const ReaXmlCategory lifestyle = ConvertListCategory("LB", {}, &log);
  EXPECT_EQ(lifestyle.kind, QStringLiteral("residential"));
  EXPECT_EQ(lifestyle.subtype, QStringLiteral("AcreageSemi-rural"));
  EXPECT_EQ(ConvertListCategory("SR", {}, &log).subtype, QStringLiteral("Other"));
  EXPECT_EQ(ConvertListCategory("RU", {}, &log).subtype, QStringLiteral("Unit"));
  EXPECT_EQ(ConvertListCategory("NOCOMMA", kCategories, &log).converted, false);
  // LB, SR, RU and NOCOMMA each logged one line, while "rU" logged none, so LB's line comes first.
  EXPECT_EQ(log.size(), 4);
  EXPECT_EQ(log.first(), QStringLiteral("No Conversion for Category LB Vendara will guess"));
}

TEST(ReaXmlTest, ChecksAreLoggedAndListingsStayInTheDocument) {
  ReaXmlListing a;
  a.ref = "R1";
  a.category = "R";
  // A portal id takes the place of the ref in uniqueID, but the log still names the listing by its
  // ref.
  a.allvaneUniqueId = QStringLiteral("PORTAL-9");
  ReaXmlListing b = a;
  b.ref = "R2";
  // The copy took over the portal id; without the reset both listings would carry PORTAL-9. Once
  // cleared, uniqueID falls back to R2.
  b.allvaneUniqueId.reset();
  b.category = "C";
  const ReaXmlResult result =
      BuildPropertyList({a, b}, ReaXmlOptions{"u", "p", "AG", "", QDateTime::currentDateTime()}, kCategories);
  QTemporaryDir dir;
  EXPECT_EQ(validate(result.document, dir.path()), QString());
  const QList<Parsed> parsed = parse(result.document);
  ASSERT_EQ(parsed.size(), 2);
  EXPECT_EQ(parsed[0].uniqueID, QStringLiteral("PORTAL-9"));
  EXPECT_EQ(parsed[1].uniqueID, QStringLiteral("R2"));
  // Messages come listing by listing, with the checks in a fixed order. The commercial listing
  // gets no line about bedrooms or bathrooms. Failing these checks does not remove a listing: both
  // were parsed above and the document is valid.
  EXPECT_EQ(result.log, (QStringList{"R1: Main Image Required", "R1: No District (region)", "R1: Search Price Required",
                                     "R1: Bedrooms Required", "R1: Bathrooms Required", "R2: Main Image Required",
                                     "R2: No District (region)", "R2: Search Price Required"}));
}

TEST(ReaXmlTest, EmptyRunAndTranslatedSuburbAndDoctypeSetting) {
  QTemporaryDir dir;
  ReaXmlOptions options{"u", "p", "AG", "http://dtd.example.test/p.dtd", QDateTime::currentDateTime()};
  // A run without listings still has to give a valid document.
  EXPECT_EQ(validate(BuildPropertyList({}, options, kCategories).document, dir.path()), QString());
  ReaXmlListing l;
  l.ref = "R3";
  l.category = "R";
  l.suburb = "levin";
  l.district = "Horowhenua";
  // The callback receives suburb and region by reference and may rewrite both; the document must
  // carry the rewritten values, not the Levin and Horowhenua set on the listing.
  const ReaXmlResult result = BuildPropertyList({l}, options, kCategories, [](QString &suburb, QString &region) {
    if (suburb.compare("LEVIN", Qt::CaseInsensitive) == 0) {
      suburb = "Levin Central";
      region = "Manawatu";
    }
  });
  EXPECT_TRUE(result.document.contains("SYSTEM \"http://dtd.example.test/p.dtd\""));
  const QList<Parsed> parsed = parse(result.document);
  ASSERT_EQ(parsed.size(), 1);
  EXPECT_EQ(parsed[0].suburb, QStringLiteral("Levin Central"));
  EXPECT_EQ(parsed[0].region, QStringLiteral("Manawatu"));
}

TEST(ReaXmlTest, TheValidationRejectsADocumentOutOfOrder) {
  ReaXmlListing l;
  l.ref = "R4";
  l.category = "R";
  l.street = "Road";
  QByteArray document =
      BuildPropertyList({l}, ReaXmlOptions{"u", "p", "AG", "", QDateTime::currentDateTime()}, kCategories).document;
  QTemporaryDir dir;
  // Proves that the DTD and xmllint are in place and that the document starts out valid. Without
  // this, a missing tool would also return a non-empty text and the rejection below would pass for
  // the wrong reason.
  ASSERT_EQ(validate(document, dir.path()), QString());
  // The uniqueID a listing must carry, gone: the DTD says no.
  document.replace("<uniqueID>R4</uniqueID>", "");
  // If the replacement had found nothing to remove, the document would still be valid and this
  // line would fail, so the test cannot pass unnoticed on an unchanged document.
  EXPECT_NE(validate(document, dir.path()), QString());
}

TEST(ReaXmlTest, ForbiddenCharactersAndFileName) {
  // The literal is split after \x00 because b is a hexadecimal digit and would be read as part of
  // the escape. Besides the controls, U+FFFF and a lone surrogate must go, while the tab stays.
  EXPECT_EQ(StripXmlForbidden(QStringLiteral("a\x00"
                                             "b\tc\x1B\xFFFF") +
                              QChar(0xD800) + "d"),
            QStringLiteral("ab\tcd"));
  // In UTF-16 this character is a surrogate pair. Both halves must be kept, unlike the lone half
  // above.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8F\xA0");
  EXPECT_EQ(StripXmlForbidden(emoji), emoji);
  const QDateTime at(QDate(2026, 1, 2), QTime(13, 4, 5));
  EXPECT_EQ(ReaXmlFileName("office1", at), QStringLiteral("office1_2026-01-02_13-04-05.xml"));
  // A name with path parts, or an empty one, gives an empty string, so a caller has to check the
  // result before using it as a file name.
  EXPECT_EQ(ReaXmlFileName("../x", at), QString());
  EXPECT_EQ(ReaXmlFileName("", at), QString());
}

}  // namespace reaxmltest

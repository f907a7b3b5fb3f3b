// The report file: every band and control kind survives save and load unchanged, and hostile or
// foreign files are refused with a message naming the file.
#include "report/ReportXml.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo::report;

namespace ReportXmlTest_ {

// A control of `kind` with every common property moved off its default.
Control control(ControlKind kind, const QString &name) {
  Control c;
  c.kind = kind;
  c.name = name;
  c.left = 120;
  // A negative offset is legal for a control and must survive the file, unlike a negative band
  // height, which is refused on load.
  c.top = -5;
  c.width = 800;
  c.height = 45;
  c.font = {QStringLiteral("DejaVu Serif"), 125, true, true, true, QColor(10, 20, 30)};
  c.alignment = Alignment::Right;
  c.wordWrap = true;
  c.autoSize = true;
  c.transparent = false;
  // The alpha of 128 shows whether the file keeps transparency; a colour saved as red, green and
  // blue alone would come back opaque.
  c.background = QColor(250, 240, 230, 128);
  c.frame = {true, false, true, true, 3, QColor(Qt::red)};
  c.fixBottomPosition = true;
  c.stretchHeightWithBand = true;
  c.locks = {7, true, true, false, true, true};
  return c;
}

// Builds the same definition on each call, so a test can compare a loaded report with a fresh one.
// It must also satisfy the checks made on load: datasets listed before use, bands linked to bands
// that exist, and control names that differ.
ReportDefinition everyKind() {
  ReportDefinition d;
  // Custom paper is what allows free dimensions. A named paper must carry its own size, so 1016 by
  // 1524 under such a name would be refused on load.
  d.page.paper = PaperSize::Custom;
  d.page.width = 1016;
  d.page.height = 1524;
  d.page.orientation = Orientation::Landscape;
  d.page.duplex = Duplex::ShortEdge;
  d.page.leftMargin = 50;
  d.page.topMargin = 60;
  d.page.rightMargin = 70;
  d.page.bottomMargin = 80;
  d.page.columns = 3;
  d.page.columnSpace = 25;
  // Quotes, angle brackets and an ampersand all have to be escaped in XML and come back as they
  // were.
  d.page.title = QStringLiteral("Cards \"in\" <columns> & more");
  d.page.prepareAutomatically = false;
  d.page.printIfEmpty = false;
  d.datasets = {QStringLiteral("Listings"), QStringLiteral("Vendors")};

  // The order matters, because the code below reaches bands by index: 4 is the detail band, 5 and
  // 6 the group header and footer, 7 the child, 8 the sub-detail, 9 the loop and 10 the strings
  // band. A kind inserted earlier would shift them all.
  const BandKind kinds[] = {BandKind::Title,     BandKind::PageHeader,  BandKind::PageFooter,  BandKind::ColumnHeader,
                            BandKind::Detail,    BandKind::GroupHeader, BandKind::GroupFooter, BandKind::Child,
                            BandKind::SubDetail, BandKind::Loop,        BandKind::Strings,     BandKind::Summary};
  int n = 0;
  for (BandKind kind : kinds) {
    Band b;
    b.kind = kind;
    // The counter goes up before it is used, so the band at index 4 is named "Band5" and is 105
    // high.
    b.name = QStringLiteral("Band%1").arg(++n);
    b.height = 100 + n;
    // The flags follow the counter to give the bands differing mixes, so a flag lost or read into
    // another one shows up. Band 6, for instance, stretches and forces a new page but is not kept
    // together.
    b.stretch = n % 2 == 0;
    b.forceNewPage = n % 3 == 0;
    b.keepTogether = n % 2 == 1;
    d.bands << b;
  }
  // The reference stays good because no band is added after this point; an append could move the
  // list's storage.
  Band &group = d.bands[5];
  group.expression = QStringLiteral("Listings.Suburb");
  // Only a group band may carry this; the reader refuses it on a detail band.
  group.orderRows = true;
  // Bands are linked by name, not by index. A footer whose group, or a child whose parent, is not
  // in the report is refused on load.
  d.bands[6].groupHeader = group.name;
  d.bands[7].parentBand = d.bands[4].name;
  d.bands[4].dataset = QStringLiteral("Listings");
  d.bands[8].dataset = QStringLiteral("Vendors");
  d.bands[8].masterDataset = QStringLiteral("Listings");
  d.bands[9].loopCount = 4;
  // An empty line and spaces at both ends are kept on purpose as test data: a reader that trims
  // text or skips blank lines would change the list.
  d.bands[10].lines = {QStringLiteral("first"), QString(), QStringLiteral("  third with spaces  ")};

  Control label = control(ControlKind::Label, QStringLiteral("lbTitle"));
  label.text = QStringLiteral("Sales <report>");
  label.degree = 90;
  Control expr = control(ControlKind::Expression, QStringLiteral("exTotal"));
  expr.text = QStringLiteral("SUM(Listings.Price) > 0 and 'a' <> \"b\"");
  expr.mask = QStringLiteral("#,##0.00");
  Control dbText = control(ControlKind::DBText, QStringLiteral("dbSuburb"));
  dbText.dataset = QStringLiteral("Listings");
  dbText.field = QStringLiteral("Suburb");
  dbText.mapList = {QStringLiteral("S=Sold"), QStringLiteral("W=Withdrawn")};
  dbText.suppressRepeatedValues = true;
  dbText.reprintOnNewPage = true;
  dbText.blankIfZero = true;
  dbText.text = QStringLiteral("%%Listings.Street%% at %%Listings.Number%%");
  Control sys = control(ControlKind::SysData, QStringLiteral("sdPage"));
  sys.sysData = SysDataKind::PageCount;
  Control memo = control(ControlKind::Memo, QStringLiteral("meNotes"));
  // Line breaks need care in XML, since a parser turns a raw newline inside an attribute into a
  // space. The blank line must survive as well.
  memo.text = QStringLiteral("line one\n%%Vendors.Name%%\n\nlast");
  Control rich = control(ControlKind::RichText, QStringLiteral("rtBody"));
  rich.text = QStringLiteral("{\\rtf1\\ansi {\\b bold} %%Listings.Code%%\\par}");
  Control dbRich = control(ControlKind::DBRichText, QStringLiteral("drFeatures"));
  dbRich.dataset = QStringLiteral("Listings");
  dbRich.field = QStringLiteral("Features");
  Control shape = control(ControlKind::Shape, QStringLiteral("shLine"));
  shape.shape = ShapeKind::RoundedRectangle;
  shape.penWidth = 5;
  shape.penColor = QColor(Qt::blue);
  shape.brushColor = QColor(Qt::yellow);
  Control image = control(ControlKind::Image, QStringLiteral("imLogo"));
  // The length is passed because the bytes include zeros, where the constructor without a length
  // would stop. 18 counts 8 bytes up to the last newline, 3 zeros, 6 letters and the literal's
  // closing zero.
  image.picture = QByteArray("\x89PNG\r\n\x1a\n\0\0\0binary", 18);
  image.stretch = true;
  Control dbImage = control(ControlKind::DBImage, QStringLiteral("diPhoto"));
  dbImage.dataset = QStringLiteral("Listings");
  dbImage.field = QStringLiteral("Picture1");
  dbImage.stretch = true;
  dbImage.center = true;
  Control chart = control(ControlKind::Chart, QStringLiteral("chSales"));
  chart.chart = ChartKind::Pie;
  chart.dataset = QStringLiteral("Listings");
  chart.field = QStringLiteral("Suburb");
  chart.valueFields = {QStringLiteral("Price"), QStringLiteral("Count")};
  // The eleven controls cover the kinds between them and are split over two bands, so the test
  // also shows that each control returns to its own band and in its order.
  d.bands[4].controls = {label, expr, dbText, sys, memo, rich};
  d.bands[8].controls = {dbRich, shape, image, dbImage, chart};
  return d;
}

// The file is closed when f goes out of scope, so the bytes are on disk before the caller loads
// the returned path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

}  // namespace ReportXmlTest_

using namespace ReportXmlTest_;

TEST(ReportXml, EveryBandAndControlKindSurvivesSaveAndLoad) {
  QTemporaryDir dir;
  const ReportDefinition original = everyKind();
  const QString path = dir.filePath(QStringLiteral("_X_every.qr2"));
  QString error;
  ASSERT_TRUE(saveReportDefinition(original, path, &error)) << error.toStdString();

  const ReportReadResult loaded = loadReportDefinition(path);
  ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
  // The XML is compared first because a mismatch prints both texts. The equality check after it
  // also catches a property that the writer leaves out, which would be missing from both texts
  // alike.
  EXPECT_EQ(reportDefinitionXml(loaded.definition).toStdString(), reportDefinitionXml(original).toStdString());
  EXPECT_TRUE(loaded.definition == original);

  // Saved again, the file is byte for byte the same: nothing drifts between sessions.
  ASSERT_TRUE(saveReportDefinition(loaded.definition, path, &error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), reportDefinitionXml(original));
}

TEST(ReportXml, OrderRowsIsWrittenOnlyWhenSetAndReadBack) {
  ReportDefinition def;
  Band group;
  group.kind = BandKind::GroupHeader;
  group.name = QStringLiteral("grMonth");
  group.expression = QStringLiteral("Listings.Suburb");
  def.bands << group;
  // A false flag is not written at all, so reports that do not use it keep the XML they would have
  // without it.
  EXPECT_FALSE(reportDefinitionXml(def).contains("orderRows"));
  def.bands[0].orderRows = true;
  const QByteArray xml = reportDefinitionXml(def);
  EXPECT_TRUE(xml.contains("orderRows=\"true\"")) << xml.toStdString();
  // Both states make the round trip. With false the attribute is absent, so this also proves that
  // a missing attribute reads as false.
  for (const bool on : {true, false}) {
    def.bands[0].orderRows = on;
    const ReportReadResult back = readReportDefinition(reportDefinitionXml(def), QStringLiteral("month.qr2"));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    ASSERT_EQ(back.definition.bands.size(), 1);
    EXPECT_EQ(back.definition.bands[0].orderRows, on);
  }
}

// These names are the file format. The reader refuses elements it does not know, so renaming one
// in the code would shut out reports already saved.
TEST(ReportXml, ElementsAreTheDesignerClassNames) {
  const QByteArray xml = reportDefinitionXml(everyKind());
  for (const char *name :
       {"TQRDesignLabel", "TQRDesignExpr", "TQRDesignDBText", "TQRDesignSysdata", "TQRDesignMemo", "TQRDesignRichtext",
        "TQRDesignDBRichtext", "TQRDesignShape", "TQRDesignImage", "TQRDesignDBImage", "TQRDesignTeeChart",
        "TQRDesignGroup", "TQRDesignChildBand", "TQRDesignSubdetail", "TQRDesignLoopband", "TQRDesignStringsband"}) {
    // The leading bracket ties the match to the start of a tag, so "TQRDesignImage" is not
    // satisfied by "TQRDesignDBImage".
    EXPECT_TRUE(xml.contains(QByteArray(QByteArray("<") + name))) << name;
  }
}

TEST(ReportXml, NamedPaperKeepsItsOwnSize) {
  ReportDefinition d;
  d.page.paper = PaperSize::Letter;
  // The size has to be set along with the paper, since the reader compares the two. The results
  // are in tenths of a millimetre: Letter is 215.9 by 279.4 mm, hence 2159 and 2794.
  d.page.width = paperDimensions(PaperSize::Letter).width;
  d.page.height = paperDimensions(PaperSize::Letter).height;
  const ReportReadResult r = readReportDefinition(reportDefinitionXml(d), QStringLiteral("letter.qr2"));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.definition.page.width, 2159);
  EXPECT_EQ(r.definition.page.height, 2794);
}

TEST(ReportXml, MissingFileIsNamed) {
  QTemporaryDir dir;
  const ReportReadResult r = loadReportDefinition(dir.filePath(QStringLiteral("Main.qr2")));
  EXPECT_FALSE(r.ok);
  // The message must name the file as well as the reason, so a user with several reports knows
  // which one is meant.
  EXPECT_TRUE(r.error.contains(QStringLiteral("Main.qr2"))) << r.error.toStdString();
  EXPECT_TRUE(r.error.contains(QStringLiteral("does not exist"))) << r.error.toStdString();
}

TEST(ReportXml, SaveReplacesTheFileLeavingNothingBeside) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Main.qr2"));
  ASSERT_TRUE(saveReportDefinition(ReportDefinition{}, path, nullptr));
  // The second save goes over an existing file with much larger content, and the load below must
  // give the second report in full.
  ASSERT_TRUE(saveReportDefinition(everyKind(), path, nullptr));
  // Hidden files are listed too, so a temporary file left behind by either save would make this
  // fail.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Main.qr2")});
  const ReportReadResult r = loadReportDefinition(path);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.definition == everyKind());
}

TEST(ReportXml, FailedSaveSaysWhy) {
  QTemporaryDir dir;
  // The folder in this path is never created, so the save cannot succeed and has to fill in the
  // error text.
  const QString path = dir.filePath(QStringLiteral("missing-folder/r.qr2"));
  QString error;
  EXPECT_FALSE(saveReportDefinition(everyKind(), path, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("r.qr2"))) << error.toStdString();
}

struct HostileCase {
  const char *name;
  // A function rather than the bytes themselves, so the large inputs are built when their own test
  // runs and not while the table is being set up.
  std::function<QByteArray()> bytes;
  const char *expected;  // part of the message besides the file's name
};

// GoogleTest finds this by argument type and prints the case name in place of the raw struct.
void PrintTo(const HostileCase &row, std::ostream *os) { *os << row.name; }

class ReportXmlHostile : public testing::TestWithParam<HostileCase> {};

// The message has to hold both the quoted file name and the expected fragment. The fragment
// matters: without it a case could be refused for some other reason and its own check would go
// untested.
TEST_P(ReportXmlHostile, IsRefusedWithAMessageNamingTheFile) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, QStringLiteral("hostile.qr2"), GetParam().bytes());
  const ReportReadResult r = loadReportDefinition(path);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QStringLiteral("\"hostile.qr2\""))) << r.error.toStdString();
  EXPECT_TRUE(r.error.contains(QLatin1String(GetParam().expected))) << r.error.toStdString();
}

namespace ReportXmlTest_ {

// Wraps a fragment in a complete report, so that the fragment is what gets refused and not a
// missing root, version or page. Pass another page element to test the page itself.
QByteArray valid(const QByteArray &inside, const QByteArray &page = "<Page/>") {
  return "<?xml version=\"1.0\"?>\n<KivoReport version=\"1\">" + page + inside + "</KivoReport>";
}

// The 5000 bands are opened and never closed, so the text is also malformed at its end. Expecting
// "deeper" shows that the depth limit stops the reader before it gets that far.
QByteArray depthBomb() {
  QByteArray inner;
  for (int i = 0; i < 5000; ++i) {
    inner += "<TQRDesignBand>";
  }
  return valid(inner);
}

QByteArray randomBytes() {
  // The fixed seed gives the same 4096 bytes on each run, zeros and control characters among them,
  // which is what the "binary" message is about.
  QRandomGenerator gen(21);
  QByteArray b(4096, '\0');
  for (char &c : b) {
    c = char(gen.bounded(256));
  }
  return b;
}

// The padding alone is as long as the limit, so the tags around it push the file just over.
QByteArray oversized() { return valid(QByteArray(kMaxReportFileBytes, ' ')); }

}  // namespace ReportXmlTest_

// The order of checks shows in the messages: a higher version is reported as newer before its
// unknown element is complained about. Numbers are quoted where they help, as in 2500 by 2970,
// where the height was not given and comes from the default. The margins case takes 1100 from each
// side, 2200 in all, more than the page is wide.
INSTANTIATE_TEST_SUITE_P(
    Files, ReportXmlHostile,
    testing::Values(
        HostileCase{"entity_bomb",
                    [] {
                      // Each level multiplies by ten: a is 10 characters, b is 100 and c is 1000,
                      // and further levels would go on growing. The expected message is about the
                      // document type, so the declaration itself is refused, however small the
                      // expansion.
                      return QByteArray(
                          "<?xml version=\"1.0\"?><!DOCTYPE KivoReport [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                          "<KivoReport version=\"1\"><Page title=\"&c;\"/></KivoReport>");
                    },
                    "document type"},
        HostileCase{"external_entity",
                    [] {
                      // The entity points to a file outside the report. It gets the same refusal
                      // as the case above, on the declaration and not on what the entity would
                      // bring in.
                      return QByteArray(
                          "<?xml version=\"1.0\"?><!DOCTYPE KivoReport [<!ENTITY x SYSTEM "
                          "\"file:///etc/passwd\">]><KivoReport version=\"1\"><Page title=\"&x;\"/>"
                          "</KivoReport>");
                    },
                    "document type"},
        HostileCase{"undeclared_entity", [] { return valid("<Dataset name=\"&x;\"/>"); }, "damaged"},
        HostileCase{"picture_lying_about_its_size",
                    [] {
                      // Four characters of text cannot hold 100000 bytes. The stated size has to
                      // be checked against the data, and the message repeats the claimed figure.
                      return valid(
                          "<TQRDesignBand><TQRDesignImage><Picture bytes=\"100000\">AAEC</Picture>"
                          "</TQRDesignImage></TQRDesignBand>");
                    },
                    "100000 bytes"},
        HostileCase{"named_paper_lying_about_its_size", [] { return valid({}, "<Page paper=\"A4\" width=\"2500\"/>"); },
                    "A4 paper the size 2500 by 2970"},
        HostileCase{"huge_number",
                    [] { return valid("<TQRDesignBand><TQRDesignLabel width=\"99999999999999\"/></TQRDesignBand>"); },
                    "whole number"},
        HostileCase{"negative_band_height", [] { return valid("<TQRDesignBand height=\"-1\"/>"); }, "\"height\""},
        HostileCase{"margins_eat_the_page",
                    [] { return valid({}, "<Page leftMargin=\"1100\" rightMargin=\"1100\"/>"); }, "margins"},
        HostileCase{"depth_bomb", depthBomb, "deeper"}, HostileCase{"random_bytes", randomBytes, "binary"},
        HostileCase{"text_garbage", [] { return QByteArray("this is not a report {]}<<"); }, "damaged"},
        HostileCase{"empty", [] { return QByteArray(); }, "damaged"},
        HostileCase{"newer_version", [] { return QByteArray("<KivoReport version=\"2\"><Future/></KivoReport>"); },
                    "newer version"},
        HostileCase{"old_binary", [] { return QByteArray("TPF0\x0bTQRDesigner\x09QRDesign1\x04Left\x02\x10", 31); },
                    "old binary"},
        HostileCase{"oversized", oversized, "larger than"},
        HostileCase{"unknown_element", [] { return valid("<Script>rm -rf</Script>"); }, "\"Script\""},
        HostileCase{"unknown_attribute", [] { return valid("<TQRDesignBand onPrint=\"x\"/>"); }, "not known"},
        HostileCase{"bad_band_type", [] { return valid("<TQRDesignBand type=\"Sideways\"/>"); }, "Sideways"},
        HostileCase{"child_of_no_band",
                    [] { return valid("<TQRDesignChildBand name=\"chOrphan\" parentBand=\"Nowhere\"/>"); },
                    "\"chOrphan\" follows \"Nowhere\""},
        HostileCase{"footer_of_no_group",
                    [] { return valid("<TQRDesignBand type=\"GroupFooter\" name=\"gf\" groupHeader=\"gh\"/>"); },
                    "closes \"gh\""},
        HostileCase{"order_rows_not_a_boolean",
                    [] { return valid("<TQRDesignGroup name=\"gh\" expression=\"1\" orderRows=\"yes\"/>"); },
                    "\"orderRows\" of \"TQRDesignGroup\" is neither true nor false"},
        HostileCase{"order_rows_on_a_detail_band",
                    [] { return valid("<TQRDesignBand type=\"Detail\" name=\"d\" orderRows=\"true\"/>"); },
                    "\"orderRows\" of \"TQRDesignBand\" is for group bands only"},
        HostileCase{"group_without_expression", [] { return valid("<TQRDesignGroup name=\"gh\"/>"); }, "no expression"},
        HostileCase{
            "unlisted_dataset",
            [] {
              // The fragment lists no Dataset element, so a control may not read from one. The
              // message names the control and the dataset, which tells the user what to correct.
              return valid(
                  "<TQRDesignBand><TQRDesignDBText name=\"dbX\" dataset=\"Secret\" field=\"F\"/></TQRDesignBand>");
            },
            "\"dbX\" reads the dataset \"Secret\""},
        HostileCase{"duplicate_control_name",
                    [] {
                      // The two labels sit in different bands and differ only in case, so names
                      // must be unique over the whole report with case ignored. The message quotes
                      // the second one met.
                      return valid(
                          "<TQRDesignBand><TQRDesignLabel name=\"lb\"/></TQRDesignBand>"
                          "<TQRDesignBand type=\"Summary\"><TQRDesignLabel name=\"LB\"/></TQRDesignBand>");
                    },
                    "two controls are named \"LB\""},
        HostileCase{"no_page", [] { return QByteArray("<KivoReport version=\"1\"/>"); }, "no Page"},
        HostileCase{"wrong_root", [] { return QByteArray("<html><body/></html>"); }, "KivoReport"}),
    [](const testing::TestParamInfo<HostileCase> &row) { return std::string(row.param.name); });

// Seeded damage to a full file: flipped bytes, cut and repeated stretches, a cut-off end. Every
// result either loads or is refused naming the file; under the sanitizer build nothing misbehaves.
TEST(ReportXml, DamagedFilesLoadOrSayWhy) {
  const QByteArray good = reportDefinitionXml(everyKind());
  // A fixed seed repeats the same 1500 damaged files, and the round number in the failure message
  // identifies one of them.
  QRandomGenerator gen(2112);
  int refused = 0;
  for (int round = 0; round < 1500; ++round) {
    QByteArray bytes = good;
    const int edits = 1 + int(gen.bounded(4));
    // The check for emptiness is needed because a removal or a cut at position 0 can leave
    // nothing, and then there is no position for the next edit to choose.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
      const int at = int(gen.bounded(bytes.size()));
      // The stretch is 1 to 64 bytes and never runs past the end: with the last byte chosen the
      // bound is 1, the draw is 0 and the length is 1.
      const int len = 1 + int(gen.bounded(std::min<qsizetype>(64, bytes.size() - at)));
      switch (gen.bounded(4)) {
      case 0: bytes[at] = char(gen.bounded(256)); break;
      case 1: bytes.remove(at, len); break;
      // Inserts a copy of the stretch just before itself, so "abc" becomes "abcabc". This can
      // repeat an attribute or a whole element.
      case 2: bytes.insert(at, bytes.mid(at, len)); break;
      default: bytes.truncate(at); break;
      }
    }
    // Reads from memory, so no file is written in 1500 rounds; the name passed here is the one the
    // message must show.
    const ReportReadResult r = readReportDefinition(bytes, QStringLiteral("damaged.qr2"));
    // A round that still loads is accepted, since an edit may touch only a title or put back the
    // same byte. Just the refusals are counted.
    if (!r.ok) {
      ++refused;
      ASSERT_TRUE(r.error.contains(QStringLiteral("\"damaged.qr2\""))) << round << ": " << r.error.toStdString();
    }
  }
  EXPECT_GT(refused, 1000);  // most damage is caught, not read as some other report
}

// Writes the fuzz target's seed corpus into the folder given: a Cordale feed, a Pennard file and
// an ILS export like those the tests read, and hand-made damage (cut short, deep nesting, a
// document type, an open quote, a workbook's first bytes) for libFuzzer to mutate.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// Opening with WriteOnly empties a seed left by an earlier run, so the folder can be filled again.
// A file that won't open or a short write is reported on stderr and returned as false; the caller
// decides whether to go on.
bool writeListingSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

// Pads the values with empty fields to 41, so a line carries 40 tabs however few values are given:
// the seven of P1 get 34 blanks after them. A longer list would pass through uncut.
QByteArray pennardSeedLine(const QStringList &values) {
  QStringList fields = values;
  while (fields.size() < 41)
    fields << QString();
  return fields.join(QLatin1Char('\t')).toUtf8() + "\r\n";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  // Making "." creates the folder itself with its missing parents, and succeeds if it is already
  // there.
  if (!dir.mkpath(QStringLiteral(".")))
    return 1;
  // The blank in the first photo's address is deliberate: the fuzz target aborts if a blank is
  // still there after reading.
  const QByteArray feed =
      "<?xml version=\"1.0\"?>\n<listings>\n<residential status=\"Current\"><uniqueID>cx1</uniqueID>"
      "<underOffer value=\"Yes\"/><authority><value>Exclusive</value></authority><price>650000</price>"
      "<address><streetNumber>12</streetNumber><street>Queen St</street><postCode>1010</postCode></address>"
      "<features><bedrooms>3</bedrooms></features><landDetails><area unit=\"m2\">600</area></landDetails>"
      "<dateListed>2024-02-01</dateListed><vendorDetails><surname>Vee</surname><homeTel>09</homeTel>"
      "</vendorDetails><images><img url=\"http://x.example/a b.jpg\"/></images></residential>\n"
      "<residential status=\"Sold\"><uniqueID>cx2</uniqueID><soldDetails><price>1.5</price>"
      "<date>2024-03-01</date></soldDetails></residential>\n</listings>\n";
  // Three heading lines come first, then two full-width records and a last one of only two fields.
  // P2 has a letter where P1 has the number 4.
  const QByteArray pennard = "Pennard\r\nExported\r\nReference\tHeading\r\n" +
                             pennardSeedLine({"P1", "Big", "", "", "4", "Conditional", "700000"}) +
                             pennardSeedLine({"P2", "", "", "", "x"}) + "P3\tshort\r\n";
  // The first record's quoted remark holds a line break and doubled quotes, so one record covers
  // two lines of the file. Both records have nine fields, as the header does.
  const QByteArray ils =
      "\"MLSnumber\",\"ListingStatusCode\",\"PriceMin\",\"PriceMax\",\"PublicRemarks\","
      "\"VendorStreet\",\"DateofContract\",\"PriceContract\",\"FloorAreaSqM\"\r\n"
      "00123,1,100,300,\"Two\nlines, \"\"quoted\"\"\",12 Bay Rd,2024-03-05,455000,120\r\n"
      "12x,9,,,,,,,\r\n";
  bool ok = true;
  // With &= the call on the right is made whatever ok holds, so one failed seed does not stop the
  // rest, yet the exit code is still 1.
  ok &= writeListingSeed(dir, QStringLiteral("cordale.xml"), feed);
  ok &= writeListingSeed(dir, QStringLiteral("cordale-cut.xml"), feed.left(feed.size() / 2));
  ok &= writeListingSeed(dir, QStringLiteral("cordale-doctype.xml"),
                         "<!DOCTYPE l [<!ENTITY a \"aaaa\">]>\n<l><r><uniqueID>&a;</uniqueID></r></l>");
  // Each of the 5000 "<" becomes "<a>", giving that many nested elements with none closed.
  ok &= writeListingSeed(dir, QStringLiteral("cordale-deep.xml"), "<l>" + QByteArray(5000, '<').replace("<", "<a>"));
  ok &= writeListingSeed(dir, QStringLiteral("pennard.txt"), pennard);
  ok &=
      writeListingSeed(dir, QStringLiteral("pennard-workbook.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  ok &= writeListingSeed(dir, QStringLiteral("ils.csv"), ils);
  ok &= writeListingSeed(dir, QStringLiteral("ils-open-quote.csv"), "\"MLSnumber\"\n1\n\"2\n3\n");
  // Vision exports: one value a line, a record of a few lines as the fuzz target reads them.
  ok &= writeListingSeed(dir, QStringLiteral("vision.txt"),
                         "0\r\nLH1\r\nE\r\n12 MAR 2024\r\n450000\r\n12\r\nKauri Rd\r\nUH2\r\n3/\r\n");
  // The bytes FC and B2 are not valid UTF-8 where they stand, so this text can only be read in a
  // single-byte code page.
  ok &= writeListingSeed(dir, QStringLiteral("vision-1252.txt"), "LH1\nM\xFCller\n650 m\xB2\n");
  ok &= writeListingSeed(dir, QStringLiteral("utf8-bom.csv"), "\xEF\xBB\xBF\"MLSnumber\"\r\n\xC3\xA9\r\n");
  return ok ? 0 : 1;
}

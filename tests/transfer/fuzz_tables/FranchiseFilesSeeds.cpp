// Writes the fuzz target's seed corpus into the folder given: a KPX export like those the tests
// read (a record over two lines, a comma too many, a record cut short, a status update), a
// Brackley sales file and FORSALE rows, and hand-made damage for libFuzzer to mutate.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Returns false after naming the file on stderr, so main can go on with the other seeds and still
// report the failure. WriteOnly empties an existing file, so a second run replaces the seeds
// instead of adding to them.
bool writeFranchiseSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  // Makes the folder itself with any missing parents; a folder already there counts as success.
  if (!dir.mkpath(QStringLiteral(".")))
    return 1;
  const QByteArray header =
      "ListingNo,Status,Price,ListingConsultant,Vendor1Name,Vendor1Address,Vendor1Phone,Advert.Body,Pool,Bar,"
      "SglBdrms,DblBdrms,Suburb,StNo,Street,SaleDate,SalePrice,SellingConsultant\r\n";
  // The header names 18 columns. kp101 breaks its line inside the eighth value, kp102 comes to 19
  // values because the comma in its advert is unquoted, and kp103 has 18 again.
  const QByteArray kpx = header +
                         "kp101,Available,$450 000 - $500 000,AB,Kay#s Trust,12A Main Road  Suburbia  Town,"
                         "09 111  021 222,Big house\r\non a hill,Y,Y,2,3,TAKAPUNA,5,Hurstmere Road,,,\r\n"
                         "kp102,Available,$300 000,ZZ,Lee,1 Oak St,,Text with, a comma,N,N,,,Devonport,1,Oak St,,,\r\n"
                         "kp103,Sold,$600 000,XY,Ngata,,,Sold,,,,,Belmont,9,Lake Road,1/03/2024,$598 000,CD\r\n";
  bool ok = true;
  // The &= runs its right side even when ok is already false, so one failed write does not hold
  // back the later seeds.
  ok &= writeFranchiseSeed(dir, QStringLiteral("mergedata.txt"), kpx);
  // Stops inside the eighth value, ten columns short of the header and with no closing line end.
  ok &=
      writeFranchiseSeed(dir, QStringLiteral("mergedata-cut.txt"), header + "kp401,Available,,XY,B,,,second\r\nthird");
  ok &= writeFranchiseSeed(
      dir, QStringLiteral("mergedata-status.txt"),
      "ListingNo,Status,SaleDate,SalePrice,SellingConsultant\r\nkp301,Sold,3/03/2024,$700 000,CD\r\n");
  // Split at the commas, the title line gives three parts and the row four.
  ok &= writeFranchiseSeed(dir, QStringLiteral("mergedata-quoted.txt"),
                           "\"ListingNo\" \"Status\",,Price\nkp1,\"Under Offer\",\"\",5\n");
  ok &= writeFranchiseSeed(dir, QStringLiteral("mergedata-1252.txt"), "ListingNo,Suburb\r\nkp1,M\xFC\x6Cler\r\n");
  ok &= writeFranchiseSeed(dir, QStringLiteral("brackleysales.csv"),
                           "BR1,455000,01/03/2024\r\nBR2,0,5/3/2024 14:30\r\n\r\nBR3,12,31/12/2023 23:59:59\r\n");
  ok &= writeFranchiseSeed(dir, QStringLiteral("brackleysales-bad.csv"), "BR1,lots,01/03/2024\r\n");
  ok &= writeFranchiseSeed(
      dir, QStringLiteral("forsale.txt"),
      "BR100\nKey at office\nJo Agent\nSam Second\nHome\nExclusive\nRange\n\n450000\n500000\n"
      "01/02/2024\n01/05/2024\nCurrent\nMatai St\nTakapuna\n7 Matai St\nVee\nTee\n650 m2\n"
      "180sqm\nDouble\nStove,Blinds,Spa pool\nDryer\n20/03/2024 11:00\n4\n2\nSunny\nBig\nMoving\n09\n");
  return ok ? 0 : 1;
}

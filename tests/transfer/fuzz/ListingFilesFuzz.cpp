// libFuzzer target: the Cordale feed, Pennard, ILS and Vision (residential, rural, advert texts)
// readers on arbitrary bytes, under
// AddressSanitizer and UBSan. Besides memory and undefined-behaviour faults (and hangs, through
// libFuzzer's time-out) it aborts when an answer breaks what the readers promise: a refused input
// says where and keeps no record; a record read has its reference or an error, never both empty.
#include "transfer/CordaleFeed.h"
#include "transfer/ListingTextFiles.h"
#include "transfer/VisionFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *reader, const char *what, const QString &detail = QString()) {
  std::fprintf(stderr, "The %s reader broke a promise: %s\n%s\n", reader, what, qPrintable(detail));
  std::abort();
}

void check(const char *reader, const kivo::ListingImportFile &f) {
  if (!f.ok()) {
    if (!f.records.isEmpty())
      broken(reader, "a refused input kept records", f.error);
    if (f.errorLine < 0)
      broken(reader, "a refusal without a place", f.error);
    return;
  }
  for (const kivo::ListingImportRecord &r : f.records) {
    if (r.ref.trimmed().isEmpty() && r.error.isEmpty())
      broken(reader, "a record without reference or error");
    if (r.place.line < 1)
      broken(reader, "a record without its line", r.ref);
    for (const kivo::ListingImportPhoto &p : r.photos)
      if (p.n < 1 || p.url.contains(QLatin1Char(' ')))
        broken(reader, "a photo without its number or with a blank in its address", p.url);
  }
  for (const QString &line : f.badLines)
    if (!line.startsWith(QLatin1String("line ")))
      broken(reader, "a bad line without its line", line);
}

// The Vision readers keep every record a file holds (a last part record has no reference), so
// their promise is the place of each record and nothing kept from a refused file.
void checkVision(const char *reader, const kivo::ListingImportFile &f) {
  if (!f.ok() && !f.records.isEmpty())
    broken(reader, "a refused input kept records", f.error);
  for (const kivo::ListingImportRecord &r : f.records)
    if (r.place.line < 1)
      broken(reader, "a record without its line", r.ref);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  check("Cordale", kivo::ParseCordaleFeed(bytes, QStringLiteral("feed.xml")));
  check("Pennard", kivo::ParsePennardListings(bytes, QStringLiteral("pennard.txt")));
  check("ILS", kivo::ParseIlsListings(bytes, QStringLiteral("ils.csv")));
  // Short records, so that small inputs hold several.
  kivo::VisionOptions vision;
  vision.fieldsPerRecord = 1 + int(size % 7);
  vision.referenceFilter = QStringLiteral("L, U");
  vision.ignoreUnchanged = (size & 1) != 0;
  vision.today = QDate(2024, 3, 15);
  const kivo::VisionListings v = kivo::ParseVisionListings(bytes, QStringLiteral("vision.txt"), vision);
  checkVision("Vision", v.file);
  if (v.file.ok() && v.suburbs.size() != v.file.records.size())
    broken("Vision", "a suburb missing for a record");
  kivo::RuralOptions rural;
  rural.fieldsPerRecord = 1 + int(size % 11);
  QList<kivo::VisionLeftOut> leftOut;
  checkVision("rural", kivo::ParseRuralListings(bytes, QStringLiteral("rural.txt"), rural, leftOut));
  int records = 0, withoutRef = 0, lines = 0;
  checkVision("advert text", kivo::ParseVisionAdverts(bytes, QStringLiteral("ads.txt"), records, withoutRef, lines));
  return 0;
}

/*
 * Turns listing rows into the bytes of a line-based file in which a value is known only by its
 * position. GlobeRecordValues fixes the order of a listing's values, calling the Build functions
 * for the composed ones, and GlobeRecordBytes passes each through DoLine before ending it with CR
 * LF. GlobeFileBytes joins header, records and trailer in that order. The functions keep no state
 * between calls, so each piece can also be produced alone.
 */
#include "data/publishing/GlobeWriter.h"

#include "common/IniFile.h"
#include "richtext/RichText2PlainText.h"

namespace kivo {

namespace globewriter {

// Delphi's Trim: everything at or below the blank goes from both ends.
QString trimControls(const QString &value) {
  // The kept text is the half-open range from begin to end. A value of blanks only leaves both
  // equal and gives an empty string; control characters between other characters stay.
  qsizetype begin = 0;
  qsizetype end = value.size();
  while (begin < end && value.at(begin).unicode() <= 0x20)
    ++begin;
  while (end > begin && value.at(end - 1).unicode() <= 0x20)
    --end;
  return value.mid(begin, end - begin);
}

// Empty or non-numeric text counts as zero too, so "", "0.00" and "n/a" all suppress the land
// area.
bool isZeroNumber(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return !ok || value == 0.0;
}

// The separator appears only between two present parts: a rateable value of "450000" with land
// area "0" in mode 4 gives "Rateable Value: 450000", with no trailing comma.
QString joinPresent(const QString &a, const QString &b) {
  if (a.isEmpty())
    return b;
  if (b.isEmpty())
    return a;
  return a + QStringLiteral(", ") + b;
}

}  // namespace globewriter

QString DoLine(const QString &value) {
  QString line = globewriter::trimControls(value);
  // Pairs must go first: replacing lone LFs first would turn "a\r\nb" into "a\r\rb" instead of
  // "a\rb".
  line.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
  line.replace(QChar('\n'), QChar('\r'));
  return line;
}

QString BuildGVLVComment(const GlobeListingRow &row, int mode) {
  QString gv = row.gv;
  if (gv.trimmed() == QLatin1String("0"))
    gv.clear();
  const QString gvText = gv.isEmpty() ? QString() : QStringLiteral("Rateable Value: ") + gv;
  const QString lvText = row.lv.isEmpty() ? QString() : QStringLiteral("Land Value: ") + row.lv;
  const QString landText = globewriter::isZeroNumber(row.landArea)
                               ? QString()
                               : QStringLiteral("Land Area: ") + row.landArea + row.landAreaUnit;
  switch (mode) {
  case 1: return gvText;
  case 2: return lvText;
  case 3: return globewriter::joinPresent(gvText, lvText);
  case 4: return globewriter::joinPresent(gvText, landText);
  default: return landText;
  }
}

QString BuildBathroomsGaragingComment(const GlobeListingRow &row) {
  const QString bathrooms =
      row.bathrooms == QLatin1String("0") ? QString() : QStringLiteral("Bathrooms: ") + row.bathrooms;
  const QString garaging = row.garaging == QLatin1String("0") ? QString() : QStringLiteral("Garaging: ") + row.garaging;
  return globewriter::joinPresent(bathrooms, garaging);
}

QString BuildLink(const QString &webSite) {
  if (webSite.isEmpty())
    return QString();
  return QStringLiteral("<a href=\"") + webSite + QStringLiteral("\">Click here for more Details and Photos</a>");
}

QString CalcNextOpenTime(const QString &nextOHDate) {
  return nextOHDate.isEmpty() ? QStringLiteral("Contact Agent") : nextOHDate;
}

// Adding, dropping or moving an entry shifts the meaning of every later line in the record.
QList<QString> GlobeRecordValues(const GlobeListingRow &row, const GlobeOptions &options) {
  return {row.ref,
          row.stNo,
          row.street,
          row.suburb,
          row.district,
          row.currPrice,
          row.displayPrice,
          row.catDesc,
          row.bedrooms,
          row.heading,
          row.text,
          row.adFeatures,
          options.customField1 == 1 ? RichTextToPlainText(row.features) : row.pic1,
          BuildGVLVComment(row, options.customField2),
          BuildBathroomsGaragingComment(row),
          row.pic4,
          BuildLink(row.webSite),
          CalcNextOpenTime(row.nextOHDate),
          row.agentFullName,
          row.agentFullPhone,
          row.agentEMail,
          row.agentLinkCode};
}

QByteArray GlobeHeaderBytes(const QString &companyName) {
  return encodeWindows1252(QStringLiteral("1.1;") + DoLine(companyName) + QStringLiteral("\r\n"));
}

QByteArray GlobeRecordBytes(const GlobeListingRow &row, const GlobeOptions &options) {
  QString text;
  // An empty value still writes its CR LF, which keeps the following values on their own lines.
  for (const QString &value : GlobeRecordValues(row, options))
    text += DoLine(value) + QStringLiteral("\r\n");
  return encodeWindows1252(text);
}

// The count-and-fill constructor is needed because a QByteArray made from the literal "\0" would
// stop at the NUL and be empty.
QByteArray GlobeTrailerBytes() { return QByteArray(1, '\0'); }

QByteArray GlobeFileBytes(const QString &companyName, const QList<GlobeListingRow> &rows, const GlobeOptions &options) {
  QByteArray bytes = GlobeHeaderBytes(companyName);
  for (const GlobeListingRow &row : rows)
    bytes += GlobeRecordBytes(row, options);
  return bytes + GlobeTrailerBytes();
}

}  // namespace kivo

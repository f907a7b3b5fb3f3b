/*
 * Turns one listing row into one line of pipe-separated text. IlsRecordFields lays out the values,
 * with the listing type deciding which heading list labels the features, and IlsRecordBytes joins,
 * encodes and ends the line. A value's place in the list is its field number, so a missing value
 * must go out as an empty string and not be dropped. Apart from the constant heading lists no
 * state is kept, and each row is handled independently of the others.
 */
#include "data/publishing/IlsWriter.h"

#include "common/IniFile.h"
#include "common/Useful.h"

#include <QFileInfo>

namespace kivo {

namespace ilswriter {

// The three heading lists, one text per feature number; an empty text is a feature without a
// heading (the commercial list's first nine, the rural list's first twenty).
const QStringList &residentialHeadings() {
  // Index i holds the heading of feature i + 1. The length matters too: IlsFeatureCountForType
  // returns it, so these 17 entries make feature 18 and above come out empty for this type.
  static const QStringList list = {"Style: ",
                                   "Roof: ",
                                   "Exterior Cladding: ",
                                   "Exterior Joinery: ",
                                   "Parking: ",
                                   "External Features: ",
                                   "Recreational: ",
                                   "Lot Features: ",
                                   "Project Facilities: ",
                                   "Rooms: ",
                                   "Master Bedroom: ",
                                   "Internal Features: ",
                                   "Interior Construction: ",
                                   "Appliances: ",
                                   "Heating/Cooling: ",
                                   "Services: ",
                                   "Water/Sewer: "};
  return list;
}

const QStringList &commercialHeadings() {
  static const QStringList list = [] {
    // Nine empty strings keep the numbering in step: "Roof: " lands at index 9 and so belongs to
    // feature 10. With the 17 headings after them the type has 26 features.
    QStringList l(9);
    l << "Roof: "
      << "Exterior Cladding: "
      << "Exterior Joinery: "
      << "External Features: "
      << "Lot Features: "
      << "Internal Features: "
      << "Interior Construction: "
      << "Heating/Cooling: "
      << "Floor Construction: "
      << "Land Condition: "
      << "Access: "
      << "Floor Coverings: "
      << "Amenities: "
      << "Equipment: "
      << "Improvements: "
      << "Inclusions: "
      << "Supporting Info: ";
    return l;
  }();
  return list;
}

const QStringList &ruralHeadings() {
  static const QStringList list = [] {
    // Twenty empty entries and 15 headings make 35, the full kIlsFeatureCount.
    QStringList l(20);
    l << "Exterior Cladding: "
      << "Exterior Joinery: "
      << "Parking: "
      << "External Features: "
      << "Recreational: "
      << "Lot Features: "
      << "Project Facilities: "
      << "Rooms: "
      << "Master Bedroom: "
      << "Internal Features: "
      << "Interior Construction: "
      << "Appliances: "
      << "Heating/Cooling: "
      << "Services: "
      << "Water/Sewer: ";
    return l;
  }();
  return list;
}

// Null for a type without a list, which callers must test. The pointer is to a static list and
// must not be deleted.
const QStringList *headingsFor(int listingType) {
  switch (listingType) {
  case 1: return &residentialHeadings();
  case 2: return &commercialHeadings();
  case 3: return &ruralHeadings();
  default: return nullptr;
  }
}

// The whole trimmed text has to be a number in C notation, so "3.5" is read and "1,200" is not. On
// failure `value` is 0.
bool readNumber(const QString &text, double &value) {
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok;
}

// Blank, unreadable and zero all become type 1. Other numbers pass through unchecked: 7 stays 7,
// is written as such in field 1 and gets no feature texts.
int listingTypeOf(const IlsListingRow &row) {
  double value = 0;
  const int type = readNumber(row.listingType, value) ? RoundHalfEven(value) : 0;
  return type == 0 ? 1 : type;
}

// Accepts whole numbers from 1700 up: " 1995 " gives "1995", while "1699", "c1920" and "1995.0"
// give an empty field.
QString yearBuilt(const QString &text) {
  bool ok = false;
  const int year = text.trimmed().toInt(&ok);
  return ok && year >= 1700 ? QString::number(year) : QString();
}

}  // namespace ilswriter

// Line breaks and pipes would split the record in the wrong place. "a\r\nb" becomes "a b", one
// blank for the pair, because only the LF is replaced.
QString DoFieldILS(const QString &value, int maxLength) {
  QString field = value;
  field.replace(QChar('\n'), QChar(' '));
  field.remove(QChar('\r'));
  field.remove(QChar('|'));
  // Cutting comes last so that removed characters do not use up the limit: "ab|cd" cut to 4 gives
  // "abcd", not "abc".
  if (maxLength > 0 && field.size() > maxLength)
    field.truncate(maxLength);
  return field;
}

QString FormatILSDate(const QDate &date) {
  if (!date.isValid())
    return QStringLiteral("000000000000000001012000");
  // Always 24 characters, like the fallback above: 5 March 2024 ends in "05032024".
  return QString(16, QChar('0')) + date.toString(QStringLiteral("ddMMyyyy"));
}

int IlsFeatureCountForType(int listingType) {
  const QStringList *headings = ilswriter::headingsFor(listingType);
  return headings ? int(headings->size()) : 0;
}

QString IlsFeatureHeading(int listingType, int n) {
  const QStringList *headings = ilswriter::headingsFor(listingType);
  // An empty result can mean an unknown type, a number out of range or an entry that is blank in
  // the list.
  if (!headings || n < 1 || n > headings->size())
    return QString();
  return headings->at(n - 1);
}

QString GetILSFeatures(const IlsListingRow &row, int n, int listingType) {
  // The check against kIlsFeatureCount guards the array access below, even if a heading list
  // should grow longer than the array.
  if (n < 1 || n > IlsFeatureCountForType(listingType) || n > kIlsFeatureCount)
    return QString();
  const QString &text = row.features[size_t(n - 1)];
  if (text.isEmpty())
    return QString();
  // Where the heading is blank, as for commercial feature 3, the text goes out on its own.
  return IlsFeatureHeading(listingType, n) + text;
}

// "2.5" gives "2" and "3.5" gives "4". `empty` lets the caller choose what stands for a missing
// number; the record uses "0".
QString IlsWholeNumber(const QString &text, const QString &empty) {
  double value = 0;
  if (!ilswriter::readNumber(text, value))
    return empty;
  return QString::number(RoundHalfEven(value));
}

// The numbers at the right are field positions. Adding or removing an entry shifts all that
// follow, and nothing here compares the total with kIlsFieldCount: 36 + 1 + 35 + 2 = 74.
QStringList IlsRecordFields(const IlsListingRow &row, const IlsOptions &options) {
  const int type = ilswriter::listingTypeOf(row);
  const QDate listingDate = row.listDate.isValid() ? row.listDate : row.creationDate;
  // Never earlier than the listing date: listed on 10 May with a current date of 2 May, both date
  // fields show 10 May.
  const QDate latestDate = row.currDate.isValid() && row.currDate > listingDate ? row.currDate : listingDate;
  // Decides which of fields 26 and 27 carries the land area; the other is left empty.
  const bool hectares = row.landAreaUnit.trimmed().compare(QLatin1String("HA"), Qt::CaseInsensitive) == 0;

  QStringList f;
  f << QString::number(type)                                                // 1
    << QFileInfo(options.dataFile).completeBaseName()                       // 2
    << row.ref                                                              // 3
    << QString::number(row.pictureCount)                                    // 4
    << FormatILSDate(listingDate)                                           // 5
    << FormatILSDate(latestDate)                                            // 6
    << QStringLiteral("1")                                                  // 7
    << row.listByNumber                                                     // 8
    << options.officeId                                                     // 9
    << (row.hasListBy2 ? row.listBy2Number : QString())                     // 10
    << (row.hasListBy2 ? options.officeId : QString())                      // 11
    << row.listingClassCode                                                 // 12
    << row.subDivisionNumber                                                // 13
    << row.suburb << row.stNo << row.street                                 // 14-16
    << IlsWholeNumber(row.saleType, QStringLiteral("0"))                    // 17
    << row.pricingCode << row.priceCurrent << row.priceMin << row.priceMax  // 18-21
    << QString() << QString()                                               // 22-23
    << row.pubAddrWeb                                                       // 24
    << row.floorAreaM2                                                      // 25
    << (hectares ? QString() : row.landAreaM2)                              // 26
    << (hectares ? row.landArea : QString())                                // 27
    << ilswriter::yearBuilt(row.yearBuilt)                                  // 28
    << row.newConstructionYN << row.noOfStories                             // 29-30
    << QString()                                                            // 31
    << IlsWholeNumber(row.bedrooms, QStringLiteral("0"))                    // 32
    << IlsWholeNumber(row.bathrooms, QStringLiteral("0"))                   // 33
    << IlsWholeNumber(row.garaging, QStringLiteral("0"))                    // 34
    << IlsWholeNumber(row.ensuites, QStringLiteral("0"))                    // 35
    << row.heading;                                                         // 36
  // Limited here because the pass at the end cleans without a limit. That second pass finds
  // nothing more to change in this text.
  f << DoFieldILS(row.text, 1000);                                          // 37
  // Runs to 35 for every type, so feature n is always field 37 + n. Stopping at the type's own
  // count would move the last two fields forward.
  for (int n = 1; n <= kIlsFeatureCount; ++n)                               // 38-72
    f << GetILSFeatures(row, n, type);
  f << QString()                            // 73
    << StripInternetProtocol(row.webSite);  // 74
  // One pass over the finished list also covers values from the options and the feature texts, so
  // no field can bring in a separator.
  for (QString &field : f)
    field = DoFieldILS(field);
  return f;
}

QByteArray IlsRecordBytes(const IlsListingRow &row, const IlsOptions &options) {
  // The fields hold no pipes or line breaks by now, so the pipes in the line are exactly the
  // separators.
  return encodeWindows1252(IlsRecordFields(row, options).join(QChar('|')) + QStringLiteral("\r\n"));
}

// Only reports. IlsRecordFields still builds the record, with field 8 empty.
QStringList IlsRecordWarnings(const IlsListingRow &row) {
  QStringList warnings;
  if (row.listByNumber.isEmpty())
    warnings << QStringLiteral("Agent for ") + row.ref + QStringLiteral(" does not have a RealENZNumber");
  return warnings;
}

}  // namespace kivo

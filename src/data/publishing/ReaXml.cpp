/*
 * Builds the REAXML property list for a set of sales listings and copies the pictures that go with
 * it. BuildPropertyList maps each listing's category to one of the kinds in a fixed table, and
 * that table entry then decides which elements the listing gets. Text passes through a filter for
 * characters XML forbids, and complaints about a listing's data collect in a log without stopping
 * the run. The result carries the document, the log and a list of picture files with their target
 * names; CopyReaXmlPictures takes that result afterwards, so building must come first.
 */
#include "data/publishing/ReaXml.h"

#include "data/publishing/TradeMeExport.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

namespace kivo {

namespace reaxml {

// What each kind's element takes, in the DTD's order. A kind leaves out what its content model
// lacks: commercial and business have no authority or features, business no landDetails, land
// and commercialLand no buildingDetails.
struct KindSchema {
  const char *name;
  bool authority;
  bool features;
  const char *categoryElement;  // nullptr: the kind has none
  const QStringList *subtypes;  // nullptr: any name
  // Looked at only when categoryElement is null; a kind with neither, such as commercialLand, gets
  // no category element at all.
  bool businessCategory;
  bool landDetails;
  bool buildingDetails;
};

// The spelling in these subtype lists is what reaches the document: ConvertListCategory compares
// without regard to case but returns the entry from the list, so "townhouse" in the table becomes
// "Townhouse".
const QStringList kResidential = {
    "House",        "Unit",      "Townhouse",           "Villa",  "Apartment",         "Flat",
    "Studio",       "Warehouse", "DuplexSemi-detached", "Alpine", "AcreageSemi-rural", "Retirement",
    "BlockOfUnits", "Terrace",   "ServicedApartment",   "Other"};
const QStringList kRural = {"Cropping",    "Dairy",        "Farmlet",   "Horticulture", "Livestock",
                            "Viticulture", "MixedFarming", "Lifestyle", "Other"};
const QStringList kLand = {"Commercial", "Residential"};

// Rental kinds are left out on purpose: their content model has rent instead of a price and no
// "sold" status, so a sales listing cannot be one.
const KindSchema kKinds[] = {
    {"residential", true, true, "category", &kResidential, false, true, true},
    {"rural", true, true, "ruralCategory", &kRural, false, true, true},
    {"land", true, true, "landCategory", &kLand, false, true, false},
    {"commercial", false, false, "commercialCategory", nullptr, false, true, true},
    {"commercialLand", true, false, nullptr, nullptr, false, true, false},
    {"business", false, false, nullptr, nullptr, true, false, true},
};

// Ignores case but not surrounding spaces, so callers trim first. The pointer leads into the
// static table and needs no freeing; an unknown kind gives nullptr.
const KindSchema *schemaFor(const QString &kind) {
  for (const KindSchema &schema : kKinds)
    if (kind.compare(QLatin1String(schema.name), Qt::CaseInsensitive) == 0)
      return &schema;
  return nullptr;
}

// Supplies the subtype when the category table gives no usable answer. The result is written under
// "residential" without another check, so each value returned here has to be an entry of
// kResidential.
QString guessedSubtype(const QString &category) {
  const QString c = category.trimmed().toUpper();
  if (c == QLatin1String("LB"))
    return QStringLiteral("AcreageSemi-rural");
  if (c == QLatin1String("SR"))
    return QStringLiteral("Other");
  if (c == QLatin1String("RU"))
    return QStringLiteral("Unit");
  return QStringLiteral("House");
}

// Text that is empty or not a plain number counts as zero too: "", "0.0" and "3+" give true, "3"
// gives false.
bool isZero(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return !ok || value == 0.0;
}

// Every unit other than HA, the empty one included, is reported as square metres; the area figure
// itself is not converted.
QString areaUnit(const QString &unit) {
  return unit.trimmed().compare(QLatin1String("HA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("hectare")
                                                                               : QStringLiteral("squareMeter");
}

// An empty result means the type is unknown; writeAgent then leaves the attribute out but still
// writes the number.
QString phoneType(const QString &type) {
  const QString t = type.trimmed().toUpper();
  if (t == QLatin1String("H"))
    return QStringLiteral("AH");
  if (t == QLatin1String("M"))
    return QStringLiteral("mobile");
  if (t == QLatin1String("W"))
    return QStringLiteral("BH");
  return QString();
}

// Thin layer over QXmlStreamWriter that strips forbidden characters from attribute values and
// element text. Each start needs its own end, in nesting order. Text written directly through
// xml() bypasses the filter, so those callers apply StripXmlForbidden themselves.
class Writer {
public:
  explicit Writer(QByteArray *out) : m_xml(out) { m_xml.setAutoFormatting(true); }
  QXmlStreamWriter &xml() { return m_xml; }
  void start(const QString &name) { m_xml.writeStartElement(name); }
  void end() { m_xml.writeEndElement(); }
  void attribute(const QString &name, const QString &value) { m_xml.writeAttribute(name, StripXmlForbidden(value)); }
  // An element from a field: left out when empty.
  void field(const QString &name, const QString &value) {
    if (!value.isEmpty())
      always(name, value);
  }
  // An element the DTD requires: written even when empty.
  void always(const QString &name, const QString &value) { m_xml.writeTextElement(name, StripXmlForbidden(value)); }

private:
  QXmlStreamWriter m_xml;
};

// The id is written from the second agent on; the first goes out without one.
void writeAgent(Writer &w, const ReaXmlAgent &agent, int id) {
  w.start(QStringLiteral("listingAgent"));
  if (id > 1)
    w.attribute(QStringLiteral("id"), QString::number(id));
  w.always(QStringLiteral("name"), agent.fullName);
  int phones = 0;
  for (const ReaXmlPhone &phone : agent.phones) {
    if (phones == 3)
      break;
    // Skipped entries do not use up one of the three places, because the count rises only after a
    // number is written. Types F, H, M, W, H with numbers therefore give the H, M and W entries.
    if (phone.type.trimmed().compare(QLatin1String("F"), Qt::CaseInsensitive) == 0 || phone.number.isEmpty())
      continue;
    w.start(QStringLiteral("telephone"));
    const QString type = phoneType(phone.type);
    if (!type.isEmpty())
      w.attribute(QStringLiteral("type"), type);
    w.xml().writeCharacters(StripXmlForbidden(phone.number));
    w.end();
    ++phones;
  }
  w.field(QStringLiteral("email"), agent.email);
  w.end();
}

void writeArea(Writer &w, const QString &container, const QString &area, const QString &unit) {
  w.start(container);
  w.start(QStringLiteral("area"));
  w.attribute(QStringLiteral("unit"), areaUnit(unit));
  w.xml().writeCharacters(StripXmlForbidden(area));
  w.end();
  w.end();
}

QString authority(const QString &listType) {
  const QString t = listType.trimmed().toUpper();
  if (t == QLatin1String("AUC"))
    return QStringLiteral("auction");
  if (t == QLatin1String("EX") || t == QLatin1String("TEN"))
    return QStringLiteral("exclusive");
  return QStringLiteral("open");
}

// Any code other than W or S, including an empty one, counts as current.
QString status(const QString &s) {
  const QString t = s.trimmed().toUpper();
  if (t == QLatin1String("W"))
    return QStringLiteral("withdrawn");
  if (t == QLatin1String("S"))
    return QStringLiteral("sold");
  return QStringLiteral("current");
}

}  // namespace reaxml

QString DefaultReaXmlDoctypeUrl() { return QStringLiteral("http://reaxml.realestate.com.au/propertyList.dtd"); }

// Finds the table value for the category and reads it as "kind,subtype". "Rural,dairy" gives kind
// "rural" and subtype "Dairy". The third member of the result is true for a table match and false
// for a guess. The kind returned is a name from kKinds in either case, which BuildPropertyList
// relies on.
ReaXmlCategory ConvertListCategory(const QString &category, const ReaXmlCategoryTable &table, QStringList *log) {
  QString extra;
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    if (it.key().compare(category, Qt::CaseInsensitive) == 0) {
      extra = it.value();
      break;
    }
  if (!extra.isEmpty()) {
    const qsizetype comma = extra.indexOf(QChar(','));
    // Without a comma the whole value serves as both kind and subtype: "Business" gives kind
    // "business" with the name "Business", whereas "Land" matches no land subtype and ends in the
    // guess.
    const QString kind = comma < 0 ? extra : extra.left(comma);
    const QString subtype = comma < 0 ? extra : extra.mid(comma + 1);
    if (const reaxml::KindSchema *schema = reaxml::schemaFor(kind.trimmed())) {
      if (!schema->subtypes)
        return {QLatin1String(schema->name), subtype, true};
      for (const QString &known : *schema->subtypes)
        if (known.compare(subtype.trimmed(), Qt::CaseInsensitive) == 0)
          return {QLatin1String(schema->name), known, true};
    }
  }
  // Reached when the category has no entry, an empty value, an unknown kind or a subtype its kind
  // does not list. The log may be null.
  if (log)
    log->append(QStringLiteral("No Conversion for Category ") + category + QStringLiteral(" Vendara will guess"));
  return {QStringLiteral("residential"), reaxml::guessedSubtype(category), false};
}

QString ReaXmlDateText(const QDateTime &date) { return date.toString(QStringLiteral("yyyy-MM-dd-HH:mm:ss")); }

QString StripXmlForbidden(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // Characters beyond U+FFFF are stored as two surrogates and are legal only as a pair, so both
    // halves are kept together. A lone half falls through to the range test below, which excludes
    // D800 to DFFF, and is dropped.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    const char16_t u = c.unicode();
    const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
    if (allowed)
      out += c;
  }
  return out;
}

// The user name becomes part of a file name, so an empty name or one that IsSafePictureName
// refuses gives an empty result, which callers must check for. The time uses hyphens because
// Windows does not allow colons in file names.
QString ReaXmlFileName(const QString &userName, const QDateTime &date) {
  if (userName.isEmpty() || !IsSafePictureName(userName))
    return QString();
  return userName + date.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".xml");
}

ReaXmlResult BuildPropertyList(const QList<ReaXmlListing> &listings, const ReaXmlOptions &options,
                               const ReaXmlCategoryTable &categories, const SuburbTranslator &translate) {
  ReaXmlResult result;
  // One stamp serves the whole document: the list's date and the modTime of each listing and
  // image.
  const QString date = ReaXmlDateText(options.date);
  QString doctype = options.doctypeUrl.isEmpty() ? DefaultReaXmlDoctypeUrl() : options.doctypeUrl;
  // writeDTD puts its text out unescaped, and the address stands between double quotes there, so a
  // quote inside it would end the literal early.
  doctype.remove(QChar('"'));
  doctype = StripXmlForbidden(doctype);

  reaxml::Writer w(&result.document);
  w.xml().writeStartDocument();
  w.xml().writeDTD(QStringLiteral("<!DOCTYPE propertyList SYSTEM \"%1\">").arg(doctype));
  w.start(QStringLiteral("propertyList"));
  w.attribute(QStringLiteral("date"), date);
  w.attribute(QStringLiteral("username"), options.userName);
  w.attribute(QStringLiteral("password"), options.password);

  for (const ReaXmlListing &l : listings) {
    const ReaXmlCategory category = ConvertListCategory(l.category, categories, &result.log);
    // Never null here, since ConvertListCategory returns only kinds that kKinds contains. A new
    // fallback kind there needs a row in the table, or the uses of schema below would dereference
    // null.
    const reaxml::KindSchema *schema = reaxml::schemaFor(category.kind);
    w.start(category.kind);
    w.attribute(QStringLiteral("status"), reaxml::status(l.status));
    w.attribute(QStringLiteral("modTime"), date);
    w.always(QStringLiteral("agentID"), options.agentId);
    // Falls back to the listing's own reference when the other id is missing or empty. Picture
    // names further down use the reference in both cases.
    w.always(QStringLiteral("uniqueID"),
             l.allvaneUniqueId && !l.allvaneUniqueId->isEmpty() ? *l.allvaneUniqueId : l.ref);
    if (schema->authority) {
      w.start(QStringLiteral("authority"));
      w.attribute(QStringLiteral("value"), reaxml::authority(l.listType));
      w.end();
    }
    for (qsizetype i = 0; i < l.agents.size() && i < 2; ++i)
      reaxml::writeAgent(w, l.agents.at(i), int(i) + 1);

    w.start(QStringLiteral("price"));
    w.attribute(QStringLiteral("display"), QStringLiteral("yes"));
    w.xml().writeCharacters(StripXmlForbidden(l.currPrice));
    w.end();
    w.field(QStringLiteral("priceView"), l.displayPrice);

    // Working copies, so that the translator can replace both names while the listing stays
    // unchanged.
    QString suburb = l.suburb;
    QString region = l.district;
    if (translate)
      translate(suburb, region);
    w.start(QStringLiteral("address"));
    w.attribute(QStringLiteral("display"), QStringLiteral("no"));
    w.field(QStringLiteral("lotNumber"), l.lot);
    w.field(QStringLiteral("streetNumber"), l.stNo);
    w.always(QStringLiteral("street"), l.street);
    w.start(QStringLiteral("suburb"));
    w.attribute(QStringLiteral("display"), QStringLiteral("yes"));
    w.xml().writeCharacters(StripXmlForbidden(suburb));
    w.end();
    w.field(QStringLiteral("region"), region);
    w.always(QStringLiteral("country"), QStringLiteral("NZ"));
    w.end();

    if (schema->categoryElement) {
      w.start(QLatin1String(schema->categoryElement));
      w.attribute(QStringLiteral("name"), category.subtype);
      w.end();
    } else if (schema->businessCategory) {
      w.start(QStringLiteral("businessCategory"));
      w.attribute(QStringLiteral("id"), QStringLiteral("1"));
      w.always(QStringLiteral("name"), category.subtype);
      w.end();
    }
    w.field(QStringLiteral("headline"), l.heading);
    w.field(QStringLiteral("description"), l.text);
    if (schema->features) {
      w.start(QStringLiteral("features"));
      w.field(QStringLiteral("bedrooms"), l.bedrooms);
      w.field(QStringLiteral("bathrooms"), l.bathrooms);
      w.field(QStringLiteral("garages"), l.garaging);
      w.end();
    }
    // The area element is written even when the listing has no area; the kind alone decides
    // whether it appears.
    if (schema->landDetails)
      reaxml::writeArea(w, QStringLiteral("landDetails"), l.landArea, l.landAreaUnit);
    if (schema->buildingDetails)
      reaxml::writeArea(w, QStringLiteral("buildingDetails"), l.floorArea, l.floorAreaUnit);
    w.start(QStringLiteral("vendorDetails"));
    w.field(QStringLiteral("name"), l.vendorFullName);
    w.end();

    w.start(QStringLiteral("images"));
    bool mainImage = false;
    for (const ReaXmlPicture &picture : l.pictures) {
      if (picture.number < 1 || picture.number > 9 || picture.file.isEmpty())
        continue;
      // Noted before the checks below, so a main picture left out because it has not changed does
      // not raise "Main Image Required".
      mainImage = mainImage || picture.number == 1;
      if (ImageKind(picture.file) != ikJpeg)
        continue;
      // A picture that fails this test is left out of both the document and the copy list.
      if (!PictureChangedSince(QFileInfo(picture.file).lastModified(), picture.onlineSince))
        continue;
      const QString name = QStringLiteral("%1-%2.jpg").arg(l.ref).arg(picture.number);
      if (!IsSafePictureName(name))
        continue;
      w.start(QStringLiteral("img"));
      w.attribute(QStringLiteral("format"), QStringLiteral("jpg"));
      // Picture 1 is the main one, "m"; 2 to 9 become "a" to "h", as in 'a' + 3 - 2 = 'b' for
      // picture 3. The range check above keeps the letters within that span, clear of "m".
      w.attribute(QStringLiteral("id"),
                  picture.number == 1 ? QStringLiteral("m") : QString(QChar(char16_t('a' + picture.number - 2))));
      w.attribute(QStringLiteral("modTime"), date);
      w.attribute(QStringLiteral("file"), name);
      w.end();
      // Records the same name the document refers to. Both must stay in step, or the document
      // would point at a file the copy step never creates.
      result.pictures.append({picture.file, name});
    }
    w.end();  // images
    w.end();  // the listing

    // These checks only add to the log; the listing is already in the document by now.
    const QString prefix = l.ref + QStringLiteral(": ");
    if (!mainImage)
      result.log << prefix + QStringLiteral("Main Image Required");
    if (l.district.isEmpty())
      result.log << prefix + QStringLiteral("No District (region)");
    if (l.currPrice.isEmpty())
      result.log << prefix + QStringLiteral("Search Price Required");
    if (category.kind == QLatin1String("residential")) {
      if (reaxml::isZero(l.bedrooms))
        result.log << prefix + QStringLiteral("Bedrooms Required");
      if (reaxml::isZero(l.bathrooms))
        result.log << prefix + QStringLiteral("Bathrooms Required");
    }
  }
  w.end();
  w.xml().writeEndDocument();
  return result;
}

// Stops at the first picture that cannot be copied and leaves the earlier copies in the folder. An
// empty list succeeds, and error may be null.
bool CopyReaXmlPictures(const ReaXmlResult &result, const QString &folder, QString *error) {
  const QDir dir(folder);
  for (const auto &[source, name] : result.pictures) {
    const QString target = dir.filePath(name);
    // QFile::copy refuses to overwrite, so a file left from an earlier export would otherwise make
    // the copy fail. The result of remove is ignored because usually there is nothing to delete.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
      if (error)
        *error = QStringLiteral("Could not copy %1 to %2").arg(source, target);
      return false;
    }
  }
  return true;
}

}  // namespace kivo

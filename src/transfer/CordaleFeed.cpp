// The Cordale feed read into listing records.
#include "transfer/CordaleFeed.h"

#include <QLocale>
#include <QXmlStreamReader>

namespace kivo {

namespace {

// Listing elements nest only a few levels; a deeper document is no feed.
constexpr int kCordaleMaxDepth = 32;

// One element held as a tree, built by readCordaleNode and then searched by name in
// cordaleListing. `text` holds the element's own characters, not those of its children, and
// includes the line breaks between child elements, which is why readers of it trim.
struct CordaleNode {
  QString name;
  QXmlStreamAttributes attributes;
  QString text;
  QList<CordaleNode> children;
  int line = 0;

  // The first child of that name wins where there are several, and names match case for case. The
  // pointer leads into `children`, so it holds only while this node is left unchanged.
  const CordaleNode *child(const char *childName) const {
    for (const CordaleNode &c : children)
      if (c.name == QLatin1String(childName))
        return &c;
    return nullptr;
  }
  QString childText(const char *childName) const {
    const CordaleNode *c = child(childName);
    return c ? c->text.trimmed() : QString();
  }
  QString attribute(const char *attributeName) const {
    return attributes.value(QLatin1String(attributeName)).toString().trimmed();
  }
};

// Reads the element the reader stands on (its start) to its end. False when the document is
// broken there (the reader's error says where) or nests too deep.
bool readCordaleNode(QXmlStreamReader &xml, CordaleNode &node, int depth) {
  node.name = xml.name().toString();
  node.attributes = xml.attributes();
  node.line = int(xml.lineNumber());
  // The listing itself is read at depth 1, so level 32 is still read and level 33 raises the
  // error. The limit bounds the recursion below, which takes one call per level.
  if (depth > kCordaleMaxDepth) {
    xml.raiseError(QStringLiteral("elements nest deeper than %1 levels").arg(kCordaleMaxDepth));
    return false;
  }
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
    case QXmlStreamReader::StartElement: {
      // The nested call consumes everything up to the child's own end tag, so an EndElement met in
      // this loop is this element's.
      CordaleNode c;
      if (!readCordaleNode(xml, c, depth + 1))
        return false;
      node.children << std::move(c);
      break;
    }
    case QXmlStreamReader::Characters: node.text += xml.text(); break;
    case QXmlStreamReader::EndElement: return true;
    case QXmlStreamReader::DTD: xml.raiseError(QStringLiteral("a document type declaration is not read")); return false;
    // Predefined references, such as the one for an ampersand, arrive already resolved as
    // characters. One that reaches this case has no known text, and skipping it would silently
    // shorten a value.
    case QXmlStreamReader::EntityReference:
      xml.raiseError(QStringLiteral("the entity reference &%1; is not read").arg(xml.name()));
      return false;
    default: break;
    }
  }
  // Reached only when the reader stopped before the end tag; its error is then set and
  // ParseCordaleFeed reports it.
  return false;
}

// A number of the feed ("450000", "2.5"); empty text is no value.
bool cordaleNumber(const QString &text, double &value) {
  bool ok = false;
  value = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok;
}

// "yyyy-mm-dd", also with a time after it ("2024-03-15T10:00:00").
QDate cordaleDate(const QString &text) {
  // "2024-03-15T10:00:00" is cut to "2024-03-15" before the split, so month and day need two
  // digits where a time follows. A part that is no number, or a day that does not exist such as
  // 2024-02-30, gives an invalid date.
  const QStringList parts = text.trimmed().left(10).split(QLatin1Char('-'));
  if (parts.size() != 3)
    return QDate();
  bool y = false, m = false, d = false;
  const QDate date(parts[0].toInt(&y), parts[1].toInt(&m), parts[2].toInt(&d));
  return y && m && d ? date : QDate();
}

// Maps one listing element to the record's field maps. A key left out of a map leaves that field
// as it is, while a null value is put in to clear it. Without a uniqueID the record gets an error
// and nothing more; later problems go to `error`, or to `notes` where the rest of the listing can
// still be used.
void cordaleListing(const CordaleNode &e, const QString &fileName, ListingImportRecord &r) {
  r.place = {fileName, e.line, QString()};
  const CordaleNode *id = e.child("uniqueID");
  r.ref = id ? id->text.trimmed() : QString();
  r.place.ref = r.ref;
  if (r.ref.isEmpty()) {
    r.error = QStringLiteral("the listing element has no uniqueID");
    return;
  }
  // A value that should be a number and is not fails the whole listing.
  const auto number = [&](QVariantMap &map, const char *field, const QString &text, const char *what) {
    // An empty text clears the field and is no error: a feed without a price element puts a null
    // in CurrPrice.
    if (text.isEmpty()) {
      map.insert(QString::fromLatin1(field), QVariant());
      return;
    }
    double v = 0;
    if (!cordaleNumber(text, v)) {
      if (r.error.isEmpty())
        r.error = QStringLiteral("%1 \"%2\" is not a number").arg(QString::fromLatin1(what), text);
      return;
    }
    map.insert(QString::fromLatin1(field), v);
  };
  const auto text = [](QVariantMap &map, const char *field, const QString &value) {
    map.insert(QString::fromLatin1(field), value);
  };

  const QString status = e.attribute("status");
  if (status == QLatin1String("Sold")) {
    text(r.listing, "Status", QStringLiteral("S"));
    if (const CordaleNode *sold = e.child("soldDetails")) {
      double price = 0;
      const QDate date = cordaleDate(sold->childText("date"));
      if (cordaleNumber(sold->childText("price"), price) && date.isValid()) {
        r.hasSale = true;
        r.salePrice = int(qRound64(price));
        r.saleDate = date;
      } else {
        r.notes << QStringLiteral("the sale's price or date could not be read, no sale was recorded");
      }
    }
  } else if (status == QLatin1String("Current")) {
    const CordaleNode *offer = e.child("underOffer");
    // A current listing is "C" when its underOffer element has the value "Yes" and "A" otherwise,
    // also without that element.
    text(r.listing, "Status",
         offer && offer->attribute("value") == QLatin1String("Yes") ? QStringLiteral("C") : QStringLiteral("A"));
  } else if (!status.isEmpty()) {
    r.notes << QStringLiteral("status \"%1\" is not known, the status is left as it is").arg(status);
  }
  if (const CordaleNode *authority = e.child("authority")) {
    const QString value = authority->childText("value");
    if (value == QLatin1String("Exclusive"))
      text(r.listing, "ListType", QStringLiteral("EX"));
    else if (value == QLatin1String("General"))
      text(r.listing, "ListType", QStringLiteral("O"));
  }
  number(r.listing, "CurrPrice", e.childText("price"), "the price");
  text(r.listing, "PriceComment", e.childText("priceView"));
  if (const CordaleNode *address = e.child("address")) {
    text(r.property, "St_No", address->childText("streetNumber"));
    text(r.property, "Street", address->childText("street"));
    text(r.property, "Suburb", address->childText("suburb"));
    number(r.property, "PostCode", address->childText("postCode"), "the post code");
  }
  if (const CordaleNode *agent = e.child("listingAgent"))
    r.agentName = agent->childText("name");
  if (e.child("propTitle")) {
    const QString tenure = CordaleTenure(e.childText("propTitle"));
    if (!tenure.isEmpty())
      text(r.property, "Tenure", tenure);
  }
  const auto date = [&](const char *element, const char *field) {
    // An absent or empty date element leaves the field alone; only a text that cannot be read
    // clears it, with a note.
    if (!e.child(element) || e.childText(element).isEmpty())
      return;
    const QDate d = cordaleDate(e.childText(element));
    r.listing.insert(QString::fromLatin1(field), d.isValid() ? QVariant(d) : QVariant());
    if (!d.isValid())
      r.notes << QStringLiteral("%1 \"%2\" is not a date, %3 was cleared")
                     .arg(QString::fromLatin1(element), e.childText(element), QString::fromLatin1(field));
  };
  date("dateListed", "ListDate");
  date("dateMandateExpire", "ExpiryDate");
  if (const CordaleNode *features = e.child("features")) {
    // Unlike the price, each of these counts is read only when its element is there, so a feed
    // that omits bedrooms does not clear them.
    if (features->child("bedrooms"))
      number(r.listing, "Bedrooms", features->childText("bedrooms"), "bedrooms");
    if (features->child("garages"))
      number(r.property, "Garaging", features->childText("garages"), "garages");
    if (features->child("bathrooms"))
      number(r.property, "Bathrooms", features->childText("bathrooms"), "bathrooms");
  }
  if (e.child("description"))
    text(r.advert, "Text", e.childText("description"));
  if (e.child("headline"))
    text(r.advert, "Heading", e.childText("headline"));
  const auto area = [&](const char *element, const char *field, const char *unitField) {
    const CordaleNode *details = e.child(element);
    const CordaleNode *a = details ? details->child("area") : nullptr;
    if (!a)
      return;
    number(r.property, field, a->text.trimmed(), "the area");
    // Only M2 and HA are stored as units, after upper-casing, so "m2" becomes "M2". With another
    // unit the area is still stored and the unit is left empty.
    const QString unit = a->attribute("unit").toUpper();
    text(r.property, unitField, unit == QLatin1String("M2") || unit == QLatin1String("HA") ? unit : QString());
  };
  area("landDetails", "LandArea", "LandAreaUnit");
  area("buildingDetails", "FloorArea", "FloorAreaUnit");
  if (const CordaleNode *v = e.child("vendorDetails")) {
    text(r.vendor, "Surname", v->childText("surname"));
    text(r.vendor, "Greeting", v->childText("name"));
    text(r.vendor, "Tit_Init", v->childText("name"));
    text(r.vendor, "EMail", v->childText("email"));
    text(r.vendor, "Fax", v->childText("fax"));
    text(r.vendor, "Ph1", v->childText("homeTel"));
    if (!v->childText("homeTel").isEmpty())
      text(r.vendor, "Ph1Type", QStringLiteral("H"));
    text(r.vendor, "Ph3", v->childText("mobile"));
    if (!v->childText("mobile").isEmpty())
      text(r.vendor, "Ph3Type", QStringLiteral("M"));
  }
  if (e.child("legalDescription"))
    text(r.property, "Legal", e.childText("legalDescription"));
  if (const CordaleNode *images = e.child("images")) {
    int n = 0;
    // Each child of `images` with a url is a photo, whatever its element name. Only those kept are
    // numbered: of three images whose second has no url, the first and third become 1 and 2.
    for (const CordaleNode &image : images->children) {
      const QString url = image.attribute("url");
      if (url.isEmpty())
        continue;
      r.photos << ListingImportPhoto{++n, QString(url).replace(QLatin1Char(' '), QStringLiteral("%20"))};
    }
  }
}

}  // namespace

QString CordaleTenure(const QString &title) {
  const QString t = title.trimmed();
  if (t == QLatin1String("FreeHold"))
    return QStringLiteral("F");
  if (t == QLatin1String("Cross Lease Title"))
    return QStringLiteral("X");
  if (t == QLatin1String("Unit Title") || t == QLatin1String("Strata Title") ||
      t == QLatin1String("Body Corporate Title"))
    return QStringLiteral("U");
  if (t == QLatin1String("Leasehold Title"))
    return QStringLiteral("L");
  return QString();
}

// Walks the document one root child at a time: the first start tag is the root's, and each one
// inside it is a listing that readCordaleNode consumes whole, so the end tag this loop sees is the
// root's. Records are collected on the way, but a feed that turns out broken later returns none of
// them.
ListingImportFile ParseCordaleFeed(const QByteArray &bytes, const QString &fileName) {
  ListingImportFile f;
  f.file = fileName;
  QXmlStreamReader xml(bytes);
  const auto refuseAt = [&](qint64 line, qint64 column, const QString &why) {
    f.error = QStringLiteral("%1, line %2, column %3: %4").arg(fileName).arg(line).arg(column).arg(why);
    f.errorLine = int(line);
    f.errorColumn = int(column);
    f.records.clear();
    return f;
  };
  const auto refuse = [&](const QString &why) { return refuseAt(xml.lineNumber(), xml.columnNumber(), why); };
  qint64 rootLine = 1, rootColumn = 0;
  bool inRoot = false;
  bool rootDone = false;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD) {
      // Real feeds begin with their document type, naming the portal's DTD: that line is read
      // past (the named file is never loaded). One that declares anything of its own (entities,
      // the way to expansion attacks and to reading local files) refuses the feed.
      if (xml.text().contains(QLatin1Char('[')) || !xml.entityDeclarations().isEmpty() ||
          !xml.notationDeclarations().isEmpty())
        return refuse(QStringLiteral("a document type declaration with declarations of its own is not read"));
      continue;
    }
    if (token == QXmlStreamReader::EntityReference)
      return refuse(QStringLiteral("the entity reference &%1; is not read").arg(xml.name()));
    if (token == QXmlStreamReader::StartElement) {
      if (rootDone)
        return refuse(QStringLiteral("a second root element"));
      if (!inRoot) {
        inRoot = true;
        // Kept for the last check below: by then the reader stands at the end of the document,
        // which would be no useful place to name.
        rootLine = xml.lineNumber();
        rootColumn = xml.columnNumber();
        continue;
      }
      CordaleNode listing;
      if (!readCordaleNode(xml, listing, 1))
        break;
      ListingImportRecord r;
      // A listing with an error is still a record, so a feed of nothing but bad listings is not
      // refused as empty.
      cordaleListing(listing, fileName, r);
      f.records << r;
    } else if (token == QXmlStreamReader::EndElement) {
      rootDone = true;
      inRoot = false;
    }
  }
  // Tested first because the reader's error names the exact fault; a broken feed also lacks its
  // root's end and would otherwise get the vaguer message.
  if (xml.hasError())
    return refuse(xml.errorString());
  if (!rootDone)
    return refuse(QStringLiteral("the feed ends before its root element does"));
  if (f.records.isEmpty())
    return refuseAt(rootLine, rootColumn, QStringLiteral("the feed holds no listing"));
  return f;
}

}  // namespace kivo

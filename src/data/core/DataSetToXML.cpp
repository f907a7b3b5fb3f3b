/*
 * Writes datasets out as one indented XML text, row by row and field by field, passing text values
 * through a filter that drops characters XML cannot hold. The datasets are walked with their own
 * cursors, so each is left open and past its last row.
 */
#include "data/core/DataSetToXML.h"

#include "db/Dataset.h"
#include "db/Schema.h"

#include <QXmlStreamWriter>

namespace kivo {

QString XmlSafeText(const QString &text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (c.isHighSurrogate()) {
      if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
        // Both halves of a pair are copied together and the index steps over the second. A half on
        // its own is dropped: "A", a lone high surrogate and "B" give "AB".
        out += c;
        out += text.at(++i);
      }
      continue;
    }
    if (c.isLowSurrogate())
      continue;
    if (u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xFFFD))
      out += c;
  }
  return out;
}

QString ConvertDataSetsToXML(const QList<QPair<QString, db::Dataset *>> &datasets, const QString &root) {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(root);
  for (const auto &[name, ds] : datasets) {
    if (!ds->isActive())
      ds->open();
    for (ds->first(); !ds->eof(); ds->next()) {
      xml.writeStartElement(name);
      for (int i = 0; i < ds->fieldCount(); ++i) {
        db::Field f = ds->fieldAt(i);
        if (f.isNull())
          continue;
        const db::FieldType type = f.type();
        QString value;
        if (type == db::FieldType::Date || type == db::FieldType::Timestamp)
          value = f.asDateTime().toString(Qt::ISODateWithMs);
        else
          value = XmlSafeText(f.asString());
        // Tested after the filter, so a field holding nothing but dropped characters gives no
        // element either.
        if (value.isEmpty())
          continue;
        xml.writeTextElement(f.name(), value);
      }
      xml.writeEndElement();
    }
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return text;
}

}  // namespace kivo

// Datasets to one XML document for the handheld companion: under the root element, one element
// per row named after its dataset, holding one element per non-empty field.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kivo {

namespace db {
class Dataset;
}

// The text without the characters XML 1.0 does not allow (controls other than line feed and
// carriage return, unpaired surrogates, U+FFFE and U+FFFF); tabs go as well, as the companion
// has always read them.
QString XmlSafeText(const QString &text);

// Each dataset (its element name, the dataset) from its first row to its last. Date and time
// fields are written as ISO date-and-time text, everything else as text through XmlSafeText; a
// field that is empty (null or only blank-free empty text) gives no element. Indented, UTF-8.
QString ConvertDataSetsToXML(const QList<QPair<QString, db::Dataset *>> &datasets, const QString &root);

}  // namespace kivo

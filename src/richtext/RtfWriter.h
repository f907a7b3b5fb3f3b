// Writing a RichDocument as rich text (RTF) that Word and LibreOffice read: everything the reader
// takes in is written back, so reading what was written gives the same document.
#pragma once

#include "richtext/RichDocument.h"

#include <QByteArray>
#include <QString>

namespace kivo {

QByteArray WriteRtf(const RichDocument &doc);
// Writes the file in one step (a failed write leaves the old file); false with `error` saying why.
bool WriteRtfFile(const RichDocument &doc, const QString &fileName, QString *error = nullptr);

}  // namespace kivo

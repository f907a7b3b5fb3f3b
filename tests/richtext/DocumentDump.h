// A readable account of a rich document (page, tables, every paragraph, run, table cell and
// picture with the formats the RTF files carry), so that two documents compare as text and a
// difference shows where it lies.
#pragma once

#include "richtext/RichDocument.h"

#include <QString>

namespace kivo::richtexttest {

QString dumpDocument(const RichDocument &doc);

}  // namespace kivo::richtexttest

// Rich text (RTF) to plain text, for calculated fields and letters that print a features text.
#pragma once

#include <QString>

namespace kivo {

// The plain text of an RTF document; text that is not RTF comes back unchanged.
QString RichTextToPlainText(const QString &richText);

}  // namespace kivo

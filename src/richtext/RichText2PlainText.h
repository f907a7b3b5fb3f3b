// Rich text (RTF) to plain text, for calculated fields and letters that print a features text.
#pragma once

#include <QString>

namespace kivo {

// The plain text of an RTF document; text that is not RTF comes back unchanged.
// - Paragraph, line, column, page and section marks end a line; table cells are separated by a
//   tab and each row ends a line.
// - "\'hh" escapes and raw 8-bit characters decode in the code page of the current font
//   (\cpgN, else \fcharsetN) or of the document (\ansicpgN, Windows-1252 when it names none);
//   the two bytes of a double-byte character decode together. A raw character is taken as the
//   Windows-1252 byte it was read from. The Symbol font's characters become their Unicode meaning.
// - Not text: hidden text, index and contents entries, footnotes, headers and footers, field
//   instructions (the stored result shows), an embedded object's data (its \result shows).
QString RichTextToPlainText(const QString &richText);

}  // namespace kivo

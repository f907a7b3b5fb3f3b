// The text of files read in from other programs, which write UTF-8 or Windows' 8-bit code page.
#pragma once

#include <QByteArray>
#include <QString>

namespace kivo {

// Text of a file read in: UTF-8 with a byte-order mark or valid UTF-8, else Windows-1252. A file
// holding bytes no text file holds (NUL and other controls but tab, CR, LF, form feed) is refused
// with the line of the first one.
bool DecodeContactText(const QByteArray &bytes, QString &text, int &badLine);

}  // namespace kivo

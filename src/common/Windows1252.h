// The Windows-1252 code page of files written by the Windows copies of the system, and the rules
// for 8-bit text that may be either that code page or UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

namespace kivo {

// Bytes that the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1
// control of the same value, as Windows itself does, so every byte string decodes and encodes
// back unchanged.
QString decodeWindows1252(const QByteArray &bytes);
// Characters the code page cannot hold become '?'; `ok` (when given) tells whether any did.
QByteArray encodeWindows1252(const QString &text, bool *ok = nullptr);
// The code page's byte for one character, or -1 when it holds none.
int windows1252Byte(QChar c);
bool isValidUtf8(const QByteArray &bytes);
// Legacy 8-bit text: UTF-8 when the bytes are valid UTF-8 (an ASCII text is both), else
// Windows-1252.
QString decode8BitText(const QByteArray &bytes);
// The reverse of decode8BitText for one value that must come back unchanged: Windows-1252 when the
// code page holds the text and those bytes would not be mistaken for UTF-8 (so a value written by
// the Windows copies stays byte-identical), else UTF-8.
QByteArray encode8BitText(const QString &text);

}  // namespace kivo

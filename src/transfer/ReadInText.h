// The text of files read in from other programs, which write UTF-8 or Windows' 8-bit code page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kivo {

// Text of a file read in: UTF-16 (with its byte-order mark, or its first characters ASCII), UTF-8
// with a byte-order mark or valid UTF-8, else Windows-1252. A file
// holding bytes no text file holds (NUL and other controls but tab, CR, LF, form feed) is refused
// with the line of the first one.
bool DecodeContactText(const QByteArray &bytes, QString &text, int &badLine);
// The same text as UTF-8 bytes, for parsers that read bytes: a file that is already UTF-8 is
// handed on without a copy.
bool ContactTextUtf8(const QByteArray &bytes, QByteArray &utf8, int &badLine);

// For readers that decode a large file a part at a time: the checks of DecodeContactText and the
// code page it decides on, with `body` the bytes of its text (without the byte-order marks the
// decoding drops and the end-of-file mark).
enum class ReadInEncoding { Ascii, Utf8, Windows1252 };
bool CheckContactText(const QByteArray &bytes, QByteArrayView &body, ReadInEncoding &encoding, int &badLine);
// Replaces `out` with the text of `part`, a part of a checked body that begins and ends at a line
// break; `out` keeps its capacity from call to call.
void DecodeContactTextPart(QByteArrayView part, ReadInEncoding encoding, QString &out);

}  // namespace kivo

// The text of files read in from other programs, which write UTF-8 or Windows' 8-bit code page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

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

// For readers that check a large file a part at a time: false when `part` holds a byte no text
// file holds (as DecodeContactText refuses); `ascii` false once a byte from 0x80 up was seen.
bool CheckContactTextPart(QByteArrayView part, bool &ascii);

// The lines of a file read a block at a time, for readers that keep no more of a large file in
// memory than a block and the line being read:
//
//   ReadInLines lines(file, ReadInLines::EveryEofMark);
//   QByteArrayView line;
//   while (lines.next(line))   // line (its CR kept) valid to the next call
//     use(line, lines.lineNo());
//
// The lines are those split('\n') gives of the whole file: after the last line break the rest of
// the file is one more line (empty when the file ends with a break), less the DOS end-of-file
// marks (Ctrl-Z) it ends with: every one of them, or only the last.
class ReadInLines {
public:
  enum EofMarks { EveryEofMark, LastEofMark };
  static constexpr qsizetype kBlock = 1 << 20;
  explicit ReadInLines(QIODevice &in, EofMarks marks, qsizetype block = kBlock);
  // False after the last line, or when the file could not be read (failed()).
  bool next(QByteArrayView &line);
  int lineNo() const { return m_line; }     // of the line last given, from 1
  bool lastLine() const { return m_done; }  // the line last given is the rest after the last break
  bool failed() const { return m_failed; }

private:
  QIODevice &m_in;
  EofMarks m_marks;
  qsizetype m_block;
  QByteArray m_buffer;
  qsizetype m_pos = 0;   // where the next line starts in m_buffer
  qsizetype m_scan = 0;  // where the search for its break goes on
  int m_line = 0;
  bool m_atEnd = false, m_done = false, m_failed = false;
};

}  // namespace kivo

// The text of files read in from other programs.
#include "transfer/ReadInText.h"

#include "common/Windows1252.h"

namespace kivo {

namespace {

// Line (from 1) of byte `index`.
int readInLineOfByte(const QByteArray &bytes, qsizetype index) { return int(bytes.left(index).count('\n')) + 1; }

}  // namespace

bool DecodeContactText(const QByteArray &bytes, QString &text, int &badLine) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const uchar c = uchar(bytes[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a) {
      badLine = readInLineOfByte(bytes, i);
      return false;
    }
  }
  QByteArray body = bytes;
  if (body.startsWith("\xEF\xBB\xBF")) {
    body.remove(0, 3);
    if (!isValidUtf8(body)) {
      badLine = 1;
      return false;
    }
    text = QString::fromUtf8(body);
  } else {
    text = decode8BitText(body);
  }
  if (text.endsWith(QChar(0x1a)))  // the end-of-file mark of old DOS copies
    text.chop(1);
  return true;
}

}  // namespace kivo

// Reading rich-text (RTF) files into a RichDocument: text and its character and paragraph
// formats, fonts, colours, styles, tab stops, lists, tables with merged cells, pictures,
// hyperlinks and merge fields, headers, footers and the page. Damaged or hostile input gives an
// error that says where, never a crash: nesting, \bin lengths, numbers and picture sizes are
// bounded.
#pragma once

#include "richtext/RichDocument.h"

#include <QByteArray>
#include <QString>

namespace kivo {

struct RtfLimits {
  qint64 maxInput = 256LL * 1024 * 1024;
  int maxDepth = 512;                     // groups open at once
  qint64 maxBinary = 64LL * 1024 * 1024;  // one \bin's length, and one picture's bytes
  int maxPictureSide = 20000;             // pixels of a decoded picture, each way
  int maxPictureTwips = 31680 * 4;        // a picture's shown size, each way (88 inches)
  int maxTableColumns = 256;
};

struct RtfReadResult {
  bool ok = true;
  QString error;       // "line L, column C: what", empty when ok
  qint64 offset = -1;  // byte offset of the damage
  int line = 0;
  int column = 0;
  explicit operator bool() const { return ok; }
};

// Reads `rtf` into `doc`, replacing what it held. On damage `doc` holds what was read before it.
RtfReadResult ReadRtf(const QByteArray &rtf, RichDocument &doc, const RtfLimits &limits = {});
// The same from a file; a file that cannot be read is an error naming it.
RtfReadResult ReadRtfFile(const QString &fileName, RichDocument &doc, const RtfLimits &limits = {});

}  // namespace kivo

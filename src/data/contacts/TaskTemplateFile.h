// The task template file's two forms: the XML data packet (db/DataPacket.h), which is what we
// write unless asked otherwise, and our own compact binary packet (docs/task-template-file.md).
// A file is read by what it holds, never by its name: ".tasks" files of either form and ".xml"
// files both read.
//
//   db::DataPacket p = readTaskTemplateFile(path);        // DbError(Corrupt) naming the fault
//   writeTaskTemplateFile(path, p, TemplateFileForm::Binary);
//
// Binary files written by other programs (the old program's own client-dataset packets among
// them) are refused with a message asking for an ".xml" export: their layout is not ours to
// guess. Every length in our own form is checked against what is left of the file before
// anything is allocated, so a damaged or hostile file is refused, never read past its end.
#pragma once

#include "db/DataPacket.h"

#include <QByteArray>
#include <QString>

namespace kivo {

enum class TemplateFileForm { Xml, Binary };

// The first bytes of our binary packet.
inline constexpr char TaskPacketMagic[8] = {'K', 'i', 'v', 'o', 'P', 'k', 't', '\x1a'};
inline constexpr quint16 TaskPacketVersion = 1;

QByteArray writeBinaryTaskPacket(const db::DataPacket &packet);
// DbError(Corrupt) for anything but a whole, well-formed packet of our binary form.
db::DataPacket readBinaryTaskPacket(const QByteArray &bytes);

// Either form by content. DbError(Corrupt) for anything else, NotFound for a missing file.
db::DataPacket readTaskTemplatePacket(const QByteArray &bytes);
db::DataPacket readTaskTemplateFile(const QString &path);
// Written beside the target and renamed over it: a failure leaves the old file whole.
void writeTaskTemplateFile(const QString &path, const db::DataPacket &packet, TemplateFileForm form);

}  // namespace kivo

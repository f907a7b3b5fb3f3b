// What the server's methods answer, over the office's database and folders (for SyncServer).
//
// Selection, as documented in docs/sync-protocol.md: rows whose ChangeDate is on or after the
// cutoff's date; a reference filter is a prefix of Ref (bound, never pasted into SQL); a
// category is matched exactly; GetSalesRefSuburb keeps sales whose property's suburb is one of
// the sent suburbs (any case).
#pragma once

#include "sync/SyncServer.h"

#include <functional>
#include <vector>

namespace kivo::sync {

struct MethodResult {
  enum class Kind { Null, Text, Packet, File };
  Kind kind = Kind::Null;
  QString text;
  SyncPacket packet;
  // A packet whose rows are read as it is sent (packet.rows then empty): appends up to `count`
  // further rows to `rows`, fewer once there are no more.
  std::function<void(std::vector<QVariantList> &rows, std::size_t count)> nextRows;
  QString file;  // a file whose bytes are the answer
};

// Runs the handler of a method in syncMethods(), its arguments checked against the table's types.
// SyncError(UnknownMethod) for a name not in the table or Login, SyncError(Refused) for a
// name outside the folders, SyncError(BadArguments) for a cutoff that is not a date; DbError
// when the database fails.
MethodResult runSyncMethod(const SyncServerConfig &config, const QString &method, const QVariantList &args);

// The cutoff texts the desks send: "dd/MM/yyyy h:nnam/pm", "dd/MM/yyyy" (also a one-digit day
// or month). Invalid when the text is neither.
QDateTime parseCutoff(const QString &text);

// Pictures of a record: number 1 in the pictures folder, n above 1 in "Pic<n>/"; ".bmp" before
// ".jpg", names matched without regard to case. Empty when there is none.
QString pictureFile(const QString &picturesDir, const QString &code, int number);

}  // namespace kivo::sync

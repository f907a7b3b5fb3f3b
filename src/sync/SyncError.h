// The errors of a conversation with the synchronisation server, raised as exceptions.
//
//   try { client.GetListings(filter, category, cutoff); }
//   catch (const kivo::sync::SyncError &e) { if (e.kind() == SyncErrorKind::UnknownMethod) ... }
//
// The first five kinds are what a server answers (their wire names in wireName()); the others
// are found by this end: a frame that breaks the protocol, a connection that failed or closed,
// a time-out, a refused certificate, or a call made while another still waits.
#pragma once

#include "db/Error.h"

#include <QString>

namespace kivo::sync {

enum class SyncErrorKind {
  Refused,        // "refused": a login refused, a name outside the server's folders, no TLS
  UnknownMethod,  // "unknown-method"
  NotLoggedIn,    // "not-logged-in"
  BadArguments,   // "bad-arguments"
  Failed,         // "failed": the method ran into an error
  Protocol,       // a frame or message that breaks the protocol
  Connection,     // cannot connect, or the connection closed
  Timeout,        // no answer within the connect or idle time-out
  Certificate,    // the server's certificate was not accepted
  Busy,           // a call made while another call still waits for its answer
};

// The wire name of a server-answered kind ("refused", ...); empty for the others.
QString wireName(SyncErrorKind kind);
// The kind of a wire name; Failed for a name this end does not know.
SyncErrorKind kindFromWireName(const QString &name);

// The kind as the detail of an error names it: the wire name of what a server answered
// ("the server answered refused"), the kind's own name for what this end found ("Timeout").
QString syncErrorKindText(SyncErrorKind kind);

// The detail says which kind of failure it was (syncErrorKindText).
class SyncError : public Error {
public:
  SyncError(SyncErrorKind kind, const QString &message);
  SyncErrorKind kind() const noexcept { return m_kind; }

private:
  SyncErrorKind m_kind;
};

}  // namespace kivo::sync

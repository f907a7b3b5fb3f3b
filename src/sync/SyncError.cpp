// The errors of a conversation with the synchronisation server.
#include "sync/SyncError.h"

namespace kivo::sync {

// The wire name decides first, and it is empty for kinds this end finds, so the switch names just
// those five.
QString syncErrorKindText(SyncErrorKind kind) {
  const QString wire = wireName(kind);
  if (!wire.isEmpty())
    return QStringLiteral("the server answered %1").arg(wire);
  switch (kind) {
  case SyncErrorKind::Protocol: return QStringLiteral("Protocol");
  case SyncErrorKind::Connection: return QStringLiteral("Connection");
  case SyncErrorKind::Timeout: return QStringLiteral("Timeout");
  case SyncErrorKind::Certificate: return QStringLiteral("Certificate");
  case SyncErrorKind::Busy: return QStringLiteral("Busy");
  default: return QString();
  }
}

// Timeout gives the detail "Synchronisation server: Timeout", Refused gives "Synchronisation
// server: the server answered refused".
SyncError::SyncError(SyncErrorKind kind, const QString &message)
    : Error(message, QStringLiteral("Synchronisation server: %1").arg(syncErrorKindText(kind))), m_kind(kind) {}

}  // namespace kivo::sync

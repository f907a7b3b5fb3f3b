/*
 * Turns typed calls into named requests on the connection and its replies into plain results. Most
 * methods only pack their arguments, in the order the request lists them, and hand them to one of
 * three helpers, for a packet, a text or a file. A helper maps a null reply to an empty result or
 * false, and throws a protocol SyncError when the reply is of another kind than expected. Login
 * and GetPicture use the connection directly.
 */
#include "sync/SyncClient.h"

#include "sync/SyncError.h"

#include <QLocale>

namespace kivo::sync {

namespace {

// Only builds the error; the caller throws it. For GetReport the message ends "answered GetReport
// with something other than a file".
SyncError unexpected(const QString &method, const QString &wanted) {
  return SyncError(SyncErrorKind::Protocol,
                   QStringLiteral("The server answered %1 with something other than %2").arg(method, wanted));
}

}  // namespace

// Midnight is written as a date alone; any other time follows the date on a 12-hour clock, so
// 14:05 adds "2:05pm". The C locale keeps the text independent of the user's settings.
QString cutoffDateTimeText(const QDateTime &cutoff) {
  const QLocale c = QLocale::c();
  if (cutoff.time() == QTime(0, 0))
    return c.toString(cutoff.date(), QStringLiteral("dd/MM/yyyy"));
  return c.toString(cutoff, QStringLiteral("dd/MM/yyyy h:mmap"));
}

QString cutoffDateText(const QDate &cutoff) { return QLocale::c().toString(cutoff, QStringLiteral("dd/MM/yyyy")); }

// An empty optional means the server answered null, which is different from a packet that holds no
// rows.
std::optional<SyncPacket> SyncClient::packet(const QString &method, const QVariantList &args) {
  SyncReply r = m_connection.call(method, args);
  if (r.kind == SyncReply::Kind::Null)
    return std::nullopt;
  if (r.kind != SyncReply::Kind::Packet)
    throw unexpected(method, QStringLiteral("a data packet"));
  // A member of a local object is not moved by a plain return, hence the explicit move.
  return std::move(r.packet);
}

// A null reply gives a null QString, so a caller testing only isEmpty() cannot tell it from an
// empty text.
QString SyncClient::text(const QString &method, const QVariantList &args) {
  SyncReply r = m_connection.call(method, args);
  if (r.kind == SyncReply::Kind::Null)
    return QString();
  if (r.kind != SyncReply::Kind::Text)
    throw unexpected(method, QStringLiteral("text"));
  return r.text;
}

// The target name goes to the connection with the call; here only the reply's kind is looked at.
// False means a null reply, while a wrong kind throws.
bool SyncClient::toFile(const QString &method, const QVariantList &args, const QString &targetFile) {
  SyncReply r = m_connection.call(method, args, targetFile);
  if (r.kind == SyncReply::Kind::Null)
    return false;
  if (r.kind != SyncReply::Kind::Bytes)
    throw unexpected(method, QStringLiteral("a file"));
  return true;
}

// The reply is dropped and its kind not checked, so a failure reaches the caller only as an
// exception from the call.
void SyncClient::Login(const QString &sperName, const QString &companyName, const QString &password,
                       const QString &sper) {
  m_connection.call(QStringLiteral("Login"), {sperName, companyName, password, sper});
}

std::optional<SyncPacket> SyncClient::GetListings(const QString &refFilter, const QString &category,
                                                  const QString &cutoff) {
  return packet(QStringLiteral("GetListings"), {refFilter, category, cutoff});
}

std::optional<SyncPacket> SyncClient::GetSalesRefSuburb(const QString &refFilter, const QString &cutoff,
                                                        const QString &suburbs) {
  return packet(QStringLiteral("GetSalesRefSuburb"), {refFilter, cutoff, suburbs});
}

std::optional<SyncPacket> SyncClient::GetSalesRef(const QString &refFilter, const QString &cutoff) {
  return packet(QStringLiteral("GetSalesRef"), {refFilter, cutoff});
}

// The cutoff comes first here but second in GetSalesRef. Both are strings, so the compiler will
// not notice a swap.
std::optional<SyncPacket> SyncClient::GetAdvertising(const QString &cutoffDate, const QString &refFilter) {
  return packet(QStringLiteral("GetAdvertising"), {cutoffDate, refFilter});
}

// This cutoff travels as a QDateTime value, whereas GetActivity sends its cutoff as text.
std::optional<SyncPacket> SyncClient::GetActivityRef(const QDateTime &cutoff, int officeNumber,
                                                     const QString &refFilter) {
  return packet(QStringLiteral("GetActivityRef"), {cutoff, officeNumber, refFilter});
}

std::optional<SyncPacket> SyncClient::GetActivity(const QString &cutoffDate, int officeNumber) {
  return packet(QStringLiteral("GetActivity"), {cutoffDate, officeNumber});
}

// The picture is returned in memory, with no target file. An empty array stands for a null reply.
QByteArray SyncClient::GetPicture(const QString &code, int picNum) {
  SyncReply r = m_connection.call(QStringLiteral("GetPicture"), {code, picNum});
  if (r.kind == SyncReply::Kind::Null)
    return QByteArray();
  if (r.kind != SyncReply::Kind::Bytes)
    throw unexpected(QStringLiteral("GetPicture"), QStringLiteral("a picture"));
  return r.bytes;
}

QString SyncClient::GetNewPhotos(int days, const QString &refFilter, int picNum) {
  return text(QStringLiteral("GetNewPhotos"), {days, refFilter, picNum});
}

QString SyncClient::GetMediaList(const QString &ref) { return text(QStringLiteral("GetMediaList"), {ref}); }

bool SyncClient::GetMediaFile(const QString &ref, const QString &fileName, const QString &targetFile) {
  return toFile(QStringLiteral("GetMediaFile"), {ref, fileName}, targetFile);
}

QString SyncClient::GetLetters(const QString &subFolder, const QString &fileMask) {
  return text(QStringLiteral("GetLetters"), {subFolder, fileMask});
}

// The file name is sent before the folder, the reverse of GetLetters, where the folder leads.
bool SyncClient::GetThisLetter(const QString &fileName, const QString &subFolder, const QString &targetFile) {
  return toFile(QStringLiteral("GetThisLetter"), {fileName, subFolder}, targetFile);
}

QString SyncClient::GetReportList() { return text(QStringLiteral("GetReportList"), {}); }

bool SyncClient::GetReport(const QString &reportName, const QString &targetFile) {
  return toFile(QStringLiteral("GetReport"), {reportName}, targetFile);
}

std::optional<SyncPacket> SyncClient::GetTaskTemplateList() {
  return packet(QStringLiteral("GetTaskTemplateList"), {});
}

std::optional<SyncPacket> SyncClient::GetTaskTemplate(const QString &shortCode) {
  return packet(QStringLiteral("GetTaskTemplate"), {shortCode});
}

// The second argument is sent as given, so the request always carries two.
std::optional<SyncPacket> SyncClient::GetContacts(const QString &status, const QString &unused) {
  return packet(QStringLiteral("GetContacts"), {status, unused});
}

std::optional<SyncPacket> SyncClient::GetCodeData(const QString &typeId) {
  return packet(QStringLiteral("GetCodeData"), {typeId});
}

}  // namespace kivo::sync

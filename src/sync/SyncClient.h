// The synchronisation server's methods, one function each, with their arguments in the order
// and of the types the server takes them.
//
//   SyncClient client;
//   client.open(options);                                   // connect and greet
//   client.Login(sperName, companyName, password.toUpper(), sper);
//   auto listings = client.GetListings(filter, category, cutoffDateTimeText(cutoff));
//   cdsMain.assignPacket(listings);                         // nullopt: the server sent none
//
// Every function raises SyncError: the server's refusal or failure of its kind, or the
// connection's own.
#pragma once

#include "sync/SyncConnection.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace kivo::sync {

// A cutoff as the server reads it: "dd/MM/yyyy h:nnam/pm" ("15/12/2026 9:05am"), the time left
// out at midnight like the general date-time form.
QString cutoffDateTimeText(const QDateTime &cutoff);
// A cutoff date: "dd/MM/yyyy".
QString cutoffDateText(const QDate &cutoff);

class SyncClient {
public:
  SyncClient() = default;

  void open(const SyncConnectOptions &options) { m_connection.open(options); }
  void close() { m_connection.close(); }
  bool isOpen() const { return m_connection.isOpen(); }
  SyncConnection &connection() { return m_connection; }

  // Refused logins raise SyncError(Refused).
  void Login(const QString &sperName, const QString &companyName, const QString &password, const QString &sper);
  std::optional<SyncPacket> GetListings(const QString &refFilter, const QString &category, const QString &cutoff);
  std::optional<SyncPacket> GetSalesRefSuburb(const QString &refFilter, const QString &cutoff, const QString &suburbs);
  std::optional<SyncPacket> GetSalesRef(const QString &refFilter, const QString &cutoff);
  std::optional<SyncPacket> GetAdvertising(const QString &cutoffDate, const QString &refFilter);
  std::optional<SyncPacket> GetActivityRef(const QDateTime &cutoff, int officeNumber, const QString &refFilter);
  std::optional<SyncPacket> GetActivity(const QString &cutoffDate, int officeNumber);
  // The picture's bytes; empty when the server has none.
  QByteArray GetPicture(const QString &code, int picNum);
  QString GetNewPhotos(int days, const QString &refFilter, int picNum);
  QString GetMediaList(const QString &ref);
  // The file's bytes written to `targetFile` (replaced only when complete); false when the
  // server sent nothing.
  bool GetMediaFile(const QString &ref, const QString &fileName, const QString &targetFile);
  QString GetLetters(const QString &subFolder, const QString &fileMask);
  bool GetThisLetter(const QString &fileName, const QString &subFolder, const QString &targetFile);
  QString GetReportList();
  bool GetReport(const QString &reportName, const QString &targetFile);
  std::optional<SyncPacket> GetTaskTemplateList();
  std::optional<SyncPacket> GetTaskTemplate(const QString &shortCode);
  std::optional<SyncPacket> GetContacts(const QString &status, const QString &unused = QString());
  std::optional<SyncPacket> GetCodeData(const QString &typeId);

  // Any method by name, for callers that know what they send.
  SyncReply call(const QString &method, const QVariantList &args, const QString &targetFile = QString()) {
    return m_connection.call(method, args, targetFile);
  }

private:
  std::optional<SyncPacket> packet(const QString &method, const QVariantList &args);
  QString text(const QString &method, const QVariantList &args);
  bool toFile(const QString &method, const QVariantList &args, const QString &targetFile);

  SyncConnection m_connection;
};

}  // namespace kivo::sync

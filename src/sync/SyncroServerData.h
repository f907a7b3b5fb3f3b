// The desk's side of the synchronisation server: the connection, the datasets that receive the
// server's packets, the lists of pictures and media still to fetch, and one wrapper per server
// method.
//
//   T__dmSyncroServer dm;
//   dm.Connect(options);
//   dm.ServerLogin(sperName, companyName, password, sper);
//   dm.GetListingsPacket(cutoff, filter, category);   // into cdsMain
//   dm.GetSalesPacket(cutoff, filter);                // into cdsSales
//   dm.SelectPhotosToDownload(withMedia, withMaps);   // fills cdsPicsNotGot and cdsMedia
//   for (dm.cdsPicsNotGot.first(); !dm.cdsPicsNotGot.eof(); dm.cdsPicsNotGot.next())
//     dm.DownloadCurrentPicture();
//   dm.Errors();                                      // names from the server that were refused
//
// Names the server sends (references, map and picture codes, new-photo lines, media file names)
// become local file names only after the name check: a name that is not one plain name inside
// its folder is listed in Errors() and passed over, and the rest go on. Picture bytes must be a
// JPEG or BMP file; they are stored under the extension of what they are, through a temporary
// file, and the other file of that code and number is removed afterwards.
//
// Server methods raise SyncError as SyncClient does; the local operations list what they pass
// over in Errors().
#pragma once

#include "db/MemDataset.h"
#include "sync/SyncClient.h"
#include "sync/SyncDataset.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

namespace kivo::sync {

class T__dmSyncroServer : public QObject {
  Q_OBJECT
public:
  explicit T__dmSyncroServer(QObject *parent = nullptr);
  ~T__dmSyncroServer() override;

  // The connection (SocketConnection1).
  SyncClient &SocketConnection1() { return m_client; }
  void Connect(const SyncConnectOptions &options) { m_client.open(options); }
  void Disconnect() { m_client.close(); }
  bool Connected() const { return m_client.isOpen(); }

  SyncDataset cdsMain;           // listings (read-only)
  SyncDataset cdsAdText;         // adverts
  SyncDataset cdsSales;          // sales; posts fill the short address fields
  SyncDataset cdsActivity;       // activities
  SyncDataset cdsTaskTemplates;  // task templates: ShortCode, Description, Target
  db::MemDataset cdsPicsNotGot;  // Ref, PicNum, FileName (calculated): pictures still to fetch
  db::MemDataset cdsMedia;       // Ref, Files (one name a line): media still to fetch

  // --- Server methods ---
  // Raises SyncError(Refused) when the server refuses the login.
  void ServerLogin(const QString &sperName, const QString &companyName, const QString &password, const QString &sper);
  void GetListingsPacket(const QDateTime &cutoff, const QString &refFilter, const QString &category);
  // By the sales suburbs when [SyncroServer] SalesSuburbs is 3, else by reference only.
  void GetSalesPacket(const QDateTime &cutoff, const QString &refFilter);
  void GetAdvertisingPacket(const QString &refFilter, const QDateTime &cutoff);
  // The activities of this office (SYSTEM.Sys_No) by reference; from a server that does not know
  // that method ("unknown method"), all of the office's activities since the cutoff date. Every
  // other failure is raised.
  void GetActivityPacket(const QString &refFilter, const QDateTime &cutoff);
  QByteArray GetPictureBytes(const QString &code, int picNum);
  // The codes (one a line) whose picture of that number changed in the last `days` days.
  QString ListNewPhotos(int days, const QString &refFilter, int picNum);
  // The server's media files of the listing that its local media folder lacks, one a line; names
  // that fail the name check are listed in Errors() and left out.
  QString GetMissingMediaFiles(const QString &ref);
  QString GetLetterList(const QString &subFolder, const QString &fileMask);
  bool DownloadLetter(const QString &subFolder, const QString &fileName, const QString &path);
  QString GetReportNames();
  bool DownloadReport(const QString &reportName, const QString &path);
  std::optional<SyncPacket> GetTaskTemplateHeaders();
  std::optional<SyncPacket> GetTaskTemplatePacket(const QString &shortCode);

  // --- Local operations ---
  // Fetches the picture and stores it; false when the server has none, or (listed in Errors())
  // when the code or the bytes are refused or the file cannot be written.
  bool DownloadPicture(const QString &code, int picNum);
  // Stores picture bytes fetched by hand as the code's picture of that number, as a download
  // would (name check, JPEG or BMP only, under the extension of what they are); the reason it
  // could not, empty when stored, with the stored file in `stored`.
  QString StorePicture(const QString &code, int picNum, const QByteArray &bytes, QString *stored = nullptr);
  // The media file written to `path` (replaced only when complete); false when the server sent
  // nothing or (listed in Errors()) the name is refused.
  bool DownloadMediaFile(const QString &ref, const QString &fileName, const QString &path);
  // Fetches the current row of cdsPicsNotGot; false without a call when there is none. Any
  // failure is raised as SyncError(Failed) "Could not save photo <file> (<reason>)".
  bool DownloadCurrentPicture();
  // Fills cdsPicsNotGot and cdsMedia from the listing and sales packets: pictures 1 to 9 of a
  // packet that has HasPic9, else 1 to 5, each by the packet's own fields.
  void SelectPhotosToDownload(bool withMedia, bool withMaps);
  // cdsPicsNotGot from the server's new-photo lists of pictures 1 to 9; on its first row.
  void ListNewPhotosToDownload(int days, const QString &refFilter);
  // The suburbs whose sales statistics are read (SUBURBS FromREINZ "Y"), as comma text.
  static QString SalesSuburbList();
  // Puts the current sale into edit and posts it, so that its short fields are filled.
  void PostCurrentSale();
  // Before-post rule of cdsSales: StreetShort, SuburbShort and the padded StNoShort, as the local
  // sales table fills them.
  void cdsSalesBeforePost(db::Dataset &sales);

  // The picture file of a code and number as a fetched picture would first be named: the
  // existing ".bmp", else ".jpg" (its folder created); empty for a refused code.
  static QString PictureFileName(const QString &code, int picNum);

  // What was passed over since the last ClearErrors(), one line each.
  const QStringList &Errors() const { return m_errors; }
  void ClearErrors() { m_errors.clear(); }

  // Where a listing's media folder is (not created); the settings' media folder by default.
  using MediaFolderLookup = std::function<QString(const QString &ref)>;
  void setMediaFolderLookup(MediaFolderLookup lookup) { m_mediaFolder = std::move(lookup); }

private:
  void assignSales(const std::optional<SyncPacket> &packet);
  // The pictures of one packet's current row that are wanted, added to cdsPicsNotGot.
  void addWantedPictures(SyncDataset &packet, const QString &code, int count, const QString &what);
  void addPictureRow(const QString &code, int picNum);
  // Writes picture bytes for the code and number; the reason it could not, empty when done.
  QString storePicture(const QString &code, int picNum, const QByteArray &bytes, QString *stored = nullptr);
  // Empty when `name` is one plain name inside `folder`; otherwise why not.
  static QString nameProblem(const QString &folder, const QString &name);
  bool checkPictureCode(const QString &code, const QString &what);
  static int officeNumber();

  SyncClient m_client;
  QStringList m_errors;
  MediaFolderLookup m_mediaFolder;
};

}  // namespace kivo::sync

// Uploading the publishing work folder to a portal's or web host's FTP server, on libcurl.
//
//   TFtpPublisher pub(PublishOptionsFor(*ipo, GetInternetPublishDir()));
//   connect(&pub, &TFtpPublisher::status, memo, ...);   // queued when run() is on a worker
//   bool ok = pub.run();                                // blocking: call it off the GUI thread
//
// The run: connect and log in, change to the profile's sub-folder (a failure is reported and the
// run goes on in the login folder), list the remote "*.jpg" with their sizes, upload every local
// "*.jpg" unless a remote file of that name (any case) has the same size, then the data file and,
// for the kinds that send one, the single archive. Only the pictures may fail one by one; any
// other failure ends the run. run() answers false whenever anything failed or was cancelled.
//
// The password never appears in a URL (it goes to libcurl as an option) nor in a status line:
// the protocol trace that feeds the status lines has its PASS command masked.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

namespace kivo {

class TKivoIPO;

struct FtpPublishOptions {
  QString host;  // "name" or "name:port"
  QString userName;
  QString password;
  QString subdirectory;  // empty: stay in the login folder
  QString folder;        // local folder, with or without a trailing "/"
  QString dataFile;      // bare name uploaded after the pictures; empty for none
  bool uploadArchive = false;
  bool passive = true;
  bool forceUpload = false;
  bool abortOnErrors = false;
  long connectTimeoutSeconds = 30;
  // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds is given up.
  long lowSpeedBytes = 1;
  long lowSpeedSeconds = 60;
};

// The options a profile publishes with: host and login, the sub-folder, the data file by portal
// kind ("vendara.dat" for GLOBE, the profile's DataFile for the ILS kinds, none otherwise), the
// archive for ALLVANE and TRADEME, and active mode for ALLVANE only.
FtpPublishOptions PublishOptionsFor(const TKivoIPO &ipo, const QString &folder);

// A status line with the password hidden: a PASS command shows "PASS ****", and the password
// itself, wherever it stands in a line, becomes "****" (when it is long enough not to be taken for
// ordinary text).
QString MaskFtpSecret(const QString &line, const QString &password);

class TFtpPublisher : public QObject {
  Q_OBJECT
public:
  explicit TFtpPublisher(FtpPublishOptions options, QObject *parent = nullptr);
  ~TFtpPublisher() override;

  const FtpPublishOptions &options() const { return m_options; }
  void setPassive(bool on) { m_options.passive = on; }
  void setForceUpload(bool on) { m_options.forceUpload = on; }
  void setAbortOnErrors(bool on) { m_options.abortOnErrors = on; }

  // Runs the whole upload; true when nothing failed. Blocking.
  bool run();
  // Safe from any thread: the transfer under way stops at its next progress call.
  void cancel() { m_cancel.store(true); }
  bool errors() const { return m_error; }

signals:
  void status(const QString &line);
  void progressShown(bool shown);
  void totalProgress(int position, int maximum);
  void fileStarted(const QString &name, qint64 size);
  void fileProgress(qint64 done, qint64 total);
  void fileFinished();

private:
  struct Session;
  bool uploadFiles(Session &s);
  void addStatus(const QString &line);

  FtpPublishOptions m_options;
  std::atomic<bool> m_cancel{false};
  bool m_error = false;
};

}  // namespace kivo

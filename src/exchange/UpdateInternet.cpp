// "Update By Internet".
#include "exchange/UpdateInternet.h"

#include "ui_UpdateInternet.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/UpdateServer.h"
#include "common/Useful.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "exchange/InstallBrandedReports.h"
#include "transfer/BrandedReports.h"
#include "transfer/TransferArchive.h"
#include "ui/HTTPUpdater.h"
#include "ui/UpdateVendara.h"
#include "ui/webget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kivo {

namespace {

// The table object is made and opened anew for each call, so a franchise changed while the window
// is open counts at the next click.
QString systemFranchise() {
  db::Table system(QStringLiteral("SYSTEM"));
  system.open();
  return system.field("Franchise").asString();
}

// Keeps the hourglass up while a request runs.
struct HourGlass {
  // Qt keeps override cursors on a stack, so every set needs exactly one restore. Tying the pair
  // to a scope keeps them balanced on an early return or an exception.
  HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HourGlass() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time when it goes out of scope.
  HourGlass(const HourGlass &) = delete;
  HourGlass &operator=(const HourGlass &) = delete;
};

}  // namespace

QString PocketVendaraHint() {
  return QStringLiteral(
      "Pocket-Vendara's setup is a Windows program and cannot run on this computer; install it from a Windows "
      "computer.");
}

// The file name is appended as it stands, so the folder must come back with its trailing
// separator. bHelpFileClick uses this one path both for the date comparison and as the download's
// target.
QString HelpFileName() {
  return kivoIni().ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("helpDir")) +
         QStringLiteral("Vendra.chm");
}

// Works in two stages: the archive goes into a run folder under the user's temp folder, then its
// files are copied one by one into `folder` with their subfolders kept. `files` may be null;
// otherwise it is emptied first and ends up holding the full target path of each file copied.
bool UnpackMetafiles(const QString &zipFile, const QString &folder, QString &error, QStringList *files) {
  error.clear();
  if (files)
    files->clear();
  // mkpath also succeeds when the folder is already there, so only a folder that really cannot be
  // made ends here.
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  // Unpacked whole into a run folder of its own first: every entry is checked before anything
  // reaches the metafiles folder.
  QString runFolder;
  if (!UnpackTransferArchive(zipFile, kivoIni().GetUserTempDir(), runFolder, error))
    return false;
  const QDir run(runFolder);
  const QDir target(folder);
  // Hidden files have to be asked for by name, or the iterator would pass over them and they would
  // be lost with the run folder.
  QDirIterator it(runFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    // The path below the run folder is kept: sub/a.wmf in the archive becomes sub/a.wmf under
    // `folder`.
    const QString to = target.filePath(run.relativeFilePath(source));
    // QFile::copy makes no folders, so the subfolder has to exist before the copy.
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy refuses to overwrite, so an older file of the same name has to go first.
    QFile::remove(to);
    if (!QFile::copy(source, to)) {
      error = QStringLiteral("%1 cannot be written.").arg(QDir::toNativeSeparators(to));
      // Leaves the loop rather than the function, so that the run folder is still removed below.
      // Files copied before the failure stay in place and stay listed in `files`.
      break;
    }
    if (files)
      *files << to;
  }
  RemoveRunFolder(runFolder);
  // The error text doubles as the result, which is why it is cleared at the start: a text left
  // over from the caller would turn a good run into a failure.
  return error.isEmpty();
}

TfUpdateInternet::TfUpdateInternet(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfUpdateInternet>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("fUpdateInternet"));
  m_ui->lConnection->setText(InternetConnectionString());
  // Read here only for the label; the click handlers read the setting again through serverSet.
  const TUpdateServer server = ReadUpdateServer();
  m_ui->lServer->setText(server.IsSet() ? QStringLiteral("Update server: %1").arg(server.BaseUrl)
                                        : NoUpdateServerMessage());
  // The handheld edition's setup is a Windows program: never downloaded or started here.
  m_ui->bPocketVendara->setEnabled(false);
  m_ui->bPocketVendara->setToolTip(PocketVendaraHint());
  m_ui->bPocketVendara->setStatusTip(PocketVendaraHint());
  // Wraps a click handler so that what it throws ends in a message box. Qt does not support
  // exceptions leaving a slot, so a new button that does real work should be connected through
  // this too.
  const auto on = [this](QPushButton *button, void (TfUpdateInternet::*click)()) {
    connect(button, &QPushButton::clicked, this, [this, click] {
      try {
        (this->*click)();
      } catch (const db::DbError &e) {
        messageDlg(e.message(), MsgType::Error, Ok);
      } catch (const std::exception &e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
      }
    });
  };
  on(m_ui->bVendara, &TfUpdateInternet::bVendaraClick);
  on(m_ui->bBranding, &TfUpdateInternet::bBrandingClick);
  on(m_ui->bHelpFile, &TfUpdateInternet::bHelpFileClick);
  on(m_ui->bMetafiles, &TfUpdateInternet::bMetafilesClick);
  connect(m_ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because the header only forward-declares Ui::TfUpdateInternet, and unique_ptr needs
// the complete type to delete it.
TfUpdateInternet::~TfUpdateInternet() = default;

// Reads the setting at each click, so a server set or removed since the window opened is
// respected.
bool TfUpdateInternet::serverSet() const {
  if (ReadUpdateServer().IsSet())
    return true;
  showMessage(NoUpdateServerMessage());
  return false;
}

void TfUpdateInternet::bVendaraClick() { UpdateVendaraViaInternet(kivoIni().GetUserTempDir()); }

// The checks run from cheap to costly: server set, user agrees, franchise known, and only then the
// download. The file goes to the installer window only when the download returned a path.
void TfUpdateInternet::bBrandingClick() {
  if (!serverSet())
    return;
  if (!confirm(QStringLiteral("This will check the internet to see if there is any branding available, You need to "
                              "have a internet connection available")))
    return;
  // An empty set name means the franchise gives no branded set, and without a name there is no
  // address to ask for.
  const QString set = BrandedSetName(systemFranchise());
  if (set.isEmpty()) {
    showMessage(
        QStringLiteral("You need to have your franchise correctly set in the system file before Vendara can "
                       "update your branding"));
    return;
  }
  TfHTTPUpdater updater(this);
  const QString file = updater.Download(ReadUpdateServer().Url(QStringLiteral("branding/") + set),
                                        kivoIni().GetUserTempDir() + QStringLiteral("branding.bnd"));
  if (file.isEmpty()) {
    // A cancel is the user's own doing and gets no message; only a failed download is reported.
    if (!updater.Cancelled())
      showMessage(QStringLiteral("Vendara was unable to download branding"));
    return;
  }
  ShowBrandedReportsInstaller(file, false);
}

void TfUpdateInternet::bHelpFileClick() {
  if (!serverSet())
    return;
  const QString url = ReadUpdateServer().Url(QStringLiteral("Vendra.chm"));
  TfHTTPUpdater updater(this);
  // Asked before the question is put, because the wording depends on how the online date compares
  // with the local file.
  const QDateTime online = updater.LastModified(url);
  const QString onlineDate = online.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
  const QString local = HelpFileName();
  QString question;
  if (QFileInfo(local).isFile()) {
    // Compares points in time, not the dates shown: a local file saved at 09:00 is older than an
    // online one of 15:00 the same day, though both read as the same dd/MM/yyyy.
    if (online > QFileInfo(local).lastModified())
      question = QStringLiteral("There appears to be a new help file availabe (dated %1), do you want to download it")
                     .arg(onlineDate);
    else
      question = QStringLiteral(
                     "You have the latest help file (the file online is dated %1), however you can "
                     "download anyway (not recommended)")
                     .arg(onlineDate);
  } else {
    question = QStringLiteral("You do not have a help file currently, download it? (recommended)");
  }
  if (!confirm(question))
    return;
  const WebGetResult result = WebGetFile(url, local, true);
  if (!result.ok) {
    // A failure that carries no message ends quietly.
    if (!result.message.isEmpty())
      messageDlg(QStringLiteral("The help file was not downloaded: %1").arg(result.message), MsgType::Error, Ok);
    return;
  }
  showMessage(
      QStringLiteral("You can access the help file by pressing F1, or clicking on a link in the help balloons"));
}

void TfUpdateInternet::bMetafilesClick() {
  if (!serverSet())
    return;
  const QString url = ReadUpdateServer().Url(QStringLiteral("MetaFiles.zip"));
  QDateTime modified;
  {
    // The inner block ends the hourglass before the question appears, so the user does not answer
    // under a wait cursor.
    HourGlass wait;
    TfHTTPUpdater updater(this);
    modified = updater.LastModified(url);
  }
  if (!confirm(
          QStringLiteral("Metafiles were last Modified %1, download?").arg(DateToStr(modified.toLocalTime().date()))))
    return;
  const QString folder = kivoIni().GetPicturesDir() + QStringLiteral("metafiles/");
  // Made before the download, so that a folder that cannot be made is reported before anything is
  // fetched.
  if (!QDir().mkpath(folder)) {
    messageDlg(QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder)), MsgType::Error,
               Ok);
    return;
  }
  const QString zip = kivoIni().GetUserTempDir() + QStringLiteral("metafiles.zip");
  // Clears away an earlier archive, so that the isFile check after the download speaks of this
  // download and not of an old file.
  QFile::remove(zip);
  const WebGetResult result = WebGetFile(url, zip, true);
  if (!result.ok || !QFileInfo(zip).isFile())
    return;
  QString error;
  QStringList files;
  const bool unpacked = UnpackMetafiles(zip, folder, error, &files);
  // The archive is not needed after unpacking, whether that worked or not, so it goes before
  // either message is shown.
  QFile::remove(zip);
  if (!unpacked) {
    messageDlg(error, MsgType::Error, Ok);
    return;
  }
  QString text = QStringLiteral("%1 metafiles were put in %2.").arg(files.size()).arg(QDir::toNativeSeparators(folder));
  // Windows metafiles are kept for the office's other programs; this version's reports cannot draw them.
  const bool windowsMetafiles = std::any_of(files.cbegin(), files.cend(), [](const QString &f) {
    // Lower-cased first, so that LOGO.WMF counts as well as logo.wmf.
    const QString suffix = QFileInfo(f).suffix().toLower();
    return suffix == QLatin1String("wmf") || suffix == QLatin1String("emf");
  });
  if (windowsMetafiles)
    text += QStringLiteral("\nWindows metafiles (.wmf, .emf) among them cannot be drawn in this version's reports.");
  showMessage(text);
}

void ShowUpdateInternet() {
  TfUpdateInternet form(QApplication::activeWindow());
  form.exec();
}

}  // namespace kivo

#include "moc_UpdateInternet.cpp"

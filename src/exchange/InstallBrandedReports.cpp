// "Install Branded Report Set".
#include "exchange/InstallBrandedReports.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "transfer/BrandedReports.h"
#include "ui/JobRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kivo {

// Builds the form and leaves it in the "no file" state: NONE as the name, no date, Install
// disabled. A caller with a file in hand calls SetFile before exec() or Install().
TfInstallBrandedReports::TfInstallBrandedReports(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fInstallBrandedReports"));
  setWindowTitle(QStringLiteral("Install Branded Report Set"));
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  m_name = new QLabel(this);
  m_name->setObjectName(QStringLiteral("lFileName"));
  m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_dated = new QLabel(this);
  m_dated->setObjectName(QStringLiteral("lDated"));
  form->addRow(QStringLiteral("File Name"), m_name);
  form->addRow(QStringLiteral("Dated"), m_dated);
  layout->addLayout(form);
  auto *buttons = new QHBoxLayout;
  m_select = new QPushButton(QStringLiteral("Select File"), this);
  m_select->setObjectName(QStringLiteral("bSelectFile"));
  m_install = new QPushButton(QStringLiteral("Install"), this);
  m_install->setObjectName(QStringLiteral("bInstall"));
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bClose"));
  buttons->addWidget(m_select);
  buttons->addWidget(m_install);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  m_status = new QStatusBar(this);
  m_status->setObjectName(QStringLiteral("StatusBar1"));
  m_status->setSizeGripEnabled(false);
  layout->addWidget(m_status);
  connect(m_select, &QPushButton::clicked, this, [this] { SelectFileClick(); });
  connect(m_install, &QPushButton::clicked, this, [this] { Install(false); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Has to follow the creation of both labels and the Install button, since SetFile writes to all
  // three.
  SetFile(QString());
  resize(520, sizeHint().height());
}

TfInstallBrandedReports::~TfInstallBrandedReports() = default;

// The one place where m_file changes, so the labels, the Install button and the file that
// Install() works on stay in step. The path is kept as given; native separators are for display.
void TfInstallBrandedReports::SetFile(const QString &file) {
  m_file = file;
  if (file.isEmpty()) {
    m_name->setText(QStringLiteral("NONE"));
    m_dated->clear();
  } else {
    m_name->setText(QDir::toNativeSeparators(file));
    m_dated->setText(QLocale().toString(QFileInfo(file).lastModified().date(), QLocale::LongFormat));
  }
  m_install->setEnabled(!file.isEmpty());
}

void TfInstallBrandedReports::SelectFileClick() {
  // Cancelling the file dialog returns before SetFile, so a file chosen earlier stays selected.
  QString file;
  if (!openFileName(QStringLiteral("Select File"), QStringLiteral("Branded Reports (*.bnd);;Zip Files (*.zip)"), file))
    return;
  SetFile(file);
  // Answering No keeps the new file shown with Install enabled, so it can still be installed later
  // from the button.
  if (confirm(QStringLiteral("Install %1?").arg(QFileInfo(file).fileName())))
    Install(false);
}

// Disables the buttons, gathers folders from the settings, runs the install, then restores the
// buttons and reports. True means the set was installed and the dialog accepted. False covers no
// file, an error, which is shown in a message, and a stopped install, which ends without one.
bool TfInstallBrandedReports::Install(bool quiet) {
  if (m_file.isEmpty())
    return false;
  m_select->setEnabled(false);
  m_install->setEnabled(false);
  m_status->showMessage(QStringLiteral("Processing....Please Wait"));
  TKivoIni &ini = kivoIni();
  const QString section = QStringLiteral("setup");
  // A missing or blank setting falls back to the default folder below. The text used, default
  // included, is written back after the run, so the next install reads it from the settings.
  QString branded = ini.readString(section, QStringLiteral("ReportsDirFirst"));
  if (branded.trimmed().isEmpty())
    branded = QStringLiteral("c:\\vendra\\reports\\branded\\");
  TBrandedInstall in;
  in.Archive = m_file;
  in.Folders.Branded = AsFolder(branded);
  in.Folders.Pictures = ini.ReadCataloguedFolder(section, QStringLiteral("PicturesDir"));
  const QString reports = ini.readString(section, QStringLiteral("ReportsDir"));
  // A blank setting stays an empty string instead of going through AsFolder, so the engine can
  // tell that no folder was configured.
  in.Folders.Reports = reports.trimmed().isEmpty() ? QString() : AsFolder(reports);
  // The report folder as the report chooser finds it (its default too) is never wiped.
  in.Folders.Protected << ini.ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("DataDir"))
                       << DataRootFolder() << ini.ReadCataloguedFolder(section, QStringLiteral("ReportsDir"));
  in.Quiet = quiet;
  in.Ask = [](const QString &question) { return confirm(question); };
  in.InstallFont = [](const QString &font) { return InstallFont(font); };
  // The lambda below returns nothing, so these three carry its outcome to the code after the try.
  // They start as "not installed, nothing to report", which is also what a stopped install leaves.
  bool installed = false;
  QString error, done;
  const auto install = [&](ProgressSink &) {
    // Opened before the install starts, so a table that cannot be opened throws DbError while no
    // report has been touched yet. The company name is read here because the install takes it as
    // input.
    db::Table system(QStringLiteral("SYSTEM"));
    system.open();
    in.CompanyName = system.field("CompanyName").asString();
    const TBrandedResult r = InstallBrandedReportSet(in);
    if (!r.Error.isEmpty()) {
      error = r.Error;
    } else if (!r.Stopped) {
      // The logo field is changed when the set brought a logo and SYSTEM has a row to edit. What
      // is stored is the fixed word Branding, not the name in r.Logo.
      if (!r.Logo.isEmpty() && !system.isEmpty()) {
        system.edit();
        system.field("Logo").setAsString(QStringLiteral("Branding"));
        system.post();
      }
      // Set after the post, so a DbError while writing the logo field is reported as an error and
      // not as a finished install.
      installed = true;
      done = QStringLiteral("Done");
      // Refused items do not make the install fail; they are listed under the closing message.
      // With a.x and b.x refused it reads "Done", a blank line, "Not installed:" and then the two
      // names on lines of their own.
      if (!r.Refused.isEmpty())
        done += QStringLiteral("\n\nNot installed:\n") + r.Refused.join(u'\n');
    }
  };
  try {
    // The install asks its questions as it goes, so it runs on this thread; a shown window paints
    // its status line first, its close box and Escape held off meanwhile.
    if (isVisible()) {
      JobView view;
      view.window = this;
      runJobHere(view, install);
    } else {
      // Reached when the form was never shown, as in the quiet call from
      // ShowBrandedReportsInstaller: there is no window to hold or repaint, so progress goes
      // nowhere.
      install(NullProgress::instance());
    }
  } catch (const db::DbError &e) {
    error = e.message();
  }
  // Whatever happened, the branded folder is written back and the buttons come back.
  ini.writeString(section, QStringLiteral("ReportsDirFirst"), branded);
  m_status->showMessage(QStringLiteral("Done"));
  m_select->setEnabled(true);
  // Depends on the file, unlike Select, so that Install stays disabled whenever no file is set.
  m_install->setEnabled(!m_file.isEmpty());
  if (!error.isEmpty())
    messageDlg(error, MsgType::Error, Ok);
  if (!installed)
    return false;
  showMessage(done);
  // Ends a running exec(), so the form closes itself after a successful install but stays open
  // after a failed or stopped one.
  accept();
  return true;
}

void ShowBrandedReportsInstaller(const QString &file, bool quiet) {
  TfInstallBrandedReports form(QApplication::activeWindow());
  form.SetFile(file);
  // Quiet needs a file: with an empty name the form is shown even when quiet is true, so that the
  // user can choose one. In the quiet case the form is never shown, though its messages still
  // appear.
  if (quiet && !file.isEmpty()) {
    form.Install(true);
    return;
  }
  form.exec();
}

}  // namespace kivo

#include "moc_InstallBrandedReports.cpp"

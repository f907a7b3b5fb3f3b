// The main menu form: create, first show and destroy, the installation set-up and the acting salesperson.
#include "shell/Main.h"

#include "data/contacts/ToDoDS.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/Training.h"
#include "data/documents/RptDS.h"
#include "shell/ChangeSperLogin.h"
#include "shell/INISettings.h"
#include "shell/MainMenuRules.h"
#include "shell/SetupCategory.h"
#include "shell/SingleInstance.h"
#include "shell/TrainingEditor.h"

#include "common/DbPrompts.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ExchangeServices.h"
#include "services/ListingScreens.h"
#include "ui/CopyFilesForm.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Table.h"

#include "ui/MagicHintForm.h"
#include "ui/TipWin.h"

#include "ui_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QShowEvent>
#include <QToolButton>

#include <exception>

namespace kivo {

QPointer<TMMenu> MMenu;

namespace {

const QString kOffice = QStringLiteral("O");
// The product's blog, shown under the office's website.
constexpr const char *kBlogAddress = "www.vendara.co.nz/blog/";
const QString kSalespersonPrefix = QStringLiteral("Salesperson - ");

}  // namespace

TMMenu::TMMenu(QWidget *parent)
    : TStdMainForm(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TMMenu),
      m_login([](TPermission &perm) { return kivo::CheckStartupLogin(perm); }),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_today([] { return QDate::currentDate(); }),
      // Queued, so the request also holds when the message loop has not started yet.
      m_terminate([] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }),
      // No shell between: the program's name and folder are never read as a command line.
      m_startProgram(
          [](const QString &program, const QString &folder) { return QProcess::startDetached(program, {}, folder); }) {
  ui->setupUi(this);
  MMenu = this;
  // Auto-sized: the window takes the size its controls need.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  SetUpLaunchers();
  FormCreate();
  // A salesperson posted in contact entry is offered once the user comes back to this window.
  connect(&db::ChangeNotifier::instance(), &db::ChangeNotifier::tableChanged, this,
          [this](const QString &alias, const QString &table) {
            if (alias == QLatin1String("KIVO") && table == QLatin1String("CONTACT"))
              m_salespeopleChanged = true;
          });
}

TMMenu::~TMMenu() {
  TStdMainForm::FormDestroy();
  FreeUserPermission();
  // The report preview's leftovers; the name filter matches without regard to case.
  QDir temp(QDir::tempPath());
  for (const QString &name : temp.entryList({QStringLiteral("qrp*.tmp")}, QDir::Files))
    temp.remove(name);
}

TPermission &TMMenu::Permission() {
  if (TPermission *p = UserPermission())
    return *p;
  return CreateUserPermission();
}

QString TMMenu::SystemText(const QString &field) const {
  Create_dmKivoGlobal();
  db::Table &sys = dmKivoGlobal()->tSystemFile;
  if (!sys.isActive())
    sys.open();
  return sys.field(field).asString();
}

// ---- Launchers

void TMMenu::SetUpLaunchers() {
  // Each launcher calls its subsystem's table, which opens the screen or says it is not part of
  // this version.
  struct Launcher {
    QAbstractButton *button;
    QAction *action;
    const char *hint;
    std::function<void()> run;
  };
  const Launcher launchers[] = {
      {ui->bbToDo, ui->aToDoList, "The To Do List|Outstanding activity",
       [this] {
         Q_EMIT ToDoListRequested();
         contactScreens().ShowToDoList();
       }},
      {ui->bbGallery, ui->aGallery,
       "Gallery|Here is where you do stuff for more than one listing (print listing books or properties for a buyer "
       "etc...)",
       [] {
         // The Gallery opens listings in Listing Enquiry, so its data module comes first.
         listingScreens().CreateListingEnquiry();
         listingScreens().ShowGallery(0);
       }},
      {ui->bbContacts, ui->aContactEntry,
       "Contact Entry|This is where you deal with one contact at a time.  You enter your new contacts here.",
       [] { contactScreens().ShowContactEntry(0); }},
      {ui->SysMaint, ui->aSysMaint, "System Maintenance|This has all your system settings",
       [] { exchangeServices().ShowSystemMaintenance(); }},
      {ui->ReadInData, ui->aReadInData,
       "Read In Data|Transfer in Data from other sources (REINZ Sales Stats for example)", [this] { ReadInData(); }},
      {ui->bbTLC, nullptr, "The Learning Centre|Here is where you learn things about Vendara",
       [this] { LearningCentre(); }},
      {ui->bbSynchroServer, nullptr,
       "Synchro Server|This is how you transfer listings to your computer from the office",
       [] { exchangeServices().ShowSyncroServerReadIn(); }},
      {ui->bbGetDataFromKPX, nullptr, "", [] { exchangeServices().ShowKPXHelper(); }},
      {ui->bbInvoices, nullptr, "", [] { contactScreens().ShowInvoicesCheckOff(); }},
      {ui->tbRollingPictures, ui->aRollingPictures, "",
       [] {
         const QString folder = RollingPictureDir(kivoIni().GetMediaDir());
         if (folder.isEmpty())
           showMessage(QStringLiteral("rolling picture directory is blank"));
         else if (!QFileInfo(folder).isDir())
           showMessage(QStringLiteral("No RollingPicture directory currently exists (%1).\nReport pages are added to "
                                      "it from the report preview.")
                           .arg(QDir::toNativeSeparators(folder)));
         else
           listingScreens().PictureShowFromDirectory(folder, QStringLiteral("MainMenu"));
       }},
      {ui->sbPowerPointShow, ui->aPowerPointShow, "", [this] { PowerPointShow(); }},
      {ui->sbGraphs, ui->aShowReports, "Print Reports|Some performance reports and some footer reports",
       [this] { ShowReports(); }},
      {ui->sbINISettings, ui->aINISettings, "INI Settings|The settings of this workstation",
       [this] { ShowIniSettings(this); }},
  };
  for (const Launcher &l : launchers) {
    const QString hint = QString::fromLatin1(l.hint);
    if (!hint.isEmpty())
      l.button->setToolTip(hint);
    auto run = [run = l.run] { reportingDataErrors(run); };
    if (l.action) {
      l.action->setToolTip(hint);
      // The actions keep their own enabled state (the set-up withdraws some from a
      // salesperson's login); a button follows its action's.
      connect(l.action, &QAction::triggered, this, run);
      if (auto *tool = qobject_cast<QToolButton *>(l.button)) {
        tool->setDefaultAction(l.action);
      } else {
        connect(l.button, &QAbstractButton::clicked, l.action, &QAction::trigger);
        connect(l.action, &QAction::changed, l.button, [b = l.button, a = l.action] { b->setEnabled(a->isEnabled()); });
      }
    } else {
      connect(l.button, &QAbstractButton::clicked, this, run);
    }
  }
  ui->tbRollingPictures->setToolTip(QString());

  // The rolling-picture drop-down.
  auto *rolling = new QMenu(ui->tbRollingPictures);
  rolling->setObjectName(QStringLiteral("pmRollingPictures"));
  auto addEntry = [this, rolling](const char *name, const QString &text, void (TMMenu::*slot)()) {
    QAction *a = rolling->addAction(text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, [this, slot] { reportingDataErrors([this, slot] { (this->*slot)(); }); });
    return a;
  };
  addEntry("miClearRollingPictures", QStringLiteral("Clear Existing Selection"), &TMMenu::ClearRollingPictures);
  addEntry("miShowRollingPictureDir", QStringLiteral("Show Rolling Picture Dir"), &TMMenu::ShowRollingPictureDir);
  addEntry("miRollingPicturesOnDirectory", QStringLiteral("Rolling Pictures on Selected Directory"),
           &TMMenu::RollingPicturesOnSelectedDirectory);
  QAction *rename = addEntry("miRenameRollingPictureDir", QStringLiteral("Rename Rolling Picture Directory"),
                             &TMMenu::RenameRollingPictureDir);
  connect(rolling, &QMenu::aboutToShow, this, [rename] {
    const QString folder = RollingPictureDir(kivoIni().GetMediaDir());
    rename->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
  });
  ui->tbRollingPictures->setMenu(rolling);
  ui->tbRollingPictures->setPopupMode(QToolButton::MenuButtonPopup);

  // Listing Enquiry, reset, with the vendor tabs and no listing; the listing subsystem's table
  // answers (or says it is not part of this version).
  const QString listingsHint = QStringLiteral(
      "Listing Enquiry|Allows you to edit listings / print reports for single listings / overprint sales contracts "
      "etc...");
  ui->aListings->setToolTip(listingsHint);
  ui->bbListings->setToolTip(listingsHint);
  connect(ui->bbListings, &QPushButton::clicked, ui->aListings, &QAction::trigger);
  connect(ui->aListings, &QAction::triggered, this,
          [] { reportingDataErrors([] { listingScreens().ShowListingEnquiry(true, true, 0); }); });

  // The Contact Database, through the contact subsystem's table.
  const QString contactDatabaseHint =
      QStringLiteral("Update Contacts|Here you deal with multiple contacts at a time (mass email/mail merge)");
  ui->aUpdateContacts->setToolTip(contactDatabaseHint);
  ui->bbUpdateContacts->setToolTip(contactDatabaseHint);
  connect(ui->bbUpdateContacts, &QPushButton::clicked, ui->aUpdateContacts, &QAction::trigger);
  connect(ui->aUpdateContacts, &QAction::triggered, this,
          [] { reportingDataErrors([] { contactScreens().ShowContactDatabase(); }); });

  ui->ChgSper->setDefaultAction(ui->aChangeSper);
  connect(ui->aChangeSper, &QAction::triggered, this, [this] { reportingDataErrors([this] { ChangeSalesperson(); }); });

  ui->sbTipOfTheDay->setDefaultAction(ui->aTipOfTheDay);
  connect(ui->aTipOfTheDay, &QAction::triggered, this, [] { reportingDataErrors([] { ShowTipWindow(); }); });

  ui->aBalloonHints->setToolTip(
      QStringLiteral("Turn Balloon Hints on or off|Use this to turn on and off the Balloon Hints, turn them off if you "
                     "are finding them anoying."));
  ui->cbHints->setToolTip(ui->aBalloonHints->toolTip());
  ui->cbHints->setChecked(kivoIni().GetShowHelpBalloons());
  connect(ui->cbHints, &QCheckBox::clicked, ui->aBalloonHints, &QAction::trigger);
  connect(ui->aBalloonHints, &QAction::triggered, this, [this] {
    kivoIni().SetShowHelpBalloons(!kivoIni().GetShowHelpBalloons());
    SyncBalloonHints();
  });

  connect(ui->bbClose, &QPushButton::clicked, this, &QWidget::close);
  connect(ui->Spers, &QComboBox::activated, this,
          [this] { reportingDataErrors([this] { SetCurrentSalesperson(-1); }); });
  const auto openLink = [this](const QString &link) {
    const QUrl url(WebsiteAddress(link));
    if (url.isValid())
      m_openUrl(url);
  };
  connect(ui->lOurWebsite, &QLabel::linkActivated, this, openLink);
  // The product's blog, its address as the caption.
  ui->lOurBlog->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(kBlogAddress)));
  connect(ui->lOurBlog, &QLabel::linkActivated, this, openLink);
}

void TMMenu::SetUpWebsiteLabel() {
  const QString address =
      WebsiteAddress(kivoIni().ReadCataloguedString(QStringLiteral("SETUP"), QStringLiteral("MainMenuURL")));
  const QString shown = address.toHtmlEscaped();
  ui->lOurWebsite->setText(address.isEmpty() ? QString() : QStringLiteral("<a href=\"%1\">%1</a>").arg(shown));
}

// ---- Create

void TMMenu::FormCreate() {
  TStdMainForm::FormCreate();
  // No help file: the desktop has no viewer for the old compiled help.

  const QVariant company = db::OpenQueryField(QStringLiteral("SELECT CompanyName FROM system"), QStringLiteral("KIVO"));
  Permission().Invoicing = company.toString() == QLatin1String("Corvel Systems");
  // The report module was created before this flag was known: its contact invoices open now.
  if (TReportDS *reports = ReportDS(); reports && Permission().Invoicing && !reports->qContactInvoice.isActive())
    reports->qContactInvoice.open();

  // Dates and times as the office writes them, whatever the desktop's locale. The dataset layer
  // binds every date as a value, so SQL never holds a date literal whose order would matter.
  UseMainMenuFormats();

  const QString kivoFolder = db::GetBDEAliasPath(QStringLiteral("KIVO"));
  const QString tmpFolder = db::GetBDEAliasPath(QStringLiteral("TMP"));
  if (!tmpFolder.isEmpty()) {
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), tmpFolder);
    if (!kivoFolder.isEmpty())
      kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), kivoFolder);
  }
  // There is no private folder to set: it held the Paradox engine's lock and scratch files, and
  // the database engines used here keep their own.

  RefreshSelectionTable();
  ui->bbInvoices->setVisible(Permission().Invoicing);
}

void TMMenu::RefreshSelectionTable() {
  // The report selection starts every run as its template left it. Only this workstation's
  // program uses its TMP database (a second copy is stopped at start-up), so nothing else holds
  // the table now. A failure leaves the last run's rows, which the next hand-over clears anyway.
  // A selection already empty is not emptied again: the delete would be a write (and, on a log
  // the last close folded back, a sync to disk) at every start for nothing.
  try {
    if (!db::OpenQueryField(QStringLiteral("SELECT 1 FROM tmp LIMIT 1"), QStringLiteral("TMP")).isNull())
      db::ExecQuery(QStringLiteral("DELETE FROM tmp"), QStringLiteral("TMP"));
    db::Table source(QStringLiteral("tmp1"));
    db::Table target(QStringLiteral("tmp"));
    source.open();  // on its first row: a first() read the window again
    target.open();
    for (; !source.eof(); source.next()) {
      target.append();
      for (const db::FieldDef &f : source.fieldDefs())
        if (!f.calculated)
          target.field(f.name).setValue(source.field(f.name).value());
      target.post();
    }
  } catch (const db::DbError &) {
  } catch (const db::Abort &) {
  }
}

// ---- First show

void TMMenu::showEvent(QShowEvent *event) {
  TStdMainForm::showEvent(event);
  // Later shows (after minimising) repeat nothing: the form is never hidden.
  if (m_shownOnce || event->spontaneous())
    return;
  m_shownOnce = true;
  reportingDataErrors([this] { FormShowFirst(); });
}

bool TMMenu::CheckStartupLogin() {
  m_loginCode.clear();
  const StartupLoginResult result = m_login(Permission());
  m_loginCode = result.loginCode;
  return result.ok;
}

void TMMenu::FormShowFirst() {
  if (!CheckStartupLogin()) {
    m_loginFailed = true;
    messageDlg(QStringLiteral("Password incorrect"), MsgType::Error, Ok);
    // Nothing more of the start runs: no set-up may leave office rights behind a refused login.
    m_terminate();
    return;
  }
  // The old engine's process date format has no counterpart: dates travel as bound values.

  const QString sper = SystemText(QStringLiteral("Sper"));
  if (sper == QLatin1String("*") && !m_loginCode.isEmpty()) {
    if (m_loginCode == kOffice)
      doOfficeStuff();
    else
      doOfficeSperLoginStuff(m_loginCode);
  } else if (sper != QLatin1String("*")) {
    doSperStuff();
    SetCurrentSalesperson(-1);
    SetCurrentSalesperson(-1);
  } else {
    doOfficeStuff();
  }

  SetUpWebsiteLabel();
  CheckBackupReminder();
  CheckToDoOnStart();

  ui->bbGetDataFromKPX->setVisible(SystemText(QStringLiteral("Franchise")).toLower() == QLatin1String("thornell"));
  ui->bbSynchroServer->setVisible(
      !kivoIni().readString(QStringLiteral("SyncroServer"), QStringLiteral("Host")).isEmpty());

  {
    Create_dmKivoGlobal();
    TfSelectVendaraCategory category(dmKivoGlobal()->tSystemFile, this);
    category.Execute();
  }

  if (m_toDoOnStart) {
    m_toDoOnStart = false;
    ui->aToDoList->trigger();
  }
}

void TMMenu::CheckToDoOnStart() {
  try {
    const int option = kivoIni().readInteger(QStringLiteral("Options"), QStringLiteral("ToDoOnStart"), 0);
    if (option == 1) {
      m_toDoOnStart = true;
    } else if (option == 2) {
      // Index seeks on the completed flag, so a start stays quick on a large activity table.
      const QDate oldest = OldestUncompletedActivityDate();
      m_toDoOnStart = oldest.isValid() && m_today() >= oldest;
    }
  } catch (const std::exception &) {
    showMessage(QStringLiteral("There was a non fatal error in the ToDoOnStart Option in the ini file"));
  }
}

QDate TMMenu::OldestUncompletedActivityDate() { return T__dmToDo::OldestUncompletedActivityDate(); }

void TMMenu::CheckBackupReminder() {
  const QString text = kivoIni().readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"));
  if (text.isEmpty())
    return;
  const QDate lastBackup = StrToDate(text, m_today());
  if (!lastBackup.isValid())
    return;  // not a date: no reminder, no message
  const qint64 days = lastBackup.daysTo(m_today());
  if (days <= 7)
    return;
  messageDlg(QString::asprintf("You Have not done a backup for %9.0f days", double(days)) + QLatin1Char('\n') +
                 QStringLiteral("Corvel Systems recomend that you do a backup at least once a week, if not everyday"),
             MsgType::Warning, Ok | Help);
}

// ---- Installation set-up

int TMMenu::FillSalespersonChoice() {
  Create_ReportDS();
  db::Table &spers = ReportDS()->SperCurr;
  // Opened here it stands on its first row: a first() after the open read that window again.
  if (!spers.isActive())
    spers.open();
  else
    spers.first();
  m_salespeopleChanged = false;
  ui->Spers->clear();
  int officeItem = -1;
  for (; !spers.eof(); spers.next()) {
    const QString code = spers.field(QStringLiteral("LinkCode")).asString();
    ui->Spers->addItem(code + QLatin1Char(' ') + spers.field(QStringLiteral("FullName")).asString());
    if (code == kOffice)
      officeItem = ui->Spers->count() - 1;
  }
  // The office is always a choice, also in data that has no salesperson row "O".
  const QString officeText = QStringLiteral("O Office");
  const int exact = ui->Spers->findText(officeText);
  if (exact >= 0)
    return exact;
  if (officeItem >= 0)
    return officeItem;
  ui->Spers->insertItem(0, officeText);
  return 0;
}

void TMMenu::RefreshSalespersonChoice() {
  // A salesperson added or renamed since the list was filled is offered; the acting one stays
  // chosen and the report's current salesperson stays on them.
  if (ui->Spers->isHidden())
    return;
  const QString acting = Permission().SperCode;
  Create_ReportDS();
  if (ReportDS()->SperCurr.isActive())
    ReportDS()->SperCurr.refresh();
  const int office = FillSalespersonChoice();
  int chosen = office;
  for (int i = 0; i < ui->Spers->count(); ++i)
    if (ui->Spers->itemText(i).section(QLatin1Char(' '), 0, 0) == acting) {
      chosen = i;
      break;
    }
  ui->Spers->setCurrentIndex(chosen);
  RefreshReportSalesperson();
}

bool TMMenu::CloseOtherWindows() {
  // Gathered first: a window closing may free or hide others on the way.
  QList<QPointer<QWidget>> others;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
        w->windowType() != Qt::Desktop)
      others << w;
  for (const QPointer<QWidget> &w : std::as_const(others)) {
    if (!w || !w->isVisible())
      continue;
    w->close();
    // Still shown: it refused, or its question was answered Cancel.
    if (w && w->isVisible())
      return false;
  }
  return true;
}

void TMMenu::closeEvent(QCloseEvent *event) {
  if (!CloseOtherWindows()) {
    event->ignore();
    return;
  }
  TStdMainForm::closeEvent(event);
  if (event->isAccepted())
    m_terminate();
}

void TMMenu::SyncBalloonHints() {
  const bool on = kivoIni().GetShowHelpBalloons();
  ui->cbHints->setChecked(on);
  if (fMagicHintForm)
    fMagicHintForm->SetBalloonsOn(on);
}

void TMMenu::changeEvent(QEvent *event) {
  TStdMainForm::changeEvent(event);
  // The setting may have been changed in the settings editor meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    SyncBalloonHints();
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_salespeopleChanged)
    reportingDataErrors([this] { RefreshSalespersonChoice(); });
}

void TMMenu::doOfficeStuff() {
  ui->Spers->setCurrentIndex(FillSalespersonChoice());
  db::Table &spers = ReportDS()->SperCurr;
  ui->Spers->setVisible(true);
  ui->SpersLbl->setVisible(true);
  ui->ChgSper->setVisible(false);
  SetCurrentSalesperson(-1);
  // The report's refresh has just looked for the acting salesperson in this same table; when that
  // is the office, looking again finds the same row. Not cheap on a server: the walk above left
  // the table at its end, and a search from there re-reads windows around the last salesperson.
  if (Permission().SperCode != kOffice)
    spers.locate(QStringLiteral("LinkCode"), kOffice);
}

void TMMenu::doOfficeSperLoginStuff(const QString &code) {
  ui->ChgSper->setVisible(false);
  ui->aSysMaint->setEnabled(false);
  ui->aReadInData->setEnabled(false);
  TPermission &p = Permission();
  p.SperCode = code;
  ui->lOfficeSper->setText(kSalespersonPrefix + code);
  ui->lOfficeSper->setVisible(true);
  ShowSalespersonPhoto(code);
  SetCurrentSalesperson(-1);
  SetCurrentSalesperson(-1);
  p.Rights = 0;
  db::Table &extra = ReportDS()->SperCurrExtra;
  if (!extra.isActive())
    extra.open();
  if (extra.locate(QStringLiteral("LinkCode"), code)) {
    if (extra.field(QStringLiteral("PermissionModifyListing")).asBoolean())
      p.Rights |= TPermission::ModifyListings;
    if (extra.field(QStringLiteral("PermissionModifyContact")).asBoolean())
      p.Rights |= TPermission::ModifyContacts;
  }
}

void TMMenu::doSperStuff() {
  const QString sper = SystemText(QStringLiteral("Sper"));
  const QString code = sper.section(QLatin1Char(';'), 0, 0);
  ui->aChangeSper->setText(kSalespersonPrefix + code);
  Permission().SperCode = code;
  ShowSalespersonPhoto(code);
  UpdateSalespersonCaption();
}

// ---- The acting salesperson

void TMMenu::SetCurrentSalesperson(int mode) {
  TPermission &p = Permission();
  if (mode == 1)
    p.SperCode = kOffice;
  else if (mode != 0)
    p.SperCode = OfficeInstallation() ? ChangeSPOffice() : ChangeSPVendra();
  p.ActingAsOffice = p.SperCode == kOffice;
  ShowSalespersonPhoto(p.SperCode);
  RefreshReportSalesperson();
  UpdateSalespersonCaption();
}

void TMMenu::ChangeSalesperson() {
  Create_ReportDS();
  TReportDS &reports = *ReportDS();
  SecondAgentSource second{&reports.Spers2, [&reports] { return reports.Spers2Linked(); },
                           [&reports](bool link) {
                             if (link)
                               reports.LinkSpers2(&reports.Listings);
                             else
                               reports.UnlinkSpers2();
                           }};
  {
    TfChangeSperLogin dialog(SystemText(QStringLiteral("Sper")), Permission(), second, this);
    dialog.exec();
  }
  SetCurrentSalesperson(Permission().ActingAsOffice ? 1 : 0);
  UpdateSalespersonCaption();
}

QString TMMenu::ChangeSPOffice() const {
  if (ui->Spers->isHidden())
    return UserPermission() ? UserPermission()->SperCode : QString();
  const QString text = ui->Spers->currentText();
  const int blank = text.indexOf(QLatin1Char(' '));
  return blank < 0 ? QString() : text.left(blank + 1).trimmed();
}

QString TMMenu::ChangeSPVendra() const {
  const QString sper = SystemText(QStringLiteral("Sper"));
  const QString current = UserPermission() ? UserPermission()->SperCode : QString();
  if (current == sper)
    return kOffice;
  const QString first = sper.section(QLatin1Char(';'), 0, 0);
  if (first == current)
    return sper.section(QLatin1Char(';'), 1);
  if (current != kOffice)
    return kOffice;
  return first;
}

void TMMenu::ShowSalespersonPhoto(const QString &code) {
  // With no PicturesDir set the settings' default ("c:\pics1\", under the data root here) holds
  // the photos, as it does for a fresh installation.
  QString root = PicturesRoot();
  if (root.isEmpty())
    root = IniDefault(QStringLiteral("Setup"), QStringLiteral("PicturesDir"));
  QString file = CheckForPicIn(code, root, 1, npNone);
  if (file.isEmpty() && !root.isEmpty())
    file = FindEntryNoCase(root, QStringLiteral("nopicsp.bmp"), false);
  QImage picture;
  try {
    // No name, no file to open.
    if (!file.isEmpty())
      picture = LoadPicture(file);
  } catch (const std::exception &) {
  }
  if (picture.isNull()) {
    ui->SperPhoto->clear();
    showMessage(QStringLiteral("Could not load SalesPerson Photo"));
    return;
  }
  ui->SperPhoto->setPixmap(
      QPixmap::fromImage(picture).scaled(ui->SperPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  ui->SperPhoto->setProperty("pictureFile", file);
}

void TMMenu::UpdateSalespersonCaption() {
  const TPermission &p = Permission();
  ui->aChangeSper->setText(p.ActingAsOffice ? QStringLiteral("Show all Contacts and Vendors")
                                            : kSalespersonPrefix + p.SperCode);
}

void TMMenu::RefreshReportSalesperson() {
  Create_ReportDS();
  ReportDS()->DoRefresh(ReportDS()->SperCurr);
}

void TMMenu::RaiseRequest() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

// ---- Read in Data

void TMMenu::ReadInData() {
  const ReadInSource source =
      ReadInDataSource(kivoIni().ReadCataloguedString(QStringLiteral("Transfers"), QStringLiteral("ReadInDataSource")));
  ExchangeServices &exchange = exchangeServices();
  for (const ReadInCall &call : PlanReadIn(source.folder, source.usable)) {
    // A read-in that needs the transfer folder is skipped when it cannot be made (the message
    // says why); the find still counts, so the hub does not open.
    if (NeedsTransferAlias(call.kind) && !CreateTransferAlias(DataRootFolder()))
      continue;
    const QString file = call.files.value(0);
    switch (call.kind) {
    case ReadInKind::PhotoTransfer: exchange.ReadInPhotoTransfer(file); break;
    case ReadInKind::ProductTransfer: exchange.ShowVDReadIn(); break;
    case ReadInKind::AuditTransfer: exchange.ShowAuditTransfer(file); break;
    case ReadInKind::BrandedReports: exchange.ShowBrandedReportsInstaller(file, false); break;
    case ReadInKind::PublishingProfiles:
    case ReadInKind::Pictures: {
      const bool profiles = call.kind == ReadInKind::PublishingProfiles;
      QStringList names;
      for (const QString &f : call.files)
        names << QFileInfo(f).fileName();
      const QString question = profiles ? QStringLiteral("The Following Internet Publishing Option files were found")
                                        : QStringLiteral("The Pictures were found");
      const QString ask = profiles ? QStringLiteral("Install them?") : QStringLiteral("Install them to pics1?");
      if (!confirm(question + QLatin1Char('\n') + names.join(QLatin1Char('\n')) + QLatin1Char('\n') + ask))
        break;
      try {
        const QString target = profiles ? db::GetBDEAliasPath(QStringLiteral("KIVO")) : kivoIni().GetPicturesDir();
        if (!CopyTheseFiles(call.files, target))
          showMessage(QStringLiteral("Copy Process may have failed!!!"));
      } catch (const std::exception &) {
        showMessage(QStringLiteral("Copy Process may have failed!!!"));
      }
      break;
    }
    case ReadInKind::BrackleyListings:
    case ReadInKind::BrackleySales: exchange.ShowBrackleyTransfer(file); break;
    case ReadInKind::RealBase: exchange.ShowRealBaseTransfer(file); break;
    case ReadInKind::Vision: exchange.ShowVisionTransferUtility(file); break;
    case ReadInKind::Hub: exchange.AutoReadIn(); break;
    }
  }
  // The working folder is never changed here (file dialogs are given their folders), so there is
  // nothing to put back.
}

// ---- Rolling pictures

void TMMenu::ClearRollingPictures() {
  const QString folder = RollingPictureDir(kivoIni().GetMediaDir());
  if (folder.isEmpty()) {
    showMessage(QStringLiteral("Vendara is very unsure of what directory to delete, so it's not going to"));
    return;
  }
  if (!QFileInfo(folder).isDir())
    return;
  if (confirm(QStringLiteral("Clear Rolling Pics")))
    ClearFolderFiles(folder);
}

void TMMenu::ShowRollingPictureDir() {
  const QString folder = RollingPictureDir(kivoIni().GetMediaDir());
  if (folder.isEmpty()) {
    showMessage(QStringLiteral("rolling picture directory is blank"));
    return;
  }
  if (!QFileInfo(folder).isDir()) {
    if (!confirm(QStringLiteral("No RollingPicture directory currently exists, create one?")))
      return;
    if (!QDir().mkpath(folder)) {
      showMessage(QStringLiteral("Could not create %1").arg(QDir::toNativeSeparators(folder)));
      return;
    }
  }
  if (!m_openUrl(QUrl::fromLocalFile(folder)))
    showMessage(QStringLiteral("Could not open %1: no program on this desktop opens folders.")
                    .arg(QDir::toNativeSeparators(folder)));
}

void TMMenu::RollingPicturesOnSelectedDirectory() {
  QString folder = kivoIni().GetMediaDir();
  if (selectFolder(QStringLiteral("Rolling Pictures on Selected Directory"), folder) && !folder.isEmpty())
    listingScreens().PictureShowFromDirectory(folder, QStringLiteral("MainMenu"));
}

void TMMenu::RenameRollingPictureDir() {
  QString answer;
  if (!inputQuery(QStringLiteral("Rename Rolling Picture Directory"), QStringLiteral("Enter your new name"), answer))
    return;
  const QString media = kivoIni().GetMediaDir();
  QString error;
  const QString target = RollingPictureRenameTarget(media, answer, &error);
  if (target.isEmpty()) {
    showMessage(error);
    return;
  }
  if (!QDir().rename(RollingPictureDir(media), target))
    showMessage(QStringLiteral("could not rename (unknown reason)"));
}

// ---- Presentations, reports and the Learning Centre

void TMMenu::PowerPointShow() {
  const PresentationPlan plan =
      PlanPresentations(kivoIni().ReadCataloguedFolder(QStringLiteral("setup"), QStringLiteral("PresentationDir")));
  switch (plan.outcome) {
  case PresentationPlan::NoFolder:
    showMessage(QStringLiteral("The Presentation Program has not been installed - Contact Corvel Systems"));
    return;
  case PresentationPlan::NoProgram:
    showMessage(QStringLiteral("Could not find Presentation Program\nPlease Contact Corvel Systems"));
    return;
  case PresentationPlan::Start: break;
  }
  if (!m_startProgram(plan.program, plan.folder)) {
    showMessage(QStringLiteral("Could not start %1").arg(QDir::toNativeSeparators(plan.program)));
    return;
  }
  // The presentations show the main menu as it looks now.
  grab().toImage().save(plan.folder + QStringLiteral("menu1.bmp"), "BMP");
}

void TMMenu::ShowReports() {
  Create_ReportDS();
  TReportDS &reports = *ReportDS();
  reports.ClearReportTmp(reports);
  listingScreens().AddEnquiryListingToReport(reports);
  documentServices().ShowSelectReports(ReportCategories(Permission().SperCode));
}

void TMMenu::LearningCentre() {
  const QString folder = DataRootFolder() + QStringLiteral("TLC/");
  if (!QDir().mkpath(folder)) {
    showMessage(QStringLiteral("Could not create %1").arg(QDir::toNativeSeparators(folder)));
    return;
  }
  T__dmTraining training(folder + QStringLiteral("Vendara.xml"), kivoIni().GetTrainingWebFolder());
  training.SetEditing(DebuggerAttached() || Permission().ShowSQL);
  RunLearningCentre(training, this);
}

}  // namespace kivo

#include "moc_Main.cpp"

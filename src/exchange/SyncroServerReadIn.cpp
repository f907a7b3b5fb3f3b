/*
 * Runs the dialog that downloads data from a synchronisation server and reads it into the
 * database. One settings record, m_run, passes between the widgets and the engine m_readIn:
 * fromEngine fills widgets from it and toEngine fills it from the widgets, so a field changed in
 * the record alone is overwritten at the next toEngine. A transfer downloads, refreshes the
 * read-in choices, then reads in, with the long parts run as jobs behind a status or progress
 * window. updateButtons follows the connection and the data held. The function at the end owns the
 * server object for the screen's life.
 */
#include "exchange/SyncroServerReadIn.h"

#include "exchange/ReadIn.h"
#include "exchange/SynchroAt.h"
#include "exchange/SyncroServerDebugger.h"
#include "exchange/SyncroServerGetLetters.h"
#include "exchange/SyncroServerGetReports.h"
#include "exchange/SyncroServerOptions.h"
#include "exchange/SyncroServerProgress.h"
#include "exchange/SyncroServerReview.h"
#include "exchange/SyncroServerStatus.h"
#include "exchange/SyncroServerSummary.h"
#include "exchange/SyncroServerTaskTemplateHeader.h"
#include "sync/SynchroIniFile.h"
#include "transfer/ReadinDS.h"
#include "ui/JobRunner.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/DbError.h"
#include "sync/SyncError.h"
#include "sync/SyncroServerData.h"
#include "ui/TaskError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace {

QCheckBox *syncroCheck(QWidget *parent, const char *name, const char *caption) {
  auto *c = new QCheckBox(QString::fromLatin1(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QPushButton *syncroButton(QWidget *parent, const char *name, const char *caption) {
  auto *b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // whichever has the focus. With this off, Enter goes to the one button made the default,
  // bbTransfer.
  b->setAutoDefault(false);
  return b;
}

QLineEdit *syncroEdit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// Upper-case entry, as the reference filter and the password are typed.
void syncroUpperCase(QLineEdit *edit) {
  // textEdited is emitted for the user's typing and not for setText, so the setText below does not
  // call this handler again. Text set by the program is not converted here, which is why toEngine
  // converts it once more.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
    if (text != text.toUpper()) {
      // setText moves the cursor to the end, so a letter typed in the middle of the text would
      // send the next one to the wrong place without this.
      const int at = edit->cursorPosition();
      edit->setText(text.toUpper());
      edit->setCursorPosition(at);
    }
  });
}

}  // namespace

// Keeps the order build, list, settings: filling the list already calls updateButtons, which
// touches nearly every widget, and the settings are loaded for the server the list has chosen. The
// explicit load is needed because choosing an entry from code does not emit the combo box's
// activated signal.
TfSyncroServerReadIn::TfSyncroServerReadIn(sync::T__dmSyncroServer &server, T__dmRead &read, QWidget *parent,
                                           SyncReadIn::Clock clock)
    : QDialog(parent), m_readIn(server, read, std::move(clock)) {
  // The status window stays on top: it would hide a question.
  m_readIn.SetBeforeQuestion([] { CloseSyncroServerStatus(); });
  setObjectName(QStringLiteral("fSyncroServerReadIn"));
  setWindowTitle(QStringLiteral("Transfer Data from Synchro Server"));
  build();
  FillServerList();
  LoadServerSettings();
  updateButtons();
}

// Both windows are reached through globals rather than owned by a member, so they are closed here
// in case one is still open when the screen goes.
TfSyncroServerReadIn::~TfSyncroServerReadIn() {
  CloseSyncroServerStatus();
  SyncroServerProgressStop();
}

// Creates the widgets, then connects the signals of the main controls at the end, when everything
// that updateButtons touches exists. The settings, read-in choices and advanced panel start
// hidden; their buttons, or the first refreshReadChoices, show them.
void TfSyncroServerReadIn::build() {
  auto *layout = new QVBoxLayout(this);

  auto *servers = new QHBoxLayout;
  servers->addWidget(new QLabel(QStringLiteral("Server"), this));
  cbServerList = new QComboBox(this);
  cbServerList->setObjectName(QStringLiteral("cbServerList"));
  cbServerList->setMinimumWidth(200);
  servers->addWidget(cbServerList, 1);
  bbModifyServer = syncroButton(this, "bbModifyServer", "Modify Server");
  bbAddServer = syncroButton(this, "bbAddServer", "Add Server");
  bbDeleteServer = syncroButton(this, "bbDeleteServer", "Delete Server");
  servers->addWidget(bbModifyServer);
  servers->addWidget(bbAddServer);
  servers->addWidget(bbDeleteServer);
  layout->addLayout(servers);

  gbSettings = new QGroupBox(QStringLiteral("Settings"), this);
  gbSettings->setObjectName(QStringLiteral("gbSettings"));
  auto *form = new QFormLayout(gbSettings);
  eAddress = syncroEdit(gbSettings, "eAddress");
  eDaysBack = syncroEdit(gbSettings, "eDaysBack");
  eReferenceFilter = syncroEdit(gbSettings, "eReferenceFilter");
  syncroUpperCase(eReferenceFilter);
  eCategory = syncroEdit(gbSettings, "eCategory");
  ePassword = syncroEdit(gbSettings, "ePassword");
  ePassword->setEchoMode(QLineEdit::Password);
  syncroUpperCase(ePassword);
  form->addRow(QStringLiteral("Server Address"), eAddress);
  form->addRow(QStringLiteral(" Days to Go Back"), eDaysBack);
  form->addRow(QStringLiteral("Reference Filter"), eReferenceFilter);
  form->addRow(QStringLiteral("Category"), eCategory);
  form->addRow(QStringLiteral("Password"), ePassword);
  gbSettings->hide();

  // The settings stand beside the choices rather than above them, so that with the settings and
  // the advanced buttons both shown every control stays on an 800-pixel screen.
  auto *choices = new QHBoxLayout;
  choices->addWidget(gbSettings, 1);
  gbGet = new QGroupBox(QStringLiteral("What Information do you want to Get?"), this);
  gbGet->setObjectName(QStringLiteral("gbGet"));
  auto *get = new QVBoxLayout(gbGet);
  cbListings = syncroCheck(gbGet, "cbListings", "Listings");
  cbAdvertising = syncroCheck(gbGet, "cbAdvertising", "Advertising");
  cbSales = syncroCheck(gbGet, "cbSales", "Sales");
  cbPhotos = syncroCheck(gbGet, "cbPhotos", "Photos");
  cbMedia = syncroCheck(gbGet, "cbMedia", "Media");
  cbActivity = syncroCheck(gbGet, "cbActivity", "Activity");
  cbMaps = syncroCheck(gbGet, "cbMaps", "Maps");
  for (QCheckBox *c : {cbListings, cbAdvertising, cbSales, cbPhotos, cbMedia, cbActivity, cbMaps})
    get->addWidget(c);
  cbMedia->setContentsMargins(16, 0, 0, 0);
  cbMaps->setContentsMargins(16, 0, 0, 0);
  choices->addWidget(gbGet);

  gbReadIn = new QGroupBox(QStringLiteral("What to you want to Read In?"), this);
  gbReadIn->setObjectName(QStringLiteral("gbReadIn"));
  auto *read = new QGridLayout(gbReadIn);
  cbReadListings = syncroCheck(gbReadIn, "cbReadListings", "Listings");
  cbReadAdverts = syncroCheck(gbReadIn, "cbReadAdverts", "Adverts");
  cbReadSales = syncroCheck(gbReadIn, "cbReadSales", "Sales");
  cbReadPhotos = syncroCheck(gbReadIn, "cbReadPhotos", "Photos / Maps");
  cbReadMedia = syncroCheck(gbReadIn, "cbReadMedia", "Media");
  cbReadActivity = syncroCheck(gbReadIn, "cbReadActivity", "Activity");
  // Each row pairs a check box with the address of a label member, so the loop can create the
  // label and store it in that member. The order is the one in which the engine's Counts are shown
  // by refreshReadChoices.
  const QList<QPair<QCheckBox *, QLabel **>> rows = {
      {cbReadListings, &lAvailableListings}, {cbReadAdverts, &lAvailableAdverts},
      {cbReadSales, &lAvailableSales},       {cbReadPhotos, &lAvailablePhotos},
      {cbReadMedia, &lAvailableMedia},       {cbReadActivity, &lAvailableActivity}};
  const char *labels[] = {"lAvailableListings", "lAvailableAdverts", "lAvailableSales",
                          "lAvailablePhotos",   "lAvailableMedia",   "lAvailableActivity"};
  for (int i = 0; i < rows.size(); ++i) {
    *rows[i].second = new QLabel(QStringLiteral("0"), gbReadIn);
    (*rows[i].second)->setObjectName(QString::fromLatin1(labels[i]));
    read->addWidget(rows[i].first, i, 0);
    read->addWidget(*rows[i].second, i, 1, Qt::AlignRight);
  }
  // The packets decide the first four; media and activity may be left out.
  for (QCheckBox *c : {cbReadListings, cbReadAdverts, cbReadSales, cbReadPhotos})
    c->setEnabled(false);
  gbReadIn->hide();
  choices->addWidget(gbReadIn);
  layout->addLayout(choices);

  cbOneListing = syncroCheck(this, "cbOneListing", "Get One Listing Only");
  cbDontUpdateMyVendors = syncroCheck(this, "cbDontUpdateMyVendors", "Don't Update My Vendors");
  layout->addWidget(cbOneListing);
  layout->addWidget(cbDontUpdateMyVendors);

  pAdvanced = new QWidget(this);
  pAdvanced->setObjectName(QStringLiteral("pAdvanced"));
  auto *advanced = new QGridLayout(pAdvanced);
  advanced->setContentsMargins(0, 0, 0, 0);
  bbLogin = syncroButton(pAdvanced, "bbLogin", "Log In");
  bbLogout = syncroButton(pAdvanced, "bbLogout", "Log Out");
  bGetData = syncroButton(pAdvanced, "bGetData", "Get Data");
  bFullRead = syncroButton(pAdvanced, "bFullRead", "Read in Data");
  bGetPhotos = syncroButton(pAdvanced, "bGetPhotos", "Get Photos");
  seGetPhotos = new QSpinBox(pAdvanced);
  seGetPhotos->setObjectName(QStringLiteral("seGetPhotos"));
  seGetPhotos->setRange(1, 9999);
  seGetPhotos->setValue(7);
  // Four buttons a row: the steps of a transfer, photos and the other downloads, code lists,
  // contacts and files.
  advanced->addWidget(bbLogin, 0, 0);
  advanced->addWidget(bbLogout, 0, 1);
  advanced->addWidget(bGetData, 0, 2);
  advanced->addWidget(bFullRead, 0, 3);
  advanced->addWidget(seGetPhotos, 1, 0);
  advanced->addWidget(bGetPhotos, 1, 1);
  const struct {
    const char *name, *caption, *typeId, *listName;
  } lists[] = {{"bListingCategories", "Listing Categories", "CATEGORY", "Listing Categories"},
               {"bListingStatus", "Listing Status", "LSTAT", "Listing Status"},
               {"bBuyerReq", "Buyer Req.", "LOOKFOR", "Buyer Requirements"},
               {"bContactTypes", "Contact Types", "CONTTYPE", "Contact Types / Databasing Labels"}};
  // Counts across two loops. The four code lists take columns 0 to 3 of row 2 and leave it at 4,
  // so the two contact buttons, placed at column++ - 4, land in columns 0 and 1 of row 3. A fifth
  // code list would shift them.
  int column = 0;
  for (const auto &l : lists) {
    QPushButton *b = syncroButton(pAdvanced, l.name, l.caption);
    // Both strings are copied into the click handler, as the loop's variables are gone by the time
    // of a click. The inner lambda may capture by reference because serverAction runs it before
    // returning.
    const QString typeId = QString::fromLatin1(l.typeId), listName = QString::fromLatin1(l.listName);
    connect(b, &QPushButton::clicked, this,
            [this, typeId, listName] { serverAction([&] { m_readIn.ReplaceCodeList(typeId, listName); }); });
    advanced->addWidget(b, 2, column++);
    // Buttons in m_serverActions are enabled by updateButtons only while the server is connected,
    // so a new button that needs the connection belongs in this list.
    m_serverActions << b;
  }
  for (const auto &c :
       {std::pair{"bGetSolicitors", "Get Solicitors"}, std::pair{"bGetSalesPeople", "Get SalesPeople"}}) {
    QPushButton *b = syncroButton(pAdvanced, c.first, c.second);
    const QString kind =
        QString::fromLatin1(c.first) == QLatin1String("bGetSolicitors") ? QStringLiteral("SOL") : QStringLiteral("SP");
    connect(b, &QPushButton::clicked, this, [this, kind] {
      // Two wrappers are nested here: the inner one shows the status window while the job runs,
      // the outer one reports an exception and updates the buttons. The job counts a result of 0
      // or more as success, but this caller does not use the answer.
      serverAction(
          [&] { runWithStatus([&](ProgressSink &progress) { return m_readIn.ReadInContacts(kind, progress) >= 0; }); });
    });
    advanced->addWidget(b, 3, column++ - 4);
    m_serverActions << b;
  }
  QPushButton *letters = syncroButton(pAdvanced, "bGetLetters", "Get Letters");
  connect(letters, &QPushButton::clicked, this,
          [this] { serverAction([&] { ShowSyncroServerGetLetters(m_readIn.Server(), this); }); });
  advanced->addWidget(letters, 3, 2);
  m_serverActions << letters;
  QPushButton *reports = syncroButton(pAdvanced, "bGetReports", "Get Reports");
  connect(reports, &QPushButton::clicked, this,
          [this] { serverAction([&] { ShowSycroServerGetReports(m_readIn.Server(), this); }); });
  advanced->addWidget(reports, 3, 3);
  m_serverActions << reports;
  QPushButton *templates = syncroButton(pAdvanced, "bGetTaskTemplates", "Get Task Templates");
  connect(templates, &QPushButton::clicked, this,
          [this] { serverAction([&] { ImportSyncroTaskTemplates(m_readIn.Server(), this); }); });
  advanced->addWidget(templates, 1, 2);
  m_serverActions << templates;
  // The debugger's calls fail with the connection's message while not connected.
  QPushButton *debug = syncroButton(pAdvanced, "bDebug", "Debug");
  // This button is left out of m_serverActions and so stays enabled without a connection. The
  // buttons are updated afterwards because the debugger works on the same server object and the
  // connection may have changed.
  connect(debug, &QPushButton::clicked, this, [this] {
    ShowSyncroServerDebugger(m_readIn.Server(), this);
    updateButtons();
  });
  advanced->addWidget(debug, 1, 3);
  pAdvanced->hide();
  layout->addWidget(pAdvanced);

  auto *buttons = new QHBoxLayout;
  bbTransfer = syncroButton(this, "bbTransfer", "Transfer Data");
  bbTransfer->setDefault(true);
  bbAutoTransfer = syncroButton(this, "bbAutoTransfer", "Auto Transfer");
  bbSynchroAt = syncroButton(this, "bbSynchroAt", "Synchro At");
  bbShowSettings = syncroButton(this, "bbShowSettings", "Show Settings");
  bbAdvanced = syncroButton(this, "bbAdvanced", "Show Advanced");
  bbReviewData = syncroButton(this, "bbReviewData", "Review Data");
  auto *close = syncroButton(this, "bbClose", "Close");
  for (QPushButton *b : {bbTransfer, bbAutoTransfer, bbSynchroAt, bbReviewData, bbShowSettings, bbAdvanced})
    buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // activated comes only from the user's choice, so code that changes the chosen server has to
  // load its settings itself, as chooseServer does.
  connect(cbServerList, &QComboBox::activated, this, [this] { LoadServerSettings(); });
  // Media and Maps depend on Photos, and updateButtons enables or disables them with it. Their
  // ticks stay as they were, so ticking Photos again brings the earlier choice back.
  connect(cbPhotos, &QCheckBox::toggled, this, [this] { updateButtons(); });
  connect(bbTransfer, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbTransferClick);
  connect(bbAutoTransfer, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbAutoTransferClick);
  connect(bbSynchroAt, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbSynchroAtClick);
  connect(bbLogin, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbLoginClick);
  connect(bbLogout, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbLogoutClick);
  connect(bGetData, &QPushButton::clicked, this, &TfSyncroServerReadIn::bGetDataClick);
  connect(bFullRead, &QPushButton::clicked, this, &TfSyncroServerReadIn::bFullReadClick);
  connect(bGetPhotos, &QPushButton::clicked, this, &TfSyncroServerReadIn::bGetPhotosClick);
  connect(bbAddServer, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbAddServerClick);
  connect(bbDeleteServer, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbDeleteServerClick);
  connect(bbModifyServer, &QPushButton::clicked, this, &TfSyncroServerReadIn::bbModifyServerClick);
  connect(bbShowSettings, &QPushButton::clicked, this, [this] {
    // isVisible is also false while the dialog itself is hidden, so this toggle is right for a
    // click but not for use before the dialog is shown.
    gbSettings->setVisible(!gbSettings->isVisible());
    bbShowSettings->setText(gbSettings->isVisible() ? QStringLiteral("Hide Settings")
                                                    : QStringLiteral("Show Settings"));
  });
  connect(bbAdvanced, &QPushButton::clicked, this, [this] {
    pAdvanced->setVisible(!pAdvanced->isVisible());
    bbAdvanced->setText(pAdvanced->isVisible() ? QStringLiteral("Hide Advanced") : QStringLiteral("Show Advanced"));
  });
  connect(bbReviewData, &QPushButton::clicked, this, [this] {
    ShowSyncroServerReview(m_readIn.Server(), this);
    refreshReadChoices();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfSyncroServerReadIn::chosenServer() const { return cbServerList->currentText(); }

// Reads the server names afresh and chooses the default one. It does not load that server's
// settings, so the edits still show the previous server until LoadServerSettings or chooseServer
// is called.
void TfSyncroServerReadIn::FillServerList() {
  const QStringList names = SyncReadIn::ServerNames();
  cbServerList->clear();
  cbServerList->addItems(names);
  // With no servers the combo box is empty and chosenServer returns an empty text, which makes
  // updateButtons disable login, transfer, get data, modify and delete.
  if (names.isEmpty()) {
    messageDlg(QStringLiteral("You have no servers specified - you need to create one"), MsgType::Information, Ok);
    updateButtons();
    return;
  }
  cbServerList->setCurrentIndex(cbServerList->findText(SyncReadIn::DefaultServerName(names)));
  updateButtons();
}

// Chooses a server from code and loads its settings. A name that is not in the list leaves the
// choice as it is, and the settings of that choice are loaded again.
void TfSyncroServerReadIn::chooseServer(const QString &name) {
  const int at = cbServerList->findText(name);
  if (at >= 0)
    cbServerList->setCurrentIndex(at);
  LoadServerSettings();
}

void TfSyncroServerReadIn::LoadServerSettings() {
  // With no server chosen, m_run and the edits keep what they held.
  if (chosenServer().isEmpty())
    return;
  // Replaces the whole record, so anything typed into the edits and not saved is lost when
  // fromEngine shows it.
  m_run = m_readIn.LoadServerSettings(chosenServer());
  fromEngine();
}

// Shows the stored settings of a server. The read-in choices, "Get One Listing Only" and "Don't
// Update My Vendors" are not set here and keep their ticks when another server is chosen.
void TfSyncroServerReadIn::fromEngine() {
  const SyncReadInSettings &r = m_run;
  eAddress->setText(r.Address);
  eReferenceFilter->setText(r.ReferenceFilter);
  eCategory->setText(r.Category);
  ePassword->setText(r.Password);
  eDaysBack->setText(r.DaysBack);
  cbListings->setChecked(r.GetListings);
  cbAdvertising->setChecked(r.GetAdvertising);
  cbActivity->setChecked(r.GetActivity);
  cbSales->setChecked(r.GetSales);
  cbPhotos->setChecked(r.GetPhotos);
  cbMedia->setChecked(r.GetMedia);
  cbMaps->setChecked(r.GetMaps);
  updateButtons();
}

// Copies the widgets into m_run and has to run before an operation that should act on what the
// screen shows. It also resets Silent, so a silent run must set that flag after this call.
void TfSyncroServerReadIn::toEngine() {
  SyncReadInSettings &r = m_run;
  r.ServerName = chosenServer();
  r.Address = eAddress->text();
  r.ReferenceFilter = eReferenceFilter->text().toUpper();
  r.Category = eCategory->text();
  r.Password = ePassword->text().toUpper();
  r.DaysBack = eDaysBack->text();
  r.GetListings = cbListings->isChecked();
  r.GetAdvertising = cbAdvertising->isChecked();
  r.GetActivity = cbActivity->isChecked();
  r.GetSales = cbSales->isChecked();
  r.GetPhotos = cbPhotos->isChecked();
  // A disabled check box can still be ticked, so Photos is tested as well: with Photos off and
  // Media ticked, GetMedia is false.
  r.GetMedia = cbPhotos->isChecked() && cbMedia->isChecked();
  r.GetMaps = cbPhotos->isChecked() && cbMaps->isChecked();
  r.OneListing = cbOneListing->isChecked();
  r.DontUpdateMyVendors = cbDontUpdateMyVendors->isChecked();
  r.ReadListingsOn = cbReadListings->isChecked();
  r.ReadAdvertsOn = cbReadAdverts->isChecked();
  r.ReadSalesOn = cbReadSales->isChecked();
  r.ReadPhotosOn = cbReadPhotos->isChecked();
  r.ReadMediaOn = cbReadMedia->isChecked();
  r.ReadActivityOn = cbReadActivity->isChecked();
  r.Silent = false;
}

// Lets the engine set the read-in flags in m_run and copies them to the check boxes. This has to
// come between a download and a read-in, because readIn starts with toEngine, which takes the
// flags back from the boxes; without it the boxes' old ticks would win.
void TfSyncroServerReadIn::refreshReadChoices() {
  m_readIn.RefreshReadChoices(m_run);
  cbReadListings->setChecked(m_run.ReadListingsOn);
  cbReadAdverts->setChecked(m_run.ReadAdvertsOn);
  cbReadSales->setChecked(m_run.ReadSalesOn);
  cbReadPhotos->setChecked(m_run.ReadPhotosOn);
  cbReadMedia->setChecked(m_run.ReadMediaOn);
  cbReadActivity->setChecked(m_run.ReadActivityOn);
  const QList<int> counts = m_readIn.Counts();
  QLabel *labels[] = {lAvailableListings, lAvailableAdverts, lAvailableSales,
                      lAvailablePhotos,   lAvailableMedia,   lAvailableActivity};
  // A count may be -1 for a part that is skipped, and a short list yields 0 for the missing
  // entries; both are shown as 0.
  for (int i = 0; i < 6; ++i)
    labels[i]->setText(QString::number(qMax(0, counts.value(i))));
  gbReadIn->show();
  updateButtons();
}

// Derives the enabled state of the buttons from the connection, the chosen server and the data
// held. Nothing here is remembered between calls, so it is called again after each operation that
// could change one of these.
void TfSyncroServerReadIn::updateButtons() {
  const bool connected = m_readIn.Server().Connected();
  const bool chosen = !chosenServer().isEmpty();
  cbMedia->setEnabled(cbPhotos->isChecked());
  cbMaps->setEnabled(cbPhotos->isChecked());
  bbLogin->setEnabled(!connected && chosen);
  bbLogout->setEnabled(connected);
  bGetPhotos->setEnabled(connected);
  for (QPushButton *b : m_serverActions)
    b->setEnabled(connected);
  bbDeleteServer->setEnabled(chosen);
  bbModifyServer->setEnabled(chosen);
  bbTransfer->setEnabled(chosen);
  bGetData->setEnabled(chosen);
  sync::T__dmSyncroServer &s = m_readIn.Server();
  // Reviewing needs the main data or photos still to be fetched. Reading in also accepts sales or
  // advert text alone, so "Read in Data" can be enabled while "Review Data" is not.
  bbReviewData->setEnabled(s.cdsMain.isActive() || s.cdsPicsNotGot.recordCount() > 0);
  bFullRead->setEnabled(s.cdsMain.isActive() || s.cdsSales.isActive() || s.cdsAdText.isActive() ||
                        s.cdsPicsNotGot.recordCount() > 0);
}

// ---- The windows of the read-in

bool TfSyncroServerReadIn::runWithStatus(const std::function<bool(ProgressSink &)> &work) {
  // Written by the job through a reference and read after runJobHere has returned. It stays false
  // if the work throws, but then the exception leaves this method and no result is returned.
  bool result = false;
  QString shown;
  JobView view;
  // A new text shows the window again after a question closed it.
  view.show = [this, &shown](const ProgressState::Snapshot &s) {
    // Snapshots can repeat the same text, so only a change gets past this test. A window closed by
    // a question therefore stays closed until the job has something new to say.
    if (s.text.isEmpty() || s.text == shown)
      return;
    shown = s.text;
    ShowSyncroServerStatus(this);
    fSyncroServerStatus->SetMessage(s.text);
  };
  // The destructor closes the window on a normal return and on an exception alike, so an error
  // message raised by the caller is not hidden behind it.
  struct StatusClosed {
    ~StatusClosed() { CloseSyncroServerStatus(); }
  } closed;
  runJobHere(view, [&](ProgressSink &progress) { result = work(progress); });
  return result;
}

// Runs work behind the gauges and, unless the run is silent, shows the summary afterwards. It
// takes the server's name and the Silent flag from m_run, so m_run must be filled before the call.
bool TfSyncroServerReadIn::runWithProgress(const std::function<bool(ProgressSink &)> &work) {
  SyncroServerProgressStart(this);
  // A guarded copy: if the window is deleted early, this becomes null and the show handler skips
  // its painting.
  const QPointer<TfSyncroServerProgress> window = fSyncroServerProgress;
  window->Setup(m_run.ServerName, m_readIn.Counts());
  // Made inside the job, because it wraps the sink that the job runner hands over. It is declared
  // out here so that the show handler can read it, and the handler does nothing until it exists.
  std::unique_ptr<TSyncroServerProgressState> state;
  JobView view;
  view.window = window;
  view.cancelButtons << window->CancelButton();
  view.show = [&window, &state](const ProgressState::Snapshot &) {
    if (window && state)
      window->Show(state->Snapshot());
  };
  // Closes the gauges first, so the summary does not open over a finished progress window. It runs
  // on both ways out, so a failed read-in also shows what was done up to that point.
  const auto end = [this] {
    SyncroServerProgressStop();
    if (!m_run.Silent)
      showSummary();
  };
  bool done = false;
  try {
    runJobHere(view, [&](ProgressSink &progress) {
      state = std::make_unique<TSyncroServerProgressState>(progress);
      done = work(*state);
    });
  } catch (...) {
    end();
    // Passed on after the clean-up, so that the caller decides how to report it; readIn treats an
    // Abort differently from other errors.
    throw;
  }
  end();
  return done;
}

void TfSyncroServerReadIn::showSummary() {
  const SyncReadIn &r = m_readIn;
  // The texts are passed by position: quick summary, listings, adverts, sales, photos, times.
  // Reordering them would put them under the wrong parts.
  ShowSyncroServerSummary(
      {r.QuickSummary(), r.ListingMessages(), r.AdvertMessages(), r.SaleMessages(), r.PhotoMessages(), r.Times()},
      this);
}

// ---- Operations

bool TfSyncroServerReadIn::readIn() {
  // Takes the ticks as they now stand, so Media or Activity unticked after the download is left
  // out of the read-in.
  toEngine();
  bool done = false;
  try {
    done = runWithProgress([this](ProgressSink &progress) { return m_readIn.ReadDataIntoDatabase(m_run, progress); });
  } catch (const db::Abort &) {
    // Caught ahead of std::exception, so an Abort ends the read-in as not done and shows no error
    // window here.
    done = false;
  } catch (const std::exception &e) {
    showTaskError(e);
  }
  // Once a read-in has finished this stays true, even if a later one on the same screen is
  // cancelled or fails.
  m_completed = m_completed || done;
  // A server's LastTransfer may have moved: the days field follows it.
  if (done)
    eDaysBack->setText(
        QString::number(SynchroIni().Setting(chosenServer()).LastTransfer().daysTo(m_readIn.Now().date()) + 5));
  updateButtons();
  return done;
}

// Downloads and, if that brought something, reads in. The screen then closes, even when nothing
// was got or the read-in was cancelled. It stays open when the single listing is not settled or
// the download ends in an Abort.
void TfSyncroServerReadIn::bbTransferClick() {
  m_readIn.ClearErrors();
  if (cbOneListing->isChecked()) {
    toEngine();
    if (!SyncReadIn::PrepareOneListing(m_run))
      return;
    // The values prepared for one listing are put back into the widgets, because the toEngine that
    // follows would otherwise overwrite them with the old texts. Sales is unticked in its box for
    // the same reason.
    eReferenceFilter->setText(m_run.ReferenceFilter);
    eDaysBack->setText(m_run.DaysBack);
    cbSales->setChecked(false);
  }
  toEngine();
  try {
    const bool got =
        runWithStatus([this](ProgressSink &progress) { return m_readIn.GetDataFromServer(m_run, progress); });
    refreshReadChoices();
    if (got)
      readIn();
  } catch (const db::Abort &) {
    updateButtons();
    return;  // the connection failure was shown
  }
  accept();
}

// Hands the engine two callbacks: one chooses a server by name and returns its settings, the other
// runs a part of the work behind the fitting window. The returned text lists the failures and is
// empty when there were none. The combo box is left on the last server chosen here.
QString TfSyncroServerReadIn::TransferAllServers() {
  toEngine();
  const QString result = m_readIn.TransferAllServers(
      [this](const QString &name) {
        chooseServer(name);
        toEngine();
        // Set after toEngine, which clears it, and in m_run itself rather than in the returned
        // copy alone, because runWithProgress looks at m_run to decide whether to show a summary
        // for each server.
        m_run.Silent = true;
        return m_run;
      },
      [this](SyncReadIn::Part part, const std::function<bool(ProgressSink &)> &work) {
        // Downloads get the single-line status window, and the other parts get the gauges.
        return part == SyncReadIn::Part::Download ? runWithStatus(work) : runWithProgress(work);
      });
  m_run.Silent = false;
  refreshReadChoices();
  return result;
}

void TfSyncroServerReadIn::bbAutoTransferClick() {
  const QString failures = TransferAllServers();
  if (failures.isEmpty())
    messageDlg(QStringLiteral("Every server was read in."), MsgType::Information, Ok);
  else
    messageDlg(failures, MsgType::Warning, Ok);
}

void TfSyncroServerReadIn::bbSynchroAtClick() {
  // The callback uses this screen's widgets and windows. The dialog is a local run modally, so the
  // screen outlives it.
  TfSynchroAt at(this, [this] { return TransferAllServers(); });
  at.exec();
}

// Connects with what the edits show, saved or not. On failure the general advice comes first and
// the actual error after it; the buttons are updated either way.
void TfSyncroServerReadIn::bbLoginClick() {
  toEngine();
  try {
    m_readIn.ConnectAndLogin(m_run);
  } catch (const std::exception &e) {
    messageDlg(QStringLiteral("Connection failed!\nMake sure that you are able to connect to the server (are you "
                              "plugged into the network / connected to the internet and that the Host name is "
                              "correct"),
               MsgType::Error, Ok);
    showTaskError(e);
  }
  updateButtons();
}

void TfSyncroServerReadIn::bbLogoutClick() {
  m_readIn.Logout();
  updateButtons();
}

// Downloads without reading in, so that the data can be reviewed first. The choices are refreshed
// after an Abort too, so the counts show what is held now.
void TfSyncroServerReadIn::bGetDataClick() {
  m_readIn.ClearErrors();
  toEngine();
  try {
    runWithStatus([this](ProgressSink &progress) { return m_readIn.GetDataFromServer(m_run, progress); });
  } catch (const db::Abort &) {
    // The connection failure was shown.
  }
  refreshReadChoices();
}

// Reads in data already downloaded. Unlike the full transfer it leaves the screen open, and readIn
// itself has reported an error by then.
void TfSyncroServerReadIn::bFullReadClick() { readIn(); }

void TfSyncroServerReadIn::bGetPhotosClick() {
  // Override cursors are stacked, so each way out has to restore exactly once. On failure that is
  // done before the error window opens, or the window would show the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    m_readIn.Server().ListNewPhotosToDownload(seGetPhotos->value(), QString());
  } catch (const std::exception &e) {
    QApplication::restoreOverrideCursor();
    showTaskError(e);
    refreshReadChoices();
    return;
  }
  QApplication::restoreOverrideCursor();
  refreshReadChoices();
}

// Common frame for the advanced buttons that talk to the server. The status window is closed
// before the error is shown, as it stays on top, and the buttons are updated in either case
// because the action may have lost the connection.
void TfSyncroServerReadIn::serverAction(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    CloseSyncroServerStatus();
    showTaskError(e);
  }
  updateButtons();
}

void TfSyncroServerReadIn::bbAddServerClick() {
  QString name;
  if (!inputQuery(QStringLiteral("Create Connection to New Server"), QStringLiteral("Enter a Name for this Server"),
                  name))
    return;
  // Trimmed before the test, so a name of blanks alone counts as empty and nothing is created.
  name = name.trimmed();
  if (name.isEmpty())
    return;
  // The name becomes a section of "Synchro.ini".
  static const QRegularExpression unfit(QStringLiteral("[\\[\\]\\x00-\\x1f\\x7f]"));
  if (name.contains(unfit)) {
    messageDlg(QStringLiteral("A server's name cannot hold brackets or control characters"), MsgType::Error, Ok);
    return;
  }
  try {
    // Storing a first setting is what creates the server's section; the text is a placeholder for
    // the user to replace through "Modify Server".
    TSynchroINISetting(name).SetHost(QStringLiteral("Enter the Server Address Here"));
  } catch (const std::exception &e) {
    showTaskError(e);
    return;
  }
  messageDlg(name + QStringLiteral(" Created"), MsgType::Information, Ok);
  FillServerList();
  // The new server is the one to modify next, not "Default".
  chooseServer(name);
}

void TfSyncroServerReadIn::bbDeleteServerClick() {
  const QString name = chosenServer();
  if (name.isEmpty() || !confirm(QStringLiteral("Delete ") + name))
    return;
  // On failure the method stops here, so the list and the edits go on showing the server that is
  // still in the file.
  if (!SynchroIni().eraseSection(name)) {
    messageDlg(QStringLiteral("Cannot write %1: %2").arg(SynchroIni().fileName(), SynchroIni().lastError()),
               MsgType::Error, Ok);
    return;
  }
  FillServerList();
  // The edits show the server now chosen, so a run or Modify acts on the one shown.
  LoadServerSettings();
}

void TfSyncroServerReadIn::bbModifyServerClick() {
  const QString name = chosenServer();
  if (name.isEmpty())
    return;
  TfSynchroServerOptions options(this);
  try {
    // True means the dialog was confirmed and saved, so the edits are loaded again from the file.
    // After Cancel they keep what was typed into them.
    if (options.EditServer(SynchroIni(), name))
      LoadServerSettings();
  } catch (const std::exception &e) {
    showTaskError(e);
  }
}

// ---- The entry point

bool ShowSyncroServerReadIn() {
  // Runs before the screen is made, because the screen's constructor already reads the list of
  // servers and their settings.
  RunSynchroCarryOver();
  auto server = std::make_unique<sync::T__dmSyncroServer>();
  // Noted before Create_dmRead is called, as afterwards it could no longer be told whether the
  // read module was there already. Only one created here is freed at the end.
  const bool ownRead = dmRead() == nullptr;
  bool completed = false;
  try {
    T__dmRead &read = Create_dmRead();
    {
      // The screen holds references to the server and the read module, so it lives in this inner
      // block and is destroyed before either of them.
      TfSyncroServerReadIn screen(*server, read, QApplication::activeWindow());
      screen.exec();
      // The result of exec is not used, since the screen can also be closed with Close after a
      // finished read-in.
      completed = screen.ReadInCompleted();
    }
  } catch (const std::exception &e) {
    showTaskError(e);
  }
  // Placed after the catch, so the connection is dropped and the objects are released whether the
  // screen ended normally or with an error.
  server->Disconnect();
  server.reset();
  if (ownRead)
    Free_dmRead();
  return completed;
}

}  // namespace kivo

#include "moc_SyncroServerReadIn.cpp"

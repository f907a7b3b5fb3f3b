// Salespeople and solicitors with their office settings, password and photos.
#include "contacts/MaintSPSol.h"

#include "contacts/ChangePassword.h"

#include "ui_MaintSPSol.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/LoginSecrets.h"
#include "common/NotAvailable.h"
#include "common/Permissions.h"
#include "data/contacts/ContactNewCode.h"
#include "data/core/DataSource.h"
#include "data/core/StdCalcFields.h"
#include "db/DbError.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "ui/ContLkup.h"
#include "ui/DBCode.h"
#include "ui/DBPic.h"
#include "ui/DataBindings.h"
#include "ui/UsefulUi.h"
#include "ui/ViewLarPhoto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace kivo {

// Edits salespeople or solicitors, one status at a time, as a contact row in SPSol with a settings
// row in tSperExtra. Dataset callbacks set in the constructor keep the two in step: an edit of one
// starts an edit of the other, and posting the contact posts the settings first. Execute() calls
// Prepare() to set the mode, filter and open datasets before the form is shown. Buttons and page
// keys act through guarded(), which reports errors and then calls showRecord() to bring the name,
// check box and buttons up to date.
QPointer<TMaintSPSol> MaintSPSol;

namespace MaintSp {

const QString kNotPosted = QStringLiteral("Current SalesPerson/Solicitor not Posted, save changes?");

// Insert counts as well, because a new row that is not yet posted must also be saved or cancelled.
bool editing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// With no permission object the answer is false, so the office pages stay hidden.
bool actingAsOffice() {
  const TPermission *p = UserPermission();
  return p && p->SperCode == QLatin1String("O");
}

}  // namespace MaintSp

TMaintSPSol::TMaintSPSol(QWidget *parent) : TStdForm(parent), ui(new Ui::TMaintSPSol) {
  ui->setupUi(this);
  FormCreate();

  SPSol.setIndexName(QStringLiteral("LinkCode_Order"));
  SPSol.onCalcFields = [](db::Dataset &ds) { CalcFullName(ds, QStringLiteral("FullName")); };
  // Only switches filtering on; Prepare() supplies the condition before it opens the dataset.
  SPSol.setFiltered(true);
  // The settings follow the current person: moving in SPSol brings up the row with the same
  // LinkCode.
  tSperExtra.setMasterLink(&SPSol, {QStringLiteral("LinkCode")}, {QStringLiteral("LinkCode")});

  // The two rows are edited and posted together; a person without settings gets their row.
  SPSol.afterEdit = [this](db::Dataset &) {
    // This check and the Browse test in tSperExtra.afterEdit keep the two handlers from calling
    // each other for ever: each starts the other dataset only when it is not already being edited.
    if (!MaintSp::editing(tSperExtra))
      tSperExtra.isEmpty() ? tSperExtra.insert() : tSperExtra.edit();
  };
  SPSol.afterInsert = SPSol.afterEdit;
  SPSol.afterCancel = [this](db::Dataset &) {
    if (MaintSp::editing(tSperExtra))
      tSperExtra.cancel();
  };
  // Runs before the contact is written. The settings row takes its LinkCode from the contact here,
  // so a code entered for a new person reaches both rows.
  SPSol.beforePost = [this](db::Dataset &ds) {
    BeforePostContact(ds, QStringLiteral("O"));
    // The status comes from the mode, not from an entry, so a new or changed person still meets
    // the filter set in Prepare().
    ds.field(QStringLiteral("Status")).setAsString(SPSolStatus(m_mode));
    if (MaintSp::editing(tSperExtra)) {
      tSperExtra.field(QStringLiteral("LinkCode")).setAsString(ds.field(QStringLiteral("LinkCode")).asString());
      // When the settings are refused the contact's post is stopped too, so it is not saved
      // without them.
      if (!tSperExtra.post())
        db::abortSilently();
    }
  };
  // A person's new settings row starts with both permissions explicitly off.
  tSperExtra.onNewRecord = [](db::Dataset &ds) {
    ds.field(QStringLiteral("PermissionModifyListing")).setAsBoolean(false);
    ds.field(QStringLiteral("PermissionModifyContact")).setAsBoolean(false);
  };
  // Typing in a settings field puts the contact into edit as well. The Post button and the
  // question in done() look at SPSol alone, so without this a change to the settings only would go
  // unnoticed.
  tSperExtra.afterEdit = [this](db::Dataset &) {
    if (SPSol.state() == db::DatasetState::Browse)
      SPSol.edit();
  };
  tSperExtra.afterInsert = tSperExtra.afterEdit;

  m_source = new DataSource(&SPSol, this);
  m_extraSource = new DataSource(&tSperExtra, this);
  const std::pair<QLineEdit *, const char *> contactEdits[] = {
      {ui->dbeLinkCode, "LinkCode"}, {ui->dbeSurname, "Surname"}, {ui->dbeTitInit, "Tit_Init"},
      {ui->dbeGreeting, "Greeting"}, {ui->dbeStNo, "StNo"},       {ui->dbeStreet, "Street"},
      {ui->dbeAdd2, "Add2"},         {ui->dbeAdd3, "Add3"},       {ui->dbePh1, "Ph1"},
      {ui->dbePh2, "Ph2"},           {ui->dbePh3, "Ph3"},         {ui->dbeFax, "Fax"},
      {ui->dbeCompany, "Company"},   {ui->dbeComment, "Comment"}, {ui->dbeEMail, "EMail"},
      {ui->dbeOther1, "Other1"},     {ui->dbeOther2, "Other2"}};
  for (const auto &[edit, field] : contactEdits)
    bindField(edit, m_source, QLatin1String(field));
  ui->dbcPh1Type->setDataSource(m_source, QStringLiteral("Ph1Type"));
  ui->dbcPh2Type->setDataSource(m_source, QStringLiteral("Ph2Type"));
  ui->dbcPh3Type->setDataSource(m_source, QStringLiteral("Ph3Type"));
  const std::pair<QLineEdit *, const char *> extraEdits[] = {{ui->dbeTaxRate, "TaxRatePercent"},
                                                             {ui->dbeIRDNo, "IRDNo"},
                                                             {ui->dbeGstNumber, "Gst_number"},
                                                             {ui->dbeRealENZ, "RealENZNumber"},
                                                             {ui->dbeMonthGoal, "MonthGoal"},
                                                             {ui->dbeLastInvoice, "LastInvoice"},
                                                             {ui->dbeComYTD, "ComYTD"},
                                                             {ui->dbeTaxYTD, "TaxYTD"},
                                                             {ui->dbeGLAccount, "GLAccount"},
                                                             {ui->dbeGLBranch, "GLBranch"},
                                                             {ui->dbeGLDepartment, "GLDepartment"},
                                                             {ui->dbeBank, "Bank"},
                                                             {ui->dbeBankBranch, "Branch"},
                                                             {ui->dbeAccount, "Account"},
                                                             {ui->dbeSuffix, "Suffix"},
                                                             {ui->dbeBonusPeriod, "BonusPeriod"},
                                                             {ui->dbeDefaultL, "DefaultLCommission"},
                                                             {ui->dbeLComment, "LCommissionComment"},
                                                             {ui->dbeDefaultS, "DefaultSCommission"},
                                                             {ui->dbeSComment, "SCommissionComment"}};
  for (const auto &[edit, field] : extraEdits)
    bindField(edit, m_extraSource, QLatin1String(field));
  bindField(ui->dbcbModifyListing, m_extraSource, QStringLiteral("PermissionModifyListing"));
  bindField(ui->dbcbModifyContact, m_extraSource, QStringLiteral("PermissionModifyContact"));

  // Branch code and franchise ID are kept in capitals.
  for (QLineEdit *e : {ui->dbeOther1, ui->dbeOther2}) {
    // setText() does not emit textEdited(), so the change below does not call this handler again.
    connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
      if (text == text.toUpper())
        return;
      const int at = e->cursorPosition();
      e->setText(text.toUpper());
      // setText() puts the cursor at the end. Typing "b" between A and C gives "AbC" with the
      // cursor at 2, and it goes back to 2 after the change to "ABC".
      e->setCursorPosition(at);
      // setText() also clears the modified flag, which is set again because the text is still the
      // user's entry.
      e->setModified(true);
    });
  }
  // "CURR" shows the salesperson in the lists of current salespeople; "False" takes them out.
  connect(ui->cbCurrentAgent, &QCheckBox::clicked, this, [this](bool on) {
    // clicked() comes from the user only. showRecord() sets this box with setChecked() for each
    // record, and with toggled() that would write TypeID back.
    guarded([this, on] {
      if (SPSol.state() == db::DatasetState::Browse)
        SPSol.edit();
      SPSol.field(QStringLiteral("TypeID")).setAsString(on ? QStringLiteral("CURR") : QStringLiteral("False"));
    });
  });

  const QString pictures = kivoIni().GetPicturesDir();
  ui->dbpPhoto1->SetPicDir(pictures);
  // The subfolder is appended without a separator, so the pictures folder must already end in one.
  ui->dbpPhoto2->SetPicDir(pictures + QStringLiteral("Pic2/"));
  for (TDBPic *pic : {ui->dbpPhoto1, ui->dbpPhoto2}) {
    // Bound to the code, so the photo changes with the current person.
    bindField(pic, m_source, QStringLiteral("LinkCode"));
    pic->setContextMenuPolicy(Qt::CustomContextMenu);
    pic->installEventFilter(this);
  }
  connect(ui->dbpPhoto1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { showPictureMenu(1, at); });
  connect(ui->dbpPhoto2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { showPictureMenu(2, at); });
  const bool correctAspect = kivoIni().readBool(QStringLiteral("reports"), QStringLiteral("CorrectAspectImages"), true);
  // The box is the reverse of the setting: with CorrectAspectImages at its default of true,
  // stretching starts off.
  ui->cbStretch->setChecked(!correctAspect);
  const auto stretch = [this](bool on) {
    ui->dbpPhoto1->SetMaintainAspect(!on);
    ui->dbpPhoto2->SetMaintainAspect(!on);
  };
  // The box was set before the connection below exists, so its first state is applied by hand.
  stretch(ui->cbStretch->isChecked());
  connect(ui->cbStretch, &QCheckBox::toggled, this, stretch);

  const std::pair<QAbstractButton *, std::function<void()>> buttons[] = {
      {ui->nbFirst, [this] { SPSol.first(); }},
      {ui->nbPrior, [this] { SPSol.prior(); }},
      {ui->nbNext, [this] { SPSol.next(); }},
      {ui->nbLast, [this] { SPSol.last(); }},
      {ui->nbInsert, [this] { NewPerson(); }},
      {ui->nbDelete, [this] { DeletePerson(); }},
      {ui->nbEdit, [this] { SPSol.edit(); }},
      {ui->nbPost,
       [this] {
         // Pressed while nothing is being edited, the button does nothing.
         if (MaintSp::editing(SPSol))
           SPSol.post();
       }},
      {ui->nbCancel, [this] { SPSol.cancel(); }},
      {ui->bChangeCode, [this] { ChangeCode(); }},
      {ui->bChangePassword, [this] { ChangePassword(); }},
      {ui->bDefaultCommission, [this] { ShowCommissionPage(); }},
      {ui->sbLookup, [this] { LookupPerson(); }},
  };
  // The step is copied into the connection because the table is local and ends with the
  // constructor.
  for (const auto &[button, step] : buttons)
    connect(button, &QAbstractButton::clicked, this, [this, s = step] { guarded(s); });
  // accept() leads to done(), so closing with this button still asks about entries that are not
  // posted.
  connect(ui->bbClose, &QAbstractButton::clicked, this, &QDialog::accept);

  // These three signals also cover changes that do not come from a button here, such as typing in
  // a bound edit.
  connect(&SPSol, &db::Dataset::recordChanged, this, [this] { showRecord(); });
  connect(&SPSol, &db::Dataset::stateChanged, this, [this] { showRecord(); });
  connect(&SPSol, &db::Dataset::fieldChanged, this, [this] { showRecord(); });

  // Enter moves on as Tab does in the edits, code lists and the pages.
  for (QWidget *w : findChildren<QWidget *>())
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QTabWidget *>(w))
      w->installEventFilter(this);
  // The commission page stays hidden until its button calls ShowCommissionPage().
  ui->pcPages->setTabVisible(ui->pcPages->indexOf(ui->tsCommission), false);
}

TMaintSPSol::~TMaintSPSol() = default;

// db::Abort is swallowed without a message because it marks a deliberate stop. The last handler
// also catches failures that are not database errors, for instance from the image functions. An
// action that fails therefore ends here, and its caller continues.
void TMaintSPSol::guarded(const std::function<void()> &step) {
  try {
    step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  } catch (const std::exception &e) {
    messageDlg(QString::fromLocal8Bit(e.what()), MsgType::Error, Ok);
  }
  showRecord();
}

void TMaintSPSol::Prepare(SPSolMode mode, const QString &code) {
  // The title is compared as well, because on the first call m_mode may already equal the
  // requested mode while the caption is not yet set.
  if (mode != m_mode || windowTitle() != SPSolCaption(mode)) {
    SaveGeometry();
    m_mode = mode;
    setWindowTitle(SPSolCaption(mode));
    LoadGeometry();
  }
  ui->sbLookup->setToolTip(mode == SPSolMode::Solicitors ? QStringLiteral("Look up Solicitor")
                                                         : QStringLiteral("Look up Salesperson"));
  // The status is one of two constants of the mode, never text from the user.
  SPSol.setFilter(QStringLiteral("Status = '%1'").arg(SPSolStatus(mode)));
  // The form is kept between calls, so the datasets are opened on first use and stay open; a
  // change of mode only changes the filter.
  if (!SPSol.isActive())
    SPSol.open();
  if (!tSperExtra.isActive())
    tSperExtra.open();
  // A blank code keeps the current person. When the code is not found there is no message, and the
  // form still opens.
  if (!code.trimmed().isEmpty())
    SPSol.locate(QStringLiteral("LinkCode"), code.trimmed(), {.caseInsensitive = true});
  // Worked out at each showing, not once in the constructor, since the form outlives a single use.
  const bool office = MaintSp::actingAsOffice();
  ui->pcPages->setTabVisible(ui->pcPages->indexOf(ui->tsOffice), office);
  ui->pcPages->setTabVisible(ui->pcPages->indexOf(ui->tsMoreOffice), office);
  // The kept form may still show this page from the last time.
  ui->pcPages->setTabVisible(ui->pcPages->indexOf(ui->tsCommission), false);
  ui->bChangeCode->setEnabled(office);
  ui->pcPages->setCurrentWidget(ui->tsDetails);
  showRecord();
}

void TMaintSPSol::Execute(SPSolMode mode, const QString &code) {
  Prepare(mode, code);
  exec();
}

void TMaintSPSol::showRecord() {
  // The signals connected in the constructor can arrive while this method is filling the widgets;
  // the flag makes such a nested call return at once.
  if (m_showing)
    return;
  m_showing = true;
  const bool has = SPSol.isActive() && !SPSol.isEmpty();
  ui->lFullName->setText(has ? SPSol.field(QStringLiteral("FullName")).asString() : QString());
  const QString type = has ? SPSol.field(QStringLiteral("TypeID")).asString().trimmed() : QString();
  // "curr" in any letter case ticks the box; "False", an empty value or an empty dataset clears
  // it.
  ui->cbCurrentAgent->setChecked(type.compare(QLatin1String("CURR"), Qt::CaseInsensitive) == 0);
  const bool editing = MaintSp::editing(SPSol);
  ui->nbPost->setEnabled(editing);
  ui->nbCancel->setEnabled(editing);
  m_showing = false;
}

void TMaintSPSol::NewPerson() {
  // Entries still open for the current person are posted first. If that is refused, no new person
  // is started and the entries stay.
  if (MaintSp::editing(SPSol) && !SPSol.post())
    return;
  SPSol.insert();
  // Salespeople's and solicitors' codes are their login names: kept in capitals.
  const QString code = ShowNewTenantCode(QString(), true);
  // The row was already inserted when the code was asked for, so giving none has to cancel it.
  // afterCancel then drops the settings row that the insert had started.
  if (code.isEmpty()) {
    SPSol.cancel();
    return;
  }
  SPSol.field(QStringLiteral("LinkCode")).setAsString(code);
  // A new salesperson counts as current from the start, which ticks the box; a solicitor gets no
  // TypeID here.
  if (m_mode == SPSolMode::Salespeople)
    SPSol.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("CURR"));
  ui->pcPages->setCurrentWidget(ui->tsDetails);
  ui->dbeSurname->setFocus();
}

void TMaintSPSol::DeletePerson() {
  if (SPSol.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Delete record?"), MsgType::Confirmation, OkCancel) != Ok)
    return;
  // Open settings entries are given up first, so that they are not left in edit for a person who
  // is gone.
  if (MaintSp::editing(tSperExtra))
    tSperExtra.cancel();
  SPSol.deleteRecord();
}

void TMaintSPSol::ChangeCode() {
  if (SPSol.isEmpty())
    return;
  if (SPSol.state() == db::DatasetState::Browse)
    SPSol.refresh();  // the code another workstation may have changed
  const QString oldCode = SPSol.field(QStringLiteral("LinkCode")).asString().trimmed();
  SperCodeChange change(m_mode, SPSol.field(QStringLiteral("Code")).asInteger(), oldCode);
  // Handed to the change so that it can save open entries. A refused post throws, so the step does
  // not end as if the row had been saved.
  change.postPending = [this] {
    if (MaintSp::editing(SPSol)) {
      SPSol.updateRecord();
      if (!SPSol.post())
        throw db::Abort();
    }
  };
  // A callback and not a number, so it reads the row as it stands when asked, after postPending
  // may have saved it.
  change.currentContactCode = [this] { return SPSol.field(QStringLiteral("Code")).asInteger(); };
  const SperCodeChange::Result r = change.Run();
  if (!r.Changed)
    return;
  // Read the rows again: the buffers still hold the old code.
  const int code = SPSol.field(QStringLiteral("Code")).asInteger();
  SPSol.refresh();
  tSperExtra.refresh();
  // Found by the numeric Code, because the LinkCode is the very value that has just changed.
  SPSol.locate(QStringLiteral("Code"), code);
  // The photos are bound to LinkCode, so they are drawn again after it changes.
  repaintPictures();
}

void TMaintSPSol::ChangePassword() {
  // With no person, or with a blank code, the name comes out empty and the password question is
  // not reached.
  const QString user =
      NormalisedSperCode(SPSol.isEmpty() ? QString() : SPSol.field(QStringLiteral("LinkCode")).asString());
  if (user.isEmpty()) {
    showMessage(QStringLiteral("This person has no code to log in with."));
    return;
  }
  QString password;
  if (!ShowChangePassword(password))
    return;
  db::Table logins(QStringLiteral("PASSWORD"));
  logins.open();
  // Looked up before storing, because afterwards the name would be found in either case. The
  // result only chooses between "Updated" and "Added".
  const bool existed = logins.locate(QStringLiteral("UserName"), user, {.caseInsensitive = true});
  logins.close();
  const bool stored = SetUserPassword(user, password);
  // Overwrites the characters first, since clear() alone would release the memory with the text
  // still in it.
  password.fill(u'\0');
  password.clear();
  if (stored)
    showMessage(existed ? QStringLiteral("Password Updated") : QStringLiteral("Password Added"));
}

void TMaintSPSol::LookupPerson() {
  TContactLookUp *lookup = CheckAndCreateForm(ContactLookUp);
  const int code = lookup->LookupContactByStatus(&SPSol, QStringLiteral("Code"), SPSolStatus(m_mode));
  // A code of 0 leaves the record alone, and so does choosing the person who is already current.
  if (code != 0 && SPSol.field(QStringLiteral("Code")).asInteger() != code)
    SPSol.locate(QStringLiteral("Code"), code);
}

void TMaintSPSol::ShowCommissionPage() {
  // The tab is made visible before it becomes the current page. It stays visible until the next
  // Prepare() hides it again.
  ui->pcPages->setTabVisible(ui->pcPages->indexOf(ui->tsCommission), true);
  ui->pcPages->setCurrentWidget(ui->tsCommission);
}

// ---- Photos

TDBPic *TMaintSPSol::Picture(int n) const { return n == 2 ? ui->dbpPhoto2 : ui->dbpPhoto1; }

// An empty name means that there is no picture, and the actions below test for that.
QString TMaintSPSol::PictureFile(int n) const { return Picture(n)->GetPictureFileName(); }

void TMaintSPSol::repaintPictures() {
  ui->dbpPhoto1->update();
  ui->dbpPhoto2->update();
}

void TMaintSPSol::ViewPicture(int n) {
  const QString file = PictureFile(n);
  if (!file.isEmpty())
    ShowLargePhoto(file, Qt::WindowMaximized);
}

void TMaintSPSol::CopyPicture(int n) { Picture(n)->CopyToClipboard(); }

void TMaintSPSol::EditPicture(int) { ShowNotAvailable(QStringLiteral("The Image Manager")); }

void TMaintSPSol::PastePicture(int n) {
  // Pasting does not replace a picture: the old one has to be deleted first, which has its own
  // question.
  if (!PictureFile(n).isEmpty()) {
    showMessage(QStringLiteral("A picture already exists, delete it first"));
    return;
  }
  Picture(n)->PasteFromClipboard(0, 0);
  repaintPictures();
}

void TMaintSPSol::DeletePicture(int n) {
  const QString file = PictureFile(n);
  if (file.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Delete the picture %1?").arg(file), MsgType::Confirmation, YesNo) != Yes)
    return;
  QFile f(file);
  // The file may be locked or write-protected; the system's reason is shown, and the pictures are
  // drawn again either way.
  if (!f.remove())
    showMessage(QStringLiteral("The picture %1 could not be deleted: %2").arg(file, f.errorString()));
  repaintPictures();
}

void TMaintSPSol::FixPictureAspect(int n) {
  const QString file = PictureFile(n);
  // The target is 0.75 with a tolerance of 0.05: a ratio of 0.78 is left alone, while 0.67 is 0.08
  // away and leads to the question. The empty name is tested first, so no file is measured without
  // a picture.
  if (file.isEmpty() || std::abs(GetAspecRatio(file) - 0.75) <= 0.05)
    return;
  if (messageDlg(
          QStringLiteral("Do you want to fix the the aspect ratio of\n%1\nWarning this may degrade the quality of "
                         "the image")
              .arg(file),
          MsgType::Confirmation, YesNo) != Yes)
    return;
  FixAspectRatio(file, 0.75);
  repaintPictures();
}

void TMaintSPSol::showPictureMenu(int n, const QPoint &at) {
  const QString file = PictureFile(n);
  const bool has = !file.isEmpty();
  QMenu menu(this);
  // Takes the action as a member pointer, so the entries share one connection that carries the
  // picture number and runs through guarded().
  const auto add = [&](const char *text, bool enabled, void (TMaintSPSol::*action)(int)) {
    QAction *a = menu.addAction(QString::fromLatin1(text));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [this, action, n] { guarded([this, action, n] { (this->*action)(n); }); });
  };
  bool offAspect = false;
  if (has) {
    // A picture that cannot be measured only leaves "Fix Aspect" disabled; the rest of the menu,
    // with Delete, still opens.
    try {
      offAspect = std::abs(GetAspecRatio(file) - 0.75) > 0.05;
    } catch (const std::exception &) {
      offAspect = false;
    }
  }
  add("View", has, &TMaintSPSol::ViewPicture);
  add("Copy", has, &TMaintSPSol::CopyPicture);
  add("Edit", true, &TMaintSPSol::EditPicture);
  add("Paste", TDBPic::CanPaste(), &TMaintSPSol::PastePicture);
  add("Delete", has, &TMaintSPSol::DeletePicture);
  add("Fix Aspect", offAspect, &TMaintSPSol::FixPictureAspect);
  // exec() waits until the menu closes, so the local menu and its actions last long enough for the
  // chosen one to run.
  menu.exec(Picture(n)->mapToGlobal(at));
}

// ---- Closing and keys

void TMaintSPSol::done(int result) {
  // Testing SPSol is enough, because an edit of the settings puts it into edit too.
  if (MaintSp::editing(SPSol)) {
    bool kept = true;
    guarded([this, &kept] {
      if (messageDlg(MaintSp::kNotPosted, MsgType::Confirmation, YesNo) == Yes) {
        SPSol.updateRecord();
        kept = SPSol.post();
      } else {
        SPSol.cancel();
      }
    });
    // The second test is needed because guarded() swallows exceptions: if post() throws, kept is
    // still true but the dataset is still in edit.
    if (!kept || MaintSp::editing(SPSol))
      return;  // the post failed: the entries stay for a correction
  }
  TStdForm::done(result);
}

bool TMaintSPSol::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // Only the left button opens the large view; the right one is left to the picture menu. The
    // event is not consumed and goes on to the picture.
    for (int n : {1, 2})
      if (watched == Picture(n) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        guarded([this, n] { ViewPicture(n); });
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The key is consumed after moving the focus, so Enter in an edit does not also press the
      // dialog's default button.
      focusNextChild();
      return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      // The page keys step through the people while the focus stays in the same edit, which makes
      // it easy to compare one field from person to person.
      guarded([this, key] {
        if (key == Qt::Key_PageUp)
          SPSol.prior();
        else
          SPSol.next();
      });
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

void ShowMaintSPSol(const QString &kind, const QString &code) {
  try {
    // Prepare() opens the datasets outside guarded(), so a failure to read them arrives here and
    // the form is not shown.
    CheckAndCreateForm(MaintSPSol)->Execute(SPSolModeOf(kind), code);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_MaintSPSol.cpp"

// "Maintain System File".
#include "exchange/MaintainSysFile.h"

#include "ui_MaintainSysFile.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/LoginSecrets.h"
#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "db/DbError.h"
#include "imaging/IProcessing.h"
#include "ui/DataBindings.h"

#include <QDate>
#include <QImageReader>
#include <QPixmap>

namespace kivo {

namespace MaintainSysFile {

// Edits the office settings row held in the global data module, which is created here on first
// need. The constructor binds the widgets to the table's fields, so edits go into the shared
// record and wait there until the form closes. Every way of closing passes through done, which
// asks whether to save and then posts or cancels. The password is outside the binding: typing sets
// a flag and starts an edit, and applyPassword writes the value just before the post.
db::Table &systemTable() {
  Create_dmKivoGlobal();
  return dmKivoGlobal()->tSystemFile;
}

bool editing(const db::Dataset &t) {
  return t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert;
}

}  // namespace MaintainSysFile

const QStringList &FranchiseNames() {
  static const QStringList names{
      QStringLiteral("Harcourts"),          QStringLiteral("Ray White"),      QStringLiteral("LJ Hooker"),
      QStringLiteral("Barfoot & Thompson"), QStringLiteral("Bayleys"),        QStringLiteral("Professionals"),
      QStringLiteral("Century 21"),         QStringLiteral("RE/MAX"),         QStringLiteral("Tall Poppy"),
      QStringLiteral("Mike Pero"),          QStringLiteral("First National"), QStringLiteral("Property Brokers"),
      QStringLiteral("PGG Wrightson"),      QStringLiteral("Unique Realty")};
  return names;
}

// The keyword is matched exactly: "bureau" is stored as typed, while "Bureau" counts as an
// ordinary password and is stored as the hash of "BUREAU".
QString StoredLoginPassword(const QString &typed) {
  // Empty switches the prompt off and "bureau" switches to per-user logins: both are read as
  // they stand. Any other password is kept as a hash of what the prompt compares (upper case).
  if (typed.isEmpty() || typed == QLatin1String("bureau"))
    return typed;
  return HashPassword(typed.toUpper());
}

TMaintainSysFile::TMaintainSysFile(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TMaintainSysFile>()) {
  using namespace MaintainSysFile;
  ui->setupUi(this);
  FormCreate();
  db::Table &sys = systemTable();
  // The table belongs to the data module and may already be open for other users of it, so it is
  // opened only when needed.
  if (!sys.isActive())
    sys.open();
  m_source = new DataSource(&sys, this);

  ui->dbcFranchise->addItems(FranchiseNames());
  ui->dbcFromClause->addItems({QStringLiteral("For more information please contact"),
                               QStringLiteral("If you would like to know more please contact")});
  ui->dbcPrivateClause->addItems(
      {QStringLiteral("Private and Confidential.  If found please contact"),
       QStringLiteral("The information contained on this report is Private and Confidential please return to")});
  ui->dbcCMAClause->addItems(
      {QStringLiteral("While we have taken care to compile this report from reliable sources we are unable to "
                      "guarantee the accuracy in whole or part"),
       QStringLiteral("Dimensions as with all other information contained in this brochure are approximate and "
                      "intended as a guide only. No warranty is given and prospective purchasers must satisfy "
                      "themselves as to the accuracy of any details by their own independent enquiry."),
       QStringLiteral("The information contained on this report is fictitious and used for demonstration purposes "
                      "only")});

  // Each clause field is listed twice, once for the combo box with the standard wordings and once
  // for the memo with free text; both edit the same field.
  const QList<QPair<QWidget *, const char *>> fields{
      {ui->dbeLastTransfer, "LastTransfer"},
      {ui->dbeCompanyName, "CompanyName"},
      {ui->dbeSper, "Sper"},
      {ui->dbeSperName, "SperName"},
      {ui->dbeAdd1, "Add1"},
      {ui->dbeAdd2, "Add2"},
      {ui->dbeAdd3, "Add3"},
      {ui->dbePhone, "Phone"},
      {ui->dbeFax, "Fax"},
      {ui->dbeSys_No, "Sys_No"},
      {ui->dbcFranchise, "Franchise"},
      {ui->dbcbResidential, "Residential"},
      {ui->dbcbRural, "Rural"},
      {ui->dbcbCommercial, "Commercial"},
      {ui->dbeWebSite, "WebSite"},
      {ui->dbcFromClause, "FromClause"},
      {ui->dbmFromClause, "FromClause"},
      {ui->dbcPrivateClause, "PrivateClause"},
      {ui->dbmPrivateClause, "PrivateClause"},
      {ui->dbcCMAClause, "CMAClause"},
      {ui->dbmCMAClause, "CMAClause"},
      {ui->dbeCPOffice, "CPOffice"},
      {ui->dbeCPManager, "CPManager"},
      {ui->dbeCPFirstCondition, "CPFirstCondition"},
      {ui->dbeCPAuctioneer, "CPAuctioneer"},
      {ui->dbeCPOfficeAuctions, "CPOfficeAuctions"},
      {ui->dbeLogo, "Logo"},
      {ui->dbeBranch, "Branch"},
      {ui->dbeListPrefix, "ListPrefix"},
      {ui->dbeProspectPrefix, "ProspectPrefix"},
      {ui->dbeListCodesKeep, "ListCodesKeep"},
      {ui->dbeGSTRate, "GSTRate"},
      {ui->dbeListCodesOutput, "ListCodesOutput"},
      {ui->dbeContactLbl1, "ContactLbl1"},
      {ui->dbeContactLbl2, "ContactLbl2"},
      {ui->dbeContactLbl3, "ContactLbl3"},
      {ui->dbeContactLbl4, "ContactLbl4"},
      {ui->dbeContactLbl5, "ContactLbl5"},
  };
  for (const auto &[widget, field] : fields)
    bindField(widget, m_source, QLatin1String(field));
  // Must follow the loop, since the binding looked up here is made by bindField.
  bindingOf(ui->dbeLastTransfer)->setReadOnly(true);

  for (QPlainTextEdit *memo : {ui->dbmFromClause, ui->dbmPrivateClause, ui->dbmCMAClause})
    connect(memo, &QPlainTextEdit::textChanged, this, &TMaintainSysFile::UpdateClauseLength);
  connect(ui->tcClauses, &QTabWidget::currentChanged, this, &TMaintainSysFile::UpdateClauseLength);
  connect(ui->dbeLogo, &QLineEdit::textChanged, this, &TMaintainSysFile::ShowLogo);
  // textEdited fires for the user's typing but not for clear(), so blanking the edit in done does
  // not count as a new password.
  connect(ui->ePassword, &QLineEdit::textEdited, this, [this] {
    m_passwordTyped = true;
    db::Table &s = MaintainSysFile::systemTable();
    // Starts an edit even if nothing else was changed; without it done would find nothing pending
    // and drop the password without asking.
    if (!MaintainSysFile::editing(s))
      s.edit();
  });
  connect(ui->bbOk, &QPushButton::clicked, this, &QDialog::accept);

  ui->PageControl1->setCurrentIndex(0);
  UpdateClauseLength();
  ShowLogo();
}

TMaintainSysFile::~TMaintainSysFile() { FormDestroy(); }

void TMaintainSysFile::UpdateClauseLength() {
  // The two arrays run in the order of the tabs, and the page number indexes both; a new or moved
  // tab needs the same change here.
  static const char *const fields[] = {"FromClause", "PrivateClause", "CMAClause"};
  QPlainTextEdit *const memos[] = {ui->dbmFromClause, ui->dbmPrivateClause, ui->dbmCMAClause};
  // A tab widget without a current page gives -1, which is raised to 0 to stay inside the arrays.
  const int page = qBound(0, ui->tcClauses->currentIndex(), 2);
  const int size = MaintainSysFile::systemTable().field(QLatin1String(fields[page])).size();
  ui->pbClauseLength->setMaximum(size);
  // QProgressBar ignores a value above its maximum, so a longer text is cut to the size: 230
  // characters in a field of 200 show a full bar.
  ui->pbClauseLength->setValue(qMin(int(memos[page]->toPlainText().size()), size));
}

void TMaintainSysFile::ShowLogo() {
  const QString name = ui->dbeLogo->text().trimmed();
  const QString file = name.isEmpty() ? QString() : CheckForPicIn(name, PicturesRoot(), 1, npNone);
  QPixmap picture;
  if (!file.isEmpty())
    picture.load(file);
  // Covers an empty name, a picture not found and a file that does not load: in each case picture
  // is still null.
  if (picture.isNull())
    ui->imgLogo->clear();
  else
    ui->imgLogo->setPixmap(picture.scaled(ui->imgLogo->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TMaintainSysFile::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  ui->lToday->setText(DateToStr(QDate::currentDate()));
  try {
    db::Table &sys = MaintainSysFile::systemTable();
    // An open table is read again to show current values, but not during an edit, so that the
    // pending change is left alone.
    if (!sys.isActive())
      sys.open();
    else if (!MaintainSysFile::editing(sys))
      sys.refresh();
  } catch (const db::DbError &e) {
    showMessage(e.message());
  }
}

void TMaintainSysFile::applyPassword() {
  // The flag tells an untouched edit from one emptied on purpose: the first keeps the stored
  // password, the second stores an empty one.
  if (!m_passwordTyped)
    return;
  db::Table &sys = MaintainSysFile::systemTable();
  if (!MaintainSysFile::editing(sys))
    sys.edit();
  sys.field(QStringLiteral("LoginPassword")).setAsString(StoredLoginPassword(ui->ePassword->text()));
}

// accept() and reject() both end here, so the question also comes when the form is left by Escape
// or the close box.
void TMaintainSysFile::done(int result) {
  db::Table &sys = MaintainSysFile::systemTable();
  try {
    if (MaintainSysFile::editing(sys)) {
      if (confirm(QStringLiteral("Save Changes?"))) {
        // Written before the post, so the password is saved together with the other changes.
        applyPassword();
        // A refused post leaves the form open, with the typed password and its flag kept for
        // another try.
        if (!sys.post())
          return;
      } else {
        // Drops the whole pending edit; a typed password was not yet in the record and is cleared
        // below.
        sys.cancel();
      }
    }
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
    return;
  }
  // Reached only when the form really closes; the next showing starts with a blank edit that
  // leaves the stored password alone.
  m_passwordTyped = false;
  ui->ePassword->clear();
  TStdForm::done(result);
}

void ShowMaintainSystemFile() {
  TMaintainSysFile form;
  form.exec();
}

}  // namespace kivo

#include "moc_MaintainSysFile.cpp"

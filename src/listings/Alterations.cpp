// The alterations view: switches to filter, the grid over the report module's query, deletions.
#include "listings/Alterations.h"

#include "data/core/DataSource.h"
#include "data/documents/RptDS.h"
#include "services/DocumentServices.h"
#include "ui/DatasetModel.h"
#include "ui/ListLkup.h"

#include "common/Dialogs.h"
#include "common/LoginSecrets.h"
#include "db/Table.h"

#include "ui_Alterations.h"

#include <QSignalBlocker>

namespace kivo {

namespace {

// The report category whose reports print the alterations.
const QString kAlterationsCategory = QStringLiteral("A");

// Runs a slot's work; whatever it throws is told to the user, never passed to Qt.
template <class Work>
void alterationsSlot(Work &&work) {
  try {
    work();
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

// A lookup result of 0 becomes an empty reference, which LookupListing takes as no choice.
// Otherwise the reference comes from the record on which the lookup left this local table.
QString alterationsPickListingRef() {
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  if (ShowListingLookup(&listings, QStringLiteral("Code")) == 0)
    return QString();
  return listings.field(QStringLiteral("Ref")).asString();
}

}  // namespace

TfAlterations::TfAlterations(QWidget *parent) : TStdForm(parent), ui(new Ui::TfAlterations) {
  ui->setupUi(this);
  // The report module must exist before the model below can be attached to its data source.
  Create_ReportDS();
  LookupListingRef = alterationsPickListingRef;
  ui->cbOrderBy->addItems(AlterationOrderCaptions());
  ui->cbOrderBy->setCurrentIndex(0);
  ui->dtpTo->setVisible(false);

  model_ = new DatasetModel(&ReportDS()->dsAlterations, this);
  model_->setReadOnly(true);
  new GridLink(ui->DBGrid1, model_);

  for (QCheckBox *box : {ui->cbByListing, ui->cbByDate, ui->cbByKind})
    connect(box, &QCheckBox::toggled, this, [this] { SwitchesChanged(); });
  // Choosing another radio button sends two signals, one for the button going off and one for the
  // button going on. Only the second is acted on, so the rows are read once.
  for (QRadioButton *button : {ui->rbSince, ui->rbBefore, ui->rbOn, ui->rbBetween})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        SwitchesChanged();
    });
  for (QCheckBox *box : {ui->cbUpdates, ui->cbInsertions, ui->cbDeletions})
    connect(box, &QCheckBox::toggled, this, [this](bool checked) { KindToggled(checked); });
  for (QDateEdit *edit : {ui->dtpFrom, ui->dtpTo})
    connect(edit, &QDateEdit::dateChanged, this, [this] {
      // While "By Date" is off the dates do not affect the result, so changing them does not read
      // the rows again.
      if (ui->cbByDate->isChecked())
        BuildQuery();
    });
  connect(ui->cbOrderBy, &QComboBox::currentIndexChanged, this, [this] { BuildQuery(); });
  connect(ui->bbLookupListing, &QPushButton::clicked, this, [this] { alterationsSlot([this] { LookupListing(); }); });
  connect(ui->bbDelete, &QPushButton::clicked, this, [this] { alterationsSlot([this] { DeleteAlteration(); }); });
  connect(ui->bbDeleteAll, &QPushButton::clicked, this, [this] { alterationsSlot([this] { DeleteAll(); }); });
  connect(ui->bbPrint, &QPushButton::clicked, this, [this] { alterationsSlot([this] { PrintReport(); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);

  // Sets which groups are visible without running the query; the first read is left to Prepare.
  preparing_ = true;
  SwitchesChanged();
  preparing_ = false;
  FormCreate();
}

TfAlterations::~TfAlterations() {
  // The model is deleted by hand so that it is gone before the query it shows is closed. Left to
  // its parent, it would be deleted only after this body.
  delete model_;
  model_ = nullptr;
  // The rows are read for this view only; the next one reads them afresh.
  if (TReportDS *rds = ReportDS())
    rds->qAlterations.close();
}

TAlterationsQuery &TfAlterations::Query() const { return ReportDS()->qAlterations; }

// Each setter below would start a query through its signal. The flag holds them back, and the
// closing SwitchesChanged reads the rows once with everything in place. An empty reference leaves
// "By Listing" as it is, so a new view shows every row.
void TfAlterations::Prepare(const QString &ref) {
  preparing_ = true;
  if (!ref.isEmpty()) {
    ui->lRef->setText(ref);
    ui->cbByListing->setChecked(true);
  }
  const QDate today = QDate::currentDate();
  // On 15 March the range starts on 8 March.
  ui->dtpFrom->setDate(today.addDays(-7));
  ui->dtpTo->setDate(today);
  preparing_ = false;
  SwitchesChanged();
}

TAlterationsFilter TfAlterations::Filter() const {
  TAlterationsFilter f;
  f.ByListing = ui->cbByListing->isChecked();
  f.Ref = ui->lRef->text();
  f.ByDate = ui->cbByDate->isChecked();
  if (ui->rbBefore->isChecked())
    f.DateMode = TAlterationDateMode::Before;
  else if (ui->rbOn->isChecked())
    f.DateMode = TAlterationDateMode::On;
  else if (ui->rbBetween->isChecked())
    f.DateMode = TAlterationDateMode::Between;
  else
    f.DateMode = TAlterationDateMode::Since;
  f.FromDate = ui->dtpFrom->date();
  f.ToDate = ui->dtpTo->date();
  f.ByKind = ui->cbByKind->isChecked();
  f.Updates = ui->cbUpdates->isChecked();
  f.Insertions = ui->cbInsertions->isChecked();
  f.Deletions = ui->cbDeletions->isChecked();
  // A combo box without a choice reports -1, which is treated as the first order.
  f.OrderIndex = qMax(0, ui->cbOrderBy->currentIndex());
  return f;
}

void TfAlterations::BuildQuery() {
  if (preparing_)
    return;
  // Errors are reported here, so signal handlers and other callers can call BuildQuery without
  // catching anything.
  alterationsSlot([this] {
    Query().ApplyFilter(Filter());
    // The columns are named once the query has its fields.
    if (columnsNamed_)
      return;
    model_->setColumns({QStringLiteral("UpdateKind"), QStringLiteral("Ref"), QStringLiteral("TableName"),
                        QStringLiteral("FieldName"), QStringLiteral("OldValue"), QStringLiteral("NewValue"),
                        QStringLiteral("ChangeTime"), QStringLiteral("UserID"), QStringLiteral("SystemNumber")},
                       {QStringLiteral("Kind"), QStringLiteral("Ref"), QStringLiteral("TableName"),
                        QStringLiteral("FieldName"), QStringLiteral("OldValue"), QStringLiteral("NewValue"),
                        QStringLiteral("ChangeTime"), QStringLiteral("UserID"), QStringLiteral("Sys#")});
    // Set last, so if the first read fails the columns are named on the next one that succeeds.
    columnsNamed_ = true;
  });
}

// Hiding a group does not clear what was chosen in it. Filter still carries those values, and its
// By flags tell whether they count.
void TfAlterations::SwitchesChanged() {
  ui->gbListing->setVisible(ui->cbByListing->isChecked());
  ui->gbDate->setVisible(ui->cbByDate->isChecked());
  ui->gbKind->setVisible(ui->cbByKind->isChecked());
  ui->dtpTo->setVisible(ui->rbBetween->isChecked());
  BuildQuery();
}

void TfAlterations::KindToggled(bool checked) {
  if (!checked && !ui->cbUpdates->isChecked() && !ui->cbInsertions->isChecked() && !ui->cbDeletions->isChecked()) {
    // At least one kind stays chosen: the box just cleared is checked again.
    if (auto *box = qobject_cast<QCheckBox *>(sender())) {
      const QSignalBlocker block(box);
      box->setChecked(true);
    }
    return;
  }
  BuildQuery();
}

// Cancelling the question is silent; only a wrong password gets a message.
bool TfAlterations::PasswordAccepted() {
  QString answer;
  if (!passwordQuery(QStringLiteral("Delete Alterations"), QStringLiteral("Enter Password to Delete"), answer))
    return false;
  if (IsAlterationsPassword(answer))
    return true;
  showMessage(QStringLiteral("Incorrect!"));
  return false;
}

void TfAlterations::DeleteAlteration() {
  TAlterationsQuery &q = Query();
  // The order matters: the password is asked for only when there is a row to delete.
  if (!q.isActive() || q.isEmpty() || !PasswordAccepted())
    return;
  try {
    // The row first leaves the cached rows, then ApplyUpdates writes the deletion to the table,
    // and CommitUpdates clears the cache once that has worked.
    q.deleteRecord();
    q.ApplyUpdates();
    q.CommitUpdates();
  } catch (const std::exception &) {
    // Nothing was removed from the table: the row comes back before the error is told.
    alterationsSlot([&q] { q.CancelUpdates(); });
    throw;
  }
}

void TfAlterations::DeleteAll() {
  if (!confirm(QStringLiteral("Are you sure you want to delete all visible alterations")) || !PasswordAccepted())
    return;
  try {
    // Deletes by the filter, not by the rows in the grid, so a matching row added since the last
    // read goes too.
    DeleteAlterations(Filter());
  } catch (const std::exception &) {
    // The rows are read again after a failure as well, so the grid shows what the table holds now
    // before the error is reported.
    BuildQuery();
    throw;
  }
  BuildQuery();
}

void TfAlterations::PrintReport() { documentServices().ShowSelectReports(kAlterationsCategory); }

void TfAlterations::LookupListing() {
  const QString ref = LookupListingRef ? LookupListingRef() : QString();
  if (ref.isEmpty())
    return;
  ui->lRef->setText(ref);
  {
    // Blocking the signal avoids a second query. The call below is needed in any case, because a
    // box that was already checked sends no signal when only the reference changes.
    const QSignalBlocker block(ui->cbByListing);
    ui->cbByListing->setChecked(true);
  }
  SwitchesChanged();
}

void ShowAlterations(const QString &ref) {
  alterationsSlot([&ref] {
    // The form lives inside the wrapper, so errors from building or preparing it are reported too.
    // Leaving the scope destroys it, which closes the query.
    TfAlterations form;
    form.Prepare(ref);
    form.exec();
  });
}

}  // namespace kivo

#include "moc_Alterations.cpp"

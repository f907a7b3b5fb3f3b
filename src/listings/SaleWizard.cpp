// The sale wizard: details, the listing's earlier sales, and the SALES row when asked for.
#include "listings/SaleWizard.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/core/StdCalcFields.h"
#include "db/Table.h"
#include "listings/ListingSold.h"
#include "ui/DatasetModel.h"

#include "ui_SaleWizard.h"

#include <QAction>
#include <QHeaderView>
#include <QStackedWidget>

namespace kivo {

namespace {

// Walks the user through recording a listing's sale, and writes the row on entering the progress
// page. The buttons ask CanGoNext, CanGoBack and PageAvailable; NextPage validates before the base
// class moves on, and the stack's currentChanged signal then leads to pageChanged, which does the
// work of the page reached. The flags hasSales_ and progressDone_ carry the state between these
// steps. Exceptions from the page work and the two look-up buttons end in the wrapper below as a
// message, since they must not pass through Qt's signal dispatch.
template <class F>
void saleWizardGuarded(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
}

}  // namespace

TfSaleWizard::TfSaleWizard(db::Dataset &listing, db::Dataset &property, QWidget *parent)
    : TfWizardBaseClass(parent),
      ui(new Ui::TfSaleWizard),
      listing_(listing),
      property_(property),
      existing_(new db::Query(QStringLiteral("KIVO"))) {
  setWindowTitle(QStringLiteral("Sale Wizard"));
  // The pages are drawn in their own stack in the designer; they move into the wizard's.
  auto *holder = new QWidget;
  ui->setupUi(holder);
  for (QWidget *page : {ui->tsWelcome, ui->tsDetails, ui->tsExistingSales, ui->tsProgress}) {
    // Leaving the designer's stack does not change a page's parent; AddPage has to take it over,
    // or deleting the holder would delete the page as well.
    ui->pcPages->removeWidget(page);
    AddPage(page);
  }
  delete holder;
  // The designer's stack died with its holder, so the pointer is cleared rather than left
  // dangling.
  ui->pcPages = nullptr;
  pcWizard()->setCurrentWidget(ui->tsWelcome);
  // Set before currentChanged is connected further down, so choosing the first page does not run
  // pageChanged on a half-built form.
  previousPage_ = ui->tsWelcome;

  // Owned by the form, because the look-up button's lambda keeps using the table after the
  // constructor has returned.
  auto *spers = new db::Table(QStringLiteral("CONTACT"), this);
  KeepUpperCase(ui->Sper);
  connect(ui->sbSaleDate, &QToolButton::clicked, this,
          [this] { saleWizardGuarded([this] { PickSaleDate(ui->SaleDate); }); });
  connect(ui->sbLookupSper, &QToolButton::clicked, this,
          [this, spers] { saleWizardGuarded([this, spers] { LookUpSoldBy(*spers, ui->Sper); }); });
  for (QLineEdit *edit : {ui->SaleDate, ui->SalePrice, ui->Sper})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });

  existing_->setSql(ExistingSalesSql());
  existing_->declareField(QStringLiteral("SaleDate"), db::FieldType::Date);
  existing_->declareField(QStringLiteral("SalePrice"), db::FieldType::Number);
  // Bound once: each later reopening asks for the Ref the listing had when the wizard was created.
  existing_->setParam(QStringLiteral("ref"), listing_.field(QStringLiteral("Ref")).asString());
  existingSource_ = new DataSource(existing_.get(), this);
  existingSource_->setAutoEdit(false);
  existingModel_ = new DatasetModel(existingSource_, this);
  existingModel_->setReadOnly(true);
  ui->DBGrid1->setModel(existingModel_);
  ui->DBGrid1->verticalHeader()->hide();
  connect(existingSource_, &DataSource::dataSetChanged, this, [this] { updateExistingButtons(); });
  connect(existingSource_, &DataSource::stateChanged, this, [this] { updateExistingButtons(); });
  existing_->open();
  hasSales_ = ListingHasSales(listing_.field(QStringLiteral("Ref")).asString());
  existingModel_->setColumns({QStringLiteral("SalePrice"), QStringLiteral("SaleDate"), QStringLiteral("SoldBy"),
                              QStringLiteral("St_No"), QStringLiteral("Street")});
  updateExistingButtons();
  // What these two are to do with a sale is not settled: for now each names itself.
  connect(ui->bDelete, &QPushButton::clicked, this, [] { showMessage(QStringLiteral("Delete Sale")); });
  connect(ui->bShow, &QPushButton::clicked, this, [] { showMessage(QStringLiteral("Show Sale")); });

  connect(pcWizard(), &QStackedWidget::currentChanged, this, [this] { saleWizardGuarded([this] { pageChanged(); }); });
  UpdateActions();
}

TfSaleWizard::~TfSaleWizard() {
  // The grid's model lets go of the query before the query goes.
  ui->DBGrid1->setModel(nullptr);
  // Deleted by hand because child objects go only in the QObject base destructor, which runs after
  // the members, existing_ among them, are already destroyed.
  delete existingModel_;
  delete existingSource_;
}

void TfSaleWizard::updateExistingButtons() {
  const bool rows = existing_->isActive() && existing_->recordCount() > 0;
  ui->bDelete->setEnabled(rows);
  ui->bShow->setEnabled(rows);
}

bool TfSaleWizard::PageAvailable(QWidget *page) { return page != ui->tsExistingSales || hasSales_; }

// Tests only that the three boxes hold something. A price of "abc" still enables Next; NextPage is
// where the answers are judged.
bool TfSaleWizard::CanGoNext(QWidget *current) {
  if (current == ui->tsDetails &&
      (ui->SaleDate->text().isEmpty() || ui->SalePrice->text().isEmpty() || ui->Sper->text().isEmpty()))
    return false;
  return TfWizardBaseClass::CanGoNext(current);
}

bool TfSaleWizard::CanGoBack(QWidget *current) {
  // Once the progress page has run, going back could only write the sale a second time.
  if (current == ui->tsProgress && progressDone_)
    return false;
  return TfWizardBaseClass::CanGoBack(current);
}

void TfSaleWizard::NextPage(QWidget *current) {
  // With the box unticked no sale will be written, so answers that would fail the check do not
  // hold the user here.
  if (current == ui->tsDetails && ui->cbCreate->isChecked()) {
    TSaleAnswers answers;
    const SaleCheck check = CheckSaleAnswers(ui->SaleDate->text(), ui->SalePrice->text(), ui->Sper->text(), answers);
    if (check != SaleCheck::Ok) {
      messageDlg(SaleCheckMessage(check), check == SaleCheck::BadDate ? MsgType::Error : MsgType::Information, Ok);
      return;
    }
  }
  // PageAvailable answers from this flag, so it is brought up to date before the base class looks
  // for the next page.
  if (current == ui->tsDetails)
    hasSales_ = ListingHasSales(listing_.field(QStringLiteral("Ref")).asString());
  TfWizardBaseClass::NextPage(current);
}

void TfSaleWizard::pageChanged() {
  QWidget *page = ActivePage();
  if (previousPage_ == ui->tsExistingSales && page != ui->tsExistingSales)
    existing_->close();
  previousPage_ = page;
  if (page == ui->tsExistingSales) {
    // Closing first makes the query run again, so the page shows the sales as they are now and not
    // as they were at creation.
    existing_->close();
    existing_->open();
  } else if (page == ui->tsProgress && !progressDone_) {
    // Set before the work, not after: if the write throws, coming to this page again does not try
    // it a second time, and CanGoBack already refuses.
    progressDone_ = true;
    enterProgress();
  }
  updateExistingButtons();
  UpdateActions();
}

void TfSaleWizard::enterProgress() {
  if (!ui->cbCreate->isChecked()) {
    ui->Memo1->appendPlainText(QStringLiteral("No Sales History Record created (not asked for)"));
    return;
  }
  ui->Memo1->appendPlainText(QStringLiteral("Creating Sales History Record"));
  TSaleAnswers answers;
  // Checked when the details page was left; read again so that what is written is what passed.
  if (CheckSaleAnswers(ui->SaleDate->text(), ui->SalePrice->text(), ui->Sper->text(), answers) != SaleCheck::Ok) {
    ui->Memo1->appendPlainText(QStringLiteral("The sale details are not complete: nothing was written"));
    return;
  }
  try {
    CreateSalesHistoryRecord(listing_, property_, answers.SalePrice, answers.SoldBy, answers.SaleDate);
  } catch (const std::exception &e) {
    ui->Memo1->appendPlainText(
        QStringLiteral("The Sales History Record was not created: %1").arg(QString::fromUtf8(e.what())));
    // The memo keeps a lasting note, and the rethrow lets the wrapper show the message too.
    // saleWritten_ stays false.
    throw;
  }
  saleWritten_ = true;
  ui->Memo1->appendPlainText(QStringLiteral("Sales History Record created"));
}

}  // namespace kivo

#include "moc_SaleWizard.cpp"

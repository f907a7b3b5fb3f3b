// The additional adverts dialog.
#include "listings/AdditionalAdvertising.h"

#include "ui_AdditionalAdvertising.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "data/listings/ListingActions.h"
#include "data/listings/PrimaryAdvert.h"
#include "services/DocumentServices.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>

namespace kivo {

namespace additionaladvertising {

// Creates the global data module before returning its table, so a caller needs no particular
// start-up order. The handlers below fetch the table through here each time instead of keeping a
// pointer.
db::Table &additionalAdverts() {
  Create_dmKivoGlobal();
  return dmKivoGlobal()->tExtraAdds;
}

// An inserted record counts as pending just like an edited one. Post, closing and the check after
// the dialog all use this test to decide whether something must be stored or dropped.
bool advertPending(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace additionaladvertising

using namespace additionaladvertising;

TfAdvertisingAdditional::TfAdvertisingAdditional(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfAdvertisingAdditional) {
  ui->setupUi(this);
  db::Table &ads = additionalAdverts();
  m_source = new DataSource(&ads, this);
  m_model = new DatasetModel(m_source, ui->DBGrid1);
  m_model->setColumns({"AdPaper"}, {"AdPaper"});
  m_model->setReadOnly(true);
  new GridLink(ui->DBGrid1, m_model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);

  db::Table &papers = dmKivoGlobal()->tAdPaper;
  // The empty entry comes first so that an advert without a paper has a choice to match.
  ui->dblcAdPaper->addItem(QString());
  if (!papers.isActive())
    papers.open();
  // This walks the shared paper table itself, so its cursor is left at the end and the table stays
  // open afterwards.
  for (papers.first(); !papers.eof(); papers.next())
    ui->dblcAdPaper->addItem(papers.field("Code").asString());
  bindField(ui->dbeAdNo, m_source, QStringLiteral("AdNo"));
  bindField(ui->dblcAdPaper, m_source, QStringLiteral("AdPaper"));
  bindField(ui->dbeHeading, m_source, QStringLiteral("Heading"));
  bindField(ui->dbmText, m_source, QStringLiteral("Text"));

  // Both signals are needed: moving to another record can change whether it is the primary advert,
  // and a state change such as an insert or a cancel can do so without a move. Passing this dialog
  // as context ends the connections with it, while the table lives on in the data module.
  connect(&ads, &db::Dataset::recordChanged, this, [this] { currentChanged(); });
  connect(&ads, &db::Dataset::stateChanged, this, [this] { currentChanged(); });
  connect(ui->dbmText, &QPlainTextEdit::textChanged, this, [this] { updateCount(); });

  // Each navigator button gets one step, which is given the table at the moment of the click.
  // Running it inside reportingDataErrors keeps a failing step, such as a refused post, from
  // throwing through the signal.
  auto nav = [this](QToolButton *b, std::function<void(db::Table &)> step) {
    connect(b, &QToolButton::clicked, this, [step] { reportingDataErrors([&] { step(additionalAdverts()); }); });
  };
  nav(ui->DBNavigator1First, [](db::Table &t) { t.first(); });
  nav(ui->DBNavigator1Prior, [](db::Table &t) { t.prior(); });
  nav(ui->DBNavigator1Next, [](db::Table &t) { t.next(); });
  nav(ui->DBNavigator1Last, [](db::Table &t) { t.last(); });
  nav(ui->DBNavigator1Insert, [](db::Table &t) { t.insert(); });
  nav(ui->DBNavigator1Delete, [](db::Table &t) {
    if (!t.isEmpty() && confirm(tr("Delete record?")))
      t.deleteRecord();
  });
  // Post is skipped while the table is only browsing, so the button does nothing when no change is
  // open.
  nav(ui->DBNavigator1Post, [](db::Table &t) {
    if (advertPending(t))
      t.post();
  });
  nav(ui->DBNavigator1Cancel, [](db::Table &t) { t.cancel(); });

  connect(ui->bbCopyToPrimary, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { copyToPrimary(); }); });
  connect(ui->bbSwap, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { swapWithPrimary(); }); });
  connect(ui->sbSpellCheck, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { spellCheck(); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { closeClicked(); }); });
  ui->bbOK->setVisible(false);
  ui->bbCancel->setVisible(false);
  ui->bbClose->setVisible(true);

  // The check works on whichever of the two had the focus last; the button itself takes it.
  ui->sbSpellCheck->setFocusPolicy(Qt::NoFocus);
  // Disabled until the heading or the text gets the focus; eventFilter switches it from then on.
  ui->sbSpellCheck->setEnabled(false);
  ui->dbmText->installEventFilter(this);
  ui->dbeHeading->installEventFilter(this);
  ui->dbmText->setContextMenuPolicy(Qt::DefaultContextMenu);
}

TfAdvertisingAdditional::~TfAdvertisingAdditional() = default;

// Follows the focus of the two watched editors. The event is passed on to the base class in every
// case, so the editors still handle it themselves.
bool TfAdvertisingAdditional::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn) {
    ui->sbSpellCheck->setEnabled(true);
    m_spellTargetText = watched == ui->dbmText;
  } else if (event->type() == QEvent::FocusOut) {
    // Qt has already moved the focus when FocusOut arrives, so this is the widget that gains it.
    // Going from the heading to the text keeps the button enabled, going to the grid disables it.
    QWidget *next = QApplication::focusWidget();
    ui->sbSpellCheck->setEnabled(next == ui->dbmText || next == ui->dbeHeading);
  } else if (event->type() == QEvent::ContextMenu && watched == ui->dbmText) {
    // A correction picked from the menu must be stored.
    reportingDataErrors([&] { editAdvert(); });
  }
  return QDialog::eventFilter(watched, event);
}

// Opens the current record for editing. A pending insert is left as it is, and an empty table has
// no record to edit.
void TfAdvertisingAdditional::editAdvert() {
  db::Table &ads = additionalAdverts();
  if (!advertPending(ads) && !ads.isEmpty())
    ads.edit();
}

void TfAdvertisingAdditional::currentChanged() {
  db::Table &ads = additionalAdverts();
  // Copy and swap need an advert other than the primary one as their source. The active test
  // stands first because the dialog can ask before the table has been opened.
  const bool additional = ads.isActive() && !ads.isEmpty() && !IsPrimaryAdvert(ads);
  ui->bbCopyToPrimary->setEnabled(additional);
  ui->bbSwap->setEnabled(additional);
  updateCount();
}

void TfAdvertisingAdditional::updateCount() {
  // Measures the text in the editor, not the stored field, so the gauge follows each keystroke
  // before anything is posted.
  const TAdvertGauge gauge = AdvertGauge(ui->dbmText->toPlainText());
  ui->lWordCount->setText(gauge.Label);
  ui->pbWords->setValue(gauge.Position);
  const char *name = gauge.Colour == GaugeColour::Red      ? "red"
                     : gauge.Colour == GaugeColour::Yellow ? "yellow"
                                                           : "green";
  ui->pbWords->setProperty("gaugeColour", QString::fromLatin1(name));
  ui->pbWords->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(name));
}

void TfAdvertisingAdditional::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  currentChanged();
}

void TfAdvertisingAdditional::copyToPrimary() {
  if (messageDlg(tr("This will replace the text for the primary Ad"), MsgType::Warning, YesNo) != Yes)
    return;
  // Reached only on an explicit Yes; closing the question counts as a refusal and leaves both
  // adverts alone.
  CopyAdvertOverPrimary(additionalAdverts());
}

void TfAdvertisingAdditional::swapWithPrimary() {
  if (messageDlg(tr("This will swap the text with the primary Ad"), MsgType::Warning, YesNo) != Yes)
    return;
  SwapAdvertWithPrimary(additionalAdverts());
}

void TfAdvertisingAdditional::spellCheck() {
  db::Table &ads = additionalAdverts();
  if (ads.isEmpty())
    return;
  editAdvert();
  // The heading is not checked: only the advert text goes to the checker.
  if (!m_spellTargetText)
    return;
  // The record is updated from its bound editors before the field is read, so words typed but not
  // yet stored are checked too.
  ads.updateRecord();
  QString text = ads.field("Text").asString();
  // The field is written only when the checker answers true; otherwise the advert keeps its text.
  if (documentServices().SpellCheckText(text))
    ads.field("Text").setAsString(text);
}

// Settles a pending change before the dialog ends. If the post throws, accept is not reached, so
// the dialog stays open with the user's text.
void TfAdvertisingAdditional::closeClicked() {
  db::Table &ads = additionalAdverts();
  if (advertPending(ads)) {
    if (confirm(tr("Do you want to save changes?")))
      ads.post();
    else
      ads.cancel();
  }
  accept();
}

// Closing the window drops a pending change without asking, unlike the Close button, which offers
// to save it.
void TfAdvertisingAdditional::closeEvent(QCloseEvent *event) {
  reportingDataErrors([] {
    db::Table &ads = additionalAdverts();
    if (advertPending(ads))
      ads.cancel();
  });
  QDialog::closeEvent(event);
}

void TfAdvertisingAdditional::Execute(int listingCode) {
  // Called only to make sure the data module exists, because the next line uses it directly.
  additionalAdverts();
  dmKivoGlobal()->OpenListingAdverts(listingCode);
  // The adverts must be open before the cursor can move. The buttons and gauge are then set for
  // the first record.
  additionalAdverts().first();
  currentChanged();
  exec();
}

void ShowAdditionalAdvertising(int listingCode) {
  {
    // The inner block destroys the dialog before the check below, so none of its editors or
    // handlers react to the post or cancel.
    TfAdvertisingAdditional form;
    form.Execute(listingCode);
  }
  db::Table &ads = additionalAdverts();
  if (advertPending(ads)) {
    if (messageDlg(QObject::tr("Save Changes"), MsgType::Confirmation, YesNo) == Yes)
      ads.post();
    else
      ads.cancel();
  }
}

}  // namespace kivo

#include "moc_AdditionalAdvertising.cpp"

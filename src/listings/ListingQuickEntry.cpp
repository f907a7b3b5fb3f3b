// The listing quick entry.
#include "listings/ListingQuickEntry.h"

#include "ui_ListingQuickEntry.h"

#include "data/core/KivoGlobalData.h"
#include "data/listings/ListingCopy.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"

#include "db/BDESupport.h"

#include "ui/NewContactLookup.h"
#include "ui/UsefulUi.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QShowEvent>

namespace kivo {

// Collects the reference, address and vendor of a new listing in a modal form and copies them into
// a TNewListingRec. Execute stores the last codes and prefixes before it calls exec, because the
// show event clears the address and vendor and proposes a reference from those values. After that,
// edits run updateControls, which enables OK while CanAccept holds, and tryAccept checks the
// reference before the form closes. The form is kept between calls through this pointer.
QPointer<TfListingQuickEntry> fListingQuickEntry;

// Upper-cases the text in place, so typing "lh1" leaves "LH1", and gives Invalid at the first
// refused character, which makes the edit reject the change. Empty text is Acceptable here; it is
// CanAccept that demands a reference.
QValidator::State TListingRefValidator::validate(QString &input, int &) const {
  input = input.toUpper();
  for (const QChar c : input)
    if (!ValidListingRefCharacter(c))
      return Invalid;
  return Acceptable;
}

TfListingQuickEntry::TfListingQuickEntry(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfListingQuickEntry), qStreets(kKivo, this), qSuburbs(kKivo, this) {
  ui->setupUi(this);
  LookupVendor = [] { return ShowNewContactLookup(); };
  tContact.setDatabaseName(kKivo);
  qStreets.setSql(QStringLiteral("select distinct street, suburb from property order by street"));
  qSuburbs.setSql(QStringLiteral("select distinct suburb from property order by suburb"));
  ui->eStreet->setSource(&qStreetsDS, QStringLiteral("street"));
  ui->eSuburb->setSource(&qSuburbsDS, QStringLiteral("suburb"));
  // The edit is made the validator's parent because setValidator does not take ownership.
  ui->eRef->setValidator(new TListingRefValidator(ui->eRef));

  auto *types = new QButtonGroup(this);
  types->addButton(ui->rbProspectListing, 0);
  types->addButton(ui->rbAvailableListing, 1);
  // idClicked comes from a click and not from setChecked, so prepareForShow has to propose the
  // reference itself after it selects a button.
  connect(types, &QButtonGroup::idClicked, this, [this] {
    proposeReference();
    updateControls();
  });
  connect(ui->bbNewRef, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { newReference(); }); });
  connect(ui->bbLookupVendor, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { lookupVendor(); }); });
  connect(ui->bbClearVendor, &QPushButton::clicked, this, [this] { clearVendor(); });
  connect(ui->eStreet, &QLineEdit::editingFinished, this, [this] { reportingDataErrors([this] { streetLeft(); }); });
  connect(ui->bbOK, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { tryAccept(); }); });
  // Every edit OK depends on re-evaluates it, so OK never stays disabled on a complete form.
  for (QLineEdit *edit : {ui->eRef, ui->eTitInit, ui->eSurname, ui->eGreeting, static_cast<QLineEdit *>(ui->eStNo),
                          static_cast<QLineEdit *>(ui->eStreet), static_cast<QLineEdit *>(ui->eSuburb), ui->eDistrict})
    connect(edit, &QLineEdit::textChanged, this, [this] { updateControls(); });
}

// Done while the members still exist: the child widgets are deleted later, in the base class
// destructor, and a late signal from one of them would reach handlers that use ui and the queries.
TfListingQuickEntry::~TfListingQuickEntry() { disconnectChildrenFrom(this); }

bool TfListingQuickEntry::Execute(const QString &lastListingCode, const QString &lastProspectCode,
                                  const QString &listPrefix, const QString &prospectPrefix, TNewListingRec &result) {
  m_lastListingCode = lastListingCode;
  m_lastProspectCode = lastProspectCode;
  m_listPrefix = listPrefix;
  m_prospectPrefix = prospectPrefix;
  ui->lLastListingCode->setText(lastListingCode);
  ui->lLastProspectCode->setText(lastProspectCode);
  const bool ok = exec() == QDialog::Accepted;
  fillResult(result);
  return ok;
}

// Joins the texts of a group before trimming, so one filled edit satisfies the group: a suburb
// alone passes as the address and a greeting alone as the vendor. Edits holding only spaces count
// as empty.
bool TfListingQuickEntry::CanAccept() const {
  const auto joined = [](std::initializer_list<const QLineEdit *> edits) {
    QString all;
    for (const QLineEdit *e : edits)
      all += e->text();
    return !all.trimmed().isEmpty();
  };
  return joined({ui->eStNo, ui->eStreet, ui->eSuburb, ui->eDistrict}) &&
         joined({ui->eTitInit, ui->eSurname, ui->eGreeting}) && !ui->eRef->text().trimmed().isEmpty();
}

void TfListingQuickEntry::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. Resetting the form then would wipe what the user has typed.
  if (!event->spontaneous())
    reportingDataErrors([this] { prepareForShow(); });
}

void TfListingQuickEntry::prepareForShow() {
  m_refInUse = false;
  clearVendor();
  for (QLineEdit *edit :
       {ui->eStNo, static_cast<QLineEdit *>(ui->eStreet), static_cast<QLineEdit *>(ui->eSuburb), ui->eDistrict})
    edit->clear();
  ui->rbAvailableListing->setChecked(true);
  proposeReference();
  updateControls();
  ui->eRef->setFocus();
  // Streets and suburbs are read again each time: the last listing entered may have added one.
  for (db::Query *q : {&qStreets, &qSuburbs}) {
    q->close();
    q->open();
  }
}

// Replaces whatever the edit holds, so a click on either listing type drops a reference typed
// before it.
void TfListingQuickEntry::proposeReference() {
  const bool prospect = ui->rbProspectListing->isChecked();
  ui->eRef->setText(prospect ? ProposeListingRef(m_lastProspectCode, m_prospectPrefix)
                             : ProposeListingRef(m_lastListingCode, m_listPrefix));
}

void TfListingQuickEntry::newReference() {
  QString prefix;
  if (!inputQuery(QStringLiteral("New Reference Code"), QStringLiteral("Enter the prefix"), prefix))
    return;
  // References are upper case (the edit makes them so), so the prefix is followed as one: "a"
  // proposes the next of the "A" references, not a fresh "A00001" beside them.
  ui->eRef->setText(db::GetNewListingRef(prefix.toUpper()));
}

void TfListingQuickEntry::lookupVendor() {
  const int code = LookupVendor ? LookupVendor() : 0;
  // Nothing chosen: the vendor already on the form stays as it was, as it does when the contact is
  // not found below.
  if (code <= 0)
    return;
  if (!tContact.isActive())
    tContact.open();
  if (!tContact.locate(QStringLiteral("Code"), code))
    return;
  // Stored only after the contact was found, so the code and the three edits name the same
  // contact. The edits are then disabled, because typing over them would leave a name that no
  // longer matches the code.
  m_vendorCode = code;
  ui->eTitInit->setText(tContact.field(QStringLiteral("Tit_Init")).asString());
  ui->eSurname->setText(tContact.field(QStringLiteral("Surname")).asString());
  ui->eGreeting->setText(tContact.field(QStringLiteral("Greeting")).asString());
  for (QLineEdit *edit : {ui->eTitInit, ui->eSurname, ui->eGreeting})
    edit->setEnabled(false);
}

// Goes back to a new vendor, code 0, with the edits open for typing. Clearing a filled edit emits
// textChanged, so OK is disabled again until a name is entered.
void TfListingQuickEntry::clearVendor() {
  m_vendorCode = 0;
  for (QLineEdit *edit : {ui->eTitInit, ui->eSurname, ui->eGreeting}) {
    edit->setEnabled(true);
    edit->clear();
  }
}

// Fills in the suburb that goes with the street, but only while the suburb is empty, so a typed
// one is not replaced.
void TfListingQuickEntry::streetLeft() {
  if (!qStreets.isActive() || qStreets.isEmpty() || !ui->eSuburb->text().isEmpty())
    return;
  // The query's current row counts only when its street is exactly the edit's text. Otherwise a
  // street that is in no row would take the suburb of whichever row happens to be current.
  if (ui->eStreet->text() != qStreets.field(QStringLiteral("street")).asString())
    return;
  const QString suburb = qStreets.field(QStringLiteral("suburb")).asString();
  ui->eSuburb->setText(suburb);
  // Moves the suburb query to the same suburb, since the text was set from code and not picked
  // from its list.
  if (qSuburbs.isActive())
    qSuburbs.locate(QStringLiteral("suburb"), suburb);
}

void TfListingQuickEntry::updateControls() {
  ui->bbOK->setEnabled(CanAccept());
  // A prospect cannot be incomplete, so the box is shown for an available listing only.
  ui->cbIncomplete->setVisible(ui->rbAvailableListing->isChecked());
}

void TfListingQuickEntry::tryAccept() {
  if (!CanAccept())
    return;
  // The key filter can be got round (text set or pasted past it): the whole reference is checked.
  const QString ref = NormalisedListingRef(ui->eRef->text());
  if (const QString problem = NewListingRefProblem(ref, ui->eRef->maxLength()); !problem.isEmpty()) {
    showMessage(problem);
    ui->eRef->setFocus();
    return;
  }
  // Written back so that the edit shows the reference that was checked, and the in-use question
  // below is asked about the same text.
  ui->eRef->setText(ref);
  // Comes last because it may put a question to the user, which is pointless for a malformed
  // reference. A refusal leaves the form open; m_refInUse travels on to the caller through
  // fillResult.
  if (!ConfirmNewListingRef(ref, &m_refInUse))
    return;
  accept();
}

void TfListingQuickEntry::fillResult(TNewListingRec &result) const {
  result.Code = m_vendorCode;
  result.Tit_Init = ui->eTitInit->text();
  result.Surname = ui->eSurname->text();
  result.Greeting = ui->eGreeting->text();
  result.St_No = ui->eStNo->text();
  result.Street = ui->eStreet->text();
  result.Suburb = ui->eSuburb->text();
  result.District = ui->eDistrict->text();
  result.Ref = NormalisedListingRef(ui->eRef->text());
  result.RefInUse = m_refInUse;
  // The type button is tested first, so a prospect gives "P" even when the hidden incomplete box
  // is ticked. An available listing gives "I" with the tick and "A" without it.
  if (ui->rbProspectListing->isChecked())
    result.Status = QStringLiteral("P");
  else
    result.Status = ui->cbIncomplete->isChecked() ? QStringLiteral("I") : QStringLiteral("A");
}

void TfListingQuickEntry::keyPressEvent(QKeyEvent *event) {
  // Enter moves on from an edit, as in the other entry screens; OK takes it elsewhere.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Handled before QDialog sees the key, as its own Enter handling would press the default button
  // while the user is still going through the edits.
  if (enter && qobject_cast<QLineEdit *>(focusWidget())) {
    focusNextChild();
    return;
  }
  if (enter && ui->bbOK->isEnabled()) {
    ui->bbOK->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ShowListingQuickEntry(const QString &lastListingCode, const QString &lastProspectCode, const QString &listPrefix,
                           const QString &prospectPrefix, TNewListingRec &result) {
  return CheckAndCreateForm(fListingQuickEntry)
      ->Execute(lastListingCode, lastProspectCode, listPrefix, prospectPrefix, result);
}

}  // namespace kivo

#include "moc_ListingQuickEntry.cpp"

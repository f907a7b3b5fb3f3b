// The property inspection editor.
#include "contacts/PropertyInspection.h"

#include "ui_PropertyInspection.h"

#include "contacts/ActivityTextInsertion.h"
#include "contacts/ContactEntry.h"
#include "data/contacts/PropertyInspectionData.h"
#include "data/core/FieldAccess.h"
#include "ui/ContLkup.h"
#include "ui/DateSelector2.h"
#include "ui/ListLkup.h"
#include "ui/UsefulUi.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "db/DbError.h"

#include <QKeyEvent>
#include <QPushButton>

namespace kivo {

using fields::text;

// Records property visits one after another, with the form holding the typed text and the module
// the records found and the visit row. Typing in the agent, contact or listing edit searches at
// each keystroke, while the lookup buttons pick by code; either way showNames then shows what is
// settled, going by the module's Missing list. Prepare comes before exec, as it starts the visit
// and hides what a given contact already decides. SaveVisit leaves the form open for the next
// visit, and done cancels an unfinished one. The module is held by reference and must outlive the
// form.
TfPropertyInspection::TfPropertyInspection(T__dmPropertyInspections &module, QWidget *parent)
    : TStdForm(parent), ui(std::make_unique<Ui::TfPropertyInspection>()), m_dm(module) {
  ui->setupUi(this);
  FormCreate();
  // With autoDefault left on, Enter could press a button; in this form it moves to the next
  // control, see keyPressEvent.
  for (QPushButton *b : findChildren<QPushButton *>())
    b->setAutoDefault(false);
  ui->edComment->setMaxLength(m_dm.tActivity.field(QStringLiteral("Description")).size());

  // textEdited fires for the user's typing but not for setText, so a code filled in after a lookup
  // starts no second search that could replace the picked record.
  connect(ui->edAgent, &QLineEdit::textEdited, this, [this](const QString &t) {
    guarded([&] { m_dm.FindSper(t); });
    // Outside the guard, so the names are brought up to date even after a search that failed with
    // a database error.
    showNames();
  });
  connect(ui->edContact, &QLineEdit::textEdited, this, [this](const QString &t) {
    guarded([&] { m_dm.FindContact(t); });
    showNames();
  });
  connect(ui->edListing, &QLineEdit::textEdited, this, [this](const QString &t) {
    guarded([&] { m_dm.FindListing(t); });
    showNames();
  });
  connect(ui->edComment, &QLineEdit::textChanged, this, [this] { updateSave(); });
  connect(ui->bbLookupAgent, &QToolButton::clicked, this, [this] { guarded([this] { lookupAgent(); }); });
  connect(ui->bbLookupContact, &QToolButton::clicked, this, [this] { guarded([this] { lookupContact(); }); });
  connect(ui->bbLookupListing, &QToolButton::clicked, this, [this] { guarded([this] { lookupListing(); }); });
  connect(ui->bbDate, &QToolButton::clicked, this, [this] { guarded([this] { chooseDate(); }); });
  connect(ui->bbEditContact, &QPushButton::clicked, this, [this] { guarded([this] { editContact(); }); });
  connect(ui->bbNewContact, &QPushButton::clicked, this, [this] { guarded([this] { newContact(); }); });
  connect(ui->bbSave, &QPushButton::clicked, this, [this] { guarded([this] { SaveVisit(); }); });
  connect(ui->bbInsertText, &QPushButton::clicked, this, [this] { guarded([this] { insertStandardText(); }); });
  connect(ui->bbAddText, &QPushButton::clicked, this, [this] { guarded([this] { addToStandardText(); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfPropertyInspection::~TfPropertyInspection() = default;

void TfPropertyInspection::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

void TfPropertyInspection::Prepare(int contactCode) {
  m_dm.StartVisit();
  ui->edDate->setText(DateToStr(m_dm.RememberedDate()));
  // With code 0, or a contact the module does not accept, all controls stay visible and the user
  // chooses. Nothing here shows hidden controls again, which fits ShowPropertyInspectionEditor
  // making a new form for each call.
  if (contactCode != 0 && m_dm.UseContact(contactCode)) {
    for (QWidget *w : {static_cast<QWidget *>(ui->edContact), static_cast<QWidget *>(ui->bbLookupContact),
                       static_cast<QWidget *>(ui->bbEditContact), static_cast<QWidget *>(ui->bbNewContact)})
      w->hide();
    // The contact's own salesperson is the agent. A contact of the office, or of a salesperson
    // who has left, has no current one to take: the agent is chosen here, starting on the
    // acting salesperson.
    if (!m_dm.Missing().contains(QLatin1String("agent")))
      ui->gbAgent->hide();
    else if (m_dm.UseActingSalesperson())
      ui->edAgent->setText(text(m_dm.tSper, "LinkCode"));
  }
  showNames();
  updateSave();
}

void TfPropertyInspection::showNames() {
  // The datasets may stand on a row that is not the visit's choice, so a name is shown only when
  // Missing does not list that part.
  const QStringList missing = m_dm.Missing();
  ui->lblAgentName->setText(missing.contains(QLatin1String("agent")) ? QString() : text(m_dm.tSper, "FullName"));
  ui->lblContactName->setText(missing.contains(QLatin1String("contact")) ? QString() : text(m_dm.tContact, "FullName"));
  // A listing can be settled while its property dataset is empty; the address is then blank.
  ui->lblListingAddress->setText(missing.contains(QLatin1String("listing")) || m_dm.tProperty.isEmpty()
                                     ? QString()
                                     : text(m_dm.tProperty, "Address"));
}

// A comment of blanks alone keeps Save disabled.
void TfPropertyInspection::updateSave() { ui->bbSave->setEnabled(!ui->edComment->text().trimmed().isEmpty()); }

void TfPropertyInspection::SaveVisit() {
  // The button's state doubles as the test for a comment, so a call that does not come from the
  // button is held to the same rule.
  if (!ui->bbSave->isEnabled())
    return;
  db::Dataset &visit = m_dm.tActivity;
  // After a save the row is no longer being edited, so the next visit starts here. A visit refused
  // below for its date is still in Insert or Edit, and the next try reuses it.
  if (visit.state() != db::DatasetState::Insert && visit.state() != db::DatasetState::Edit)
    m_dm.StartVisit();
  const QDate date = StrToDate(ui->edDate->text().trimmed());
  if (!date.isValid()) {
    messageDlg(QStringLiteral("Enter the date of the visit. Nothing was saved."), MsgType::Warning, Ok);
    return;
  }
  visit.field(QStringLiteral("Date_")).setAsDate(date);
  visit.field(QStringLiteral("Description")).setAsString(ui->edComment->text().trimmed());
  // The module decides whether the visit is complete and returns the parts still lacking. A list
  // of "agent" and "listing" ends the message with "find or pick the agent, listing."
  const QStringList missing = m_dm.SaveVisit();
  if (!missing.isEmpty()) {
    messageDlg(QStringLiteral("The visit was not saved: find or pick the %1.").arg(missing.join(QStringLiteral(", "))),
               MsgType::Warning, Ok);
    return;
  }
  // Reached only after a successful save. Just the comment is cleared; the agent, contact and
  // listing texts stay for the next visit.
  ui->edComment->clear();
  ui->edDate->setText(DateToStr(m_dm.RememberedDate()));
  updateSave();
  // Focus goes to the first entry still in use: with the agent and contact hidden by Prepare, that
  // is the listing. isVisibleTo asks about hiding within the form, so the answer does not depend
  // on the form itself being on screen.
  for (QLineEdit *e : {ui->edAgent, ui->edContact, ui->edListing})
    if (e->isVisibleTo(this) && e->isEnabled()) {
      e->setFocus();
      break;
    }
}

void TfPropertyInspection::lookupAgent() {
  TContactLookUp *lookup = CheckAndCreateForm(ContactLookUp);
  const int code = lookup->LookupContactByStatus(nullptr, QStringLiteral("Code"), QStringLiteral("SP"));
  // A cancelled lookup (code 0) or a refused pick leaves the typed text alone.
  if (code != 0 && m_dm.PickSper(code))
    ui->edAgent->setText(text(m_dm.tSper, "LinkCode"));
  showNames();
}

void TfPropertyInspection::lookupContact() {
  TContactLookUp *lookup = CheckAndCreateForm(ContactLookUp);
  // The salesperson's code is read only when an agent is settled; otherwise an empty one is passed
  // to the lookup.
  const QString sper = m_dm.Missing().contains(QLatin1String("agent")) ? QString() : text(m_dm.tSper, "LinkCode");
  const int code = lookup->LookupContactOfSalesperson(nullptr, QStringLiteral("code"), sper);
  if (code != 0 && m_dm.PickContact(code))
    ui->edContact->setText(text(m_dm.tContact, "LinkCode"));
  showNames();
}

void TfPropertyInspection::lookupListing() {
  const int code = ShowListingLookup(nullptr, QStringLiteral("Code"));
  if (code != 0 && m_dm.PickListing(code))
    ui->edListing->setText(text(m_dm.tListing, "Ref"));
  showNames();
}

void TfPropertyInspection::chooseDate() {
  QDate date = StrToDate(ui->edDate->text().trimmed());
  // An unreadable date is passed on as not valid, and the edit changes only when a day is chosen.
  if (SelectDatePopupControl(date, date.isValid(), ui->edDate, true))
    ui->edDate->setText(DateToStr(date));
}

void TfPropertyInspection::editContact() {
  // Without a settled contact, tContact's current row must not be opened for editing.
  if (m_dm.Missing().contains(QLatin1String("contact")))
    return;
  ContactEntry().EditContactRefresh(m_dm.tContact.field(fields::kCode).asString(), &m_dm.tContact);
  showNames();
}

void TfPropertyInspection::newContact() {
  // When the module creates no contact, the edit keeps its text and no editor opens.
  if (!m_dm.NewContact())
    return;
  // Filled in before the editor opens, so the form already shows the new contact's code behind it.
  ui->edContact->setText(text(m_dm.tContact, "LinkCode"));
  editContact();
}

void TfPropertyInspection::insertStandardText() {
  QString picked;
  if (ShowActivityTextInsertion(1, picked).isEmpty())
    return;
  // insert() replaces a selection and stops at the maximum length set in the constructor.
  ui->edComment->insert(picked);
  ui->edComment->setFocus();
  ui->edComment->end(false);
}

void TfPropertyInspection::addToStandardText() {
  if (messageDlg(QStringLiteral("Add To Standard Text"), MsgType::Confirmation, YesNo) == No)
    return;
  if (!TfActivityTextInsertion::AddStandardText(ui->edComment->text()))
    messageDlg(QStringLiteral("Already Present"), MsgType::Information, Ok);
}

void TfPropertyInspection::lookup(QWidget *focused) {
  // An edit and its button count alike, so F4 works from either; focus anywhere else does nothing.
  if (focused == ui->edAgent || focused == ui->bbLookupAgent)
    lookupAgent();
  else if (focused == ui->edContact || focused == ui->bbLookupContact)
    lookupContact();
  else if (focused == ui->edListing || focused == ui->bbLookupListing)
    lookupListing();
  else if (focused == ui->edDate || focused == ui->bbDate)
    chooseDate();
}

void TfPropertyInspection::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_F4) {
    guarded([this] { lookup(focusWidget()); });
    return;
  }
  // QLineEdit lets Enter travel on to the dialog, where the base class would look for a default
  // button to press. Returning here prevents that; with focus on other widgets, Enter is handled
  // as usual.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && qobject_cast<QLineEdit *>(focusWidget())) {
    // Enter moves on as Tab does.
    focusNextChild();
    return;
  }
  TStdForm::keyPressEvent(event);
}

void TfPropertyInspection::done(int result) {
  // Every way of closing ends here, so a visit started but not saved is cancelled before the
  // dialog finishes.
  m_dm.CancelVisit();
  TStdForm::done(result);
}

void ShowPropertyInspectionEditor(int contactCode) {
  try {
    // The module is declared before the form and so destroyed after it, as the form's reference
    // requires.
    T__dmPropertyInspections module;
    TfPropertyInspection form(module);
    form.Prepare(contactCode);
    form.exec();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_PropertyInspection.cpp"

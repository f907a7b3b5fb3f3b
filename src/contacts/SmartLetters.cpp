// The smart-letter dialog over the activity module.
#include "contacts/SmartLetters.h"

#include "ui_SmartLetters.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "data/contacts/AddActivityDS.h"
#include "data/contacts/LetterFile.h"
#include "data/core/StdCalcFields.h"
#include "db/DbError.h"
#include "services/DocumentServices.h"
#include "ui/DateSelector2.h"
#include "ui/ListLkup.h"
#include "ui/NewContactLookup.h"
#include "ui/UsefulUi.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace kivo {

// Records a letter activity for a contact, a listing or both. Execute begins the activity in the
// module, the lookup, letter and date handlers write into its fields, and SetPanels redraws the
// form from those fields. The handlers run through guarded, which reports database errors and then
// redraws. done ends the activity: it posts on OK, cancels it otherwise, and drops m_module, which
// is set only while an activity is open.
QPointer<TfSmartLetter> fSmartLetter;

namespace SmartLetters {

const QString kBadDate = QStringLiteral("Please Enter a Correct Date, Including / between day/month/Year");

bool editing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// A closed or empty dataset gives an empty text, so a field is read only where there is a row.
QString text(db::Dataset &ds, const char *field) {
  return ds.isActive() && !ds.isEmpty() ? ds.field(QLatin1String(field)).asString() : QString();
}

}  // namespace SmartLetters

// The contact decides first: with no contact the answer is vendors, whether or not there is a
// listing. Contact 12 without a listing gives contacts only, and with a listing both kinds,
// vendors first.
QList<TLetterType> SmartLetterTypes(bool hasContact, bool hasListing) {
  const TLetterType vendors = LetterType(LetterKind::Vendors);
  const TLetterType contacts = LetterType(LetterKind::Contacts);
  if (!hasContact)
    return {vendors};
  if (hasListing)
    return {vendors, contacts};
  return {contacts};
}

TfSmartLetter::TfSmartLetter(QWidget *parent) : QDialog(parent), ui(new Ui::TfSmartLetter) {
  ui->setupUi(this);
  ui->cbRelative->setChecked(true);
  connect(ui->sbLookupContact, &QAbstractButton::clicked, this, [this] { guarded([this] { LookupContact(); }); });
  connect(ui->sbLookupListing, &QAbstractButton::clicked, this, [this] { guarded([this] { LookupListing(); }); });
  connect(ui->bSelectLetter, &QAbstractButton::clicked, this, [this] { guarded([this] { SelectLetter(); }); });
  connect(ui->sbCalendar, &QAbstractButton::clicked, this, [this] { guarded([this] { SelectDate(); }); });
  // editingFinished also comes when the box merely loses the focus, so the modified flag limits
  // the commit to text the user has typed. The visibility test keeps a hidden form from
  // committing.
  connect(ui->dbeDate, &QLineEdit::editingFinished, this, [this] {
    if (isVisible() && ui->dbeDate->isModified())
      guarded([this] { commitDate(); });
  });
  connect(ui->bbOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

// The handlers are cut off while ui still exists. The child widgets are deleted later, by the base
// class, when the members that the handlers use are already gone.
TfSmartLetter::~TfSmartLetter() { disconnectChildrenFrom(this); }

// Abort ends the step without a message. The redraw comes after a failure too, so the form shows
// what the module really holds; with no module open there is nothing to draw from.
void TfSmartLetter::guarded(const std::function<void()> &step) {
  try {
    step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  }
  if (m_module)
    SetPanels();
}

bool TfSmartLetter::Execute(int contact, int listing) {
  m_module = &Create_dmAddActivity();
  m_contactGiven = contact != 0;
  m_listingGiven = listing != 0;
  // The activity must be begun before its fields are filled below.
  m_module->BeginActivity(contact, listing, 0, 0);
  db::Dataset &a = m_module->Activity;
  a.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("L"));
  a.field(QStringLiteral("ShowOn")).setAsString(QStringLiteral("N"));
  a.field(QStringLiteral("Completed")).setAsString(QStringLiteral("N"));
  a.field(QStringLiteral("Description")).clear();
  // A contact or listing given by the caller is fixed for this run; its lookup button shows only
  // when the code passed was 0.
  ui->sbLookupContact->setVisible(!m_contactGiven);
  ui->sbLookupListing->setVisible(!m_listingGiven);
  ui->dbeDate->setModified(false);
  SetPanels();
  return exec() == QDialog::Accepted;
}

// Needs an open module. Names and addresses are blanked when their code is 0, so the kept form
// shows nothing from an earlier run.
void TfSmartLetter::SetPanels() {
  T__dmAddActivity &m = *m_module;
  const bool hasContact = m.ContactCode() != 0;
  ui->pContact->setVisible(hasContact);
  ui->lContactName->setText(hasContact ? SmartLetters::text(m.Contact, "FullName") : QString());
  ui->lContactAdd1->setText(hasContact ? SmartLetters::text(m.Contact, "Add1") : QString());
  ui->lContactAdd2->setText(hasContact ? SmartLetters::text(m.Contact, "Add2") : QString());
  ui->lContactAdd3->setText(hasContact ? SmartLetters::text(m.Contact, "Add3") : QString());
  const bool hasListing = m.ListingCode() != 0;
  ui->pListing->setVisible(hasListing);
  ui->lListingRef->setText(hasListing ? SmartLetters::text(m.Listing, "Ref") : QString());
  ui->lListingStreet->setText(hasListing ? SmartLetters::text(m.Prop, "StreetFull") : QString());
  ui->lListingDistrict->setText(hasListing ? SmartLetters::text(m.Prop, "District") : QString());
  ui->lListingSuburb->setText(hasListing ? SmartLetters::text(m.Prop, "Suburb") : QString());
  const QString description = m.Activity.field(QStringLiteral("Description")).asString();
  ui->dbeDescription->setText(description);
  // The description holds the letter's name, so OK stays disabled until a letter has been
  // selected.
  ui->bbOK->setEnabled(!description.trimmed().isEmpty());
  // A date still being typed is left alone. In other cases the stored date is put back, which also
  // replaces a rejected entry once the box has lost the focus.
  if (!ui->dbeDate->hasFocus() || !ui->dbeDate->isModified()) {
    ui->dbeDate->setText(DateToStr(m.Activity.field(QStringLiteral("Date_")).asDate()));
    ui->dbeDate->setModified(false);
  }
}

void TfSmartLetter::LookupContact() {
  const int code = ShowNewContactLookup();
  if (code == 0)
    return;
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Contact")).setAsInteger(code);
  // The links are followed after the new code is stored; the redraw in guarded then reads the
  // contact's name and address from the module.
  m_module->FollowLinks();
}

void TfSmartLetter::LookupListing() {
  const int code = ShowListingLookup(nullptr, QStringLiteral("Code"));
  if (code == 0)
    return;
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Listing")).setAsInteger(code);
  m_module->FollowLinks();
}

void TfSmartLetter::SelectLetter() {
  const QList<TLetterType> types = SmartLetterTypes(m_module->ContactCode() != 0, m_module->ListingCode() != 0);
  QString file;
  const bool chosen = documentServices().GetLetterFileName(types, file);
  m_module->EnsureEditing();
  db::Field description = m_module->Activity.field(QStringLiteral("Description"));
  // Leaving the letter choice without a file empties the description, even if a letter was
  // selected before, and so disables OK again.
  if (!chosen || file.isEmpty())
    description.clear();
  else
    description.setAsString(StoredLetterName(file, ui->cbRelative->isChecked()));
}

void TfSmartLetter::SelectDate() {
  QDate date = StrToDate(ui->dbeDate->text(), RuleNow().date());
  // The popup starts from the typed date when it can be read. Without a pick, the field and the
  // typed text both stay as they are.
  if (!SelectDatePopupControl(date, date.isValid(), ui->dbeDate, true))
    return;
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Date_")).setAsDate(date);
  ui->dbeDate->setModified(false);
}

// Moves the typed date into the activity and answers false, after a message, when it cannot be
// read. The field is written only if the date differs, so an unchanged date does not put the
// activity into editing.
bool TfSmartLetter::commitDate() {
  const QDate date = StrToDate(ui->dbeDate->text(), RuleNow().date());
  if (!date.isValid()) {
    messageDlg(SmartLetters::kBadDate, MsgType::Error, Ok);
    return false;
  }
  db::Field field = m_module->Activity.field(QStringLiteral("Date_"));
  if (field.asDate() != date) {
    m_module->EnsureEditing();
    field.setAsDate(date);
  }
  ui->dbeDate->setModified(false);
  return true;
}

// Every way of closing the dialog comes through here. Returning without calling QDialog::done
// keeps it open, which is how a refused OK lets the user go on.
void TfSmartLetter::done(int result) {
  if (!m_module) {
    QDialog::done(result);
    return;
  }
  if (result == QDialog::Accepted) {
    bool posted = false;
    try {
      // The description is tested first, so a missing letter stops the save before the date is
      // looked at. commitDate then picks up a date typed but not yet stored, before the post.
      if (ui->dbeDescription->text().trimmed().isEmpty() || !commitDate()) {
        SetPanels();
        return;
      }
      posted = m_module->PostActivity(nullptr);
    } catch (const db::DbError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
    } catch (const db::Abort &) {
    }
    SetPanels();
    if (!posted)
      return;  // what was entered stays, to correct or to cancel
  } else {
    // A failed cancel is reported, but the dialog still closes.
    try {
      m_module->CancelActivity();
    } catch (const db::DbError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
    }
  }
  // Cleared before the form closes, so that guarded no longer redraws and a further done goes
  // straight to the base class.
  m_module = nullptr;
  QDialog::done(result);
}

// A database error while the activity is being set up ends here as a message, and the caller gets
// false, as on Cancel.
bool ShowSmartLetterAdd(int contact, int listing) {
  try {
    return CheckAndCreateForm(fSmartLetter)->Execute(contact, listing);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
  return false;
}

}  // namespace kivo

#include "moc_SmartLetters.cpp"

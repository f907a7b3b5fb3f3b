// Open-home visitor entry.
#include "contacts/OHCont.h"

#include "ui_OHCont.h"

#include "contacts/ActivityTextInsertion.h"
#include "contacts/ContactEntry.h"
#include "data/contacts/OHContDS.h"
#include "data/core/FieldAccess.h"
#include "ui/DatasetModel.h"
#include "ui/DateSelector2.h"
#include "ui/NewContactLookup.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "db/DbError.h"

#include <QPushButton>

namespace kivo {

// Runs the modal entry of open-home visitors: the form holds the edits and labels, while the
// module m_dm holds the datasets and does the saving. ShowOHContacts creates the form when needed
// and calls Prepare before exec, so that listing, date and a fresh visitor row are in place. Typed
// names stay in the edits until a save or the add/edit button copies them into the row, and
// showVisitor then redraws everything from the row's state. Closing goes through done, which drops
// a row still waiting.
QPointer<TOHContacts> OHContacts;

using fields::text;

TOHContacts::TOHContacts(QWidget *parent)
    : TStdForm(parent), ui(std::make_unique<Ui::TOHContacts>()), m_dm(std::make_unique<T__dmOpenHomeContacts>()) {
  ui->setupUi(this);
  FormCreate();
  // The edit takes no more characters than the Description field it is saved to.
  ui->edComments->setMaxLength(m_dm->Act1.field(QStringLiteral("Description")).size());
  m_visits = new DatasetModel(&m_dm->Act1_DS, this);
  m_visits->setColumns({QStringLiteral("Date_"), QStringLiteral("ContactName"), QStringLiteral("Description")},
                       {QStringLiteral("Date"), QStringLiteral("Contact"), QStringLiteral("Comment")});
  m_visits->setReadOnly(true);
  ui->gridOtherVisits->setModel(m_visits);
  // Push buttons in a QDialog are autoDefault, so Enter in an edit could press one of them. All
  // are switched off here, and commentEdited switches Save back on while there is a comment.
  for (QPushButton *b : findChildren<QPushButton *>())
    b->setAutoDefault(false);

  // textChanged also fires for text set by the program, so a day picked in chooseDate reaches the
  // module by the same path as a typed one.
  connect(ui->edDate, &QLineEdit::textChanged, this, [this] { guarded([this] { dateEdited(); }); });
  connect(ui->edComments, &QLineEdit::textChanged, this, [this] { commentEdited(); });
  connect(ui->bbSave, &QPushButton::clicked, this, [this] { guarded([this] { SaveVisitor(); }); });
  connect(ui->bbFindContacts, &QPushButton::clicked, this, [this] { guarded([this] { findContacts(); }); });
  connect(ui->bbAddEditContact, &QPushButton::clicked, this, [this] { guarded([this] { addOrEditContact(); }); });
  connect(ui->bbEdit, &QPushButton::clicked, this, [this] { guarded([this] { editContact(); }); });
  connect(ui->bbInsertText, &QPushButton::clicked, this, [this] { guarded([this] { insertStandardText(); }); });
  connect(ui->bbAddText, &QPushButton::clicked, this, [this] { guarded([this] { addToStandardText(); }); });
  connect(ui->bbDate, &QToolButton::clicked, this, [this] { guarded([this] { chooseDate(); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

TOHContacts::~TOHContacts() = default;

void TOHContacts::guarded(const std::function<void()> &action) {
  try {
    // Only database errors become a message here; other exceptions pass through.
    action();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

void TOHContacts::Prepare(const QString &listingCode, const QDate &date) {
  const QDate day = date.isValid() ? date : QDate::currentDate();
  // A missing listing only warns. The rest still runs, and showListing blanks its labels when the
  // dataset is empty.
  if (!m_dm->OpenListing(listingCode))
    messageDlg(QStringLiteral("Listing %1 was not found.").arg(listingCode), MsgType::Warning, Ok);
  m_dm->ApplyVisitorFilter();
  {
    // With the signal blocked, dateEdited does not run from here. The direct SetVisitDate call
    // below sets the date once, even when the text equals that of the last opening and setText
    // would emit nothing.
    const QSignalBlocker block(ui->edDate);
    ui->edDate->setText(DateToStr(day));
  }
  m_dm->SetVisitDate(day);
  m_dm->StartVisitor();
  ui->edComments->clear();
  showListing();
  showVisitor();
}

QDate TOHContacts::EnteredDate(QTime *time) const {
  if (time)
    *time = QTime();
  const QString entered = ui->edDate->text().simplified();
  if (entered.isEmpty())
    return {};
  // The first blank parts day from time: "12/5/2024 13:00" gives the day "12/5/2024" and the time
  // text "13:00". simplified() has already cut runs of blanks to one.
  const qsizetype blank = entered.indexOf(QLatin1Char(' '));
  const QString day = blank < 0 ? entered : entered.left(blank);
  QDate date = StrToDate(day);
  // Tried only when the short date format rejects the text; day comes before month, so "12/5/2024"
  // read here is 12 May.
  if (!date.isValid())
    date = QDate::fromString(day, QStringLiteral("d/M/yyyy"));
  if (blank >= 0) {
    const QTime at = StrToTime(entered.mid(blank + 1));
    // An unreadable time rejects the whole entry, so it is not saved as if no time had been typed.
    if (!at.isValid())
      return {};
    if (time)
      *time = at;
  }
  // The date can be invalid here with `time` already set, as for "x 13:00". Callers must test the
  // date itself; chooseDate uses this to keep the time while a new day is picked.
  return date;
}

void TOHContacts::showListing() {
  db::Dataset &l = m_dm->Listings;
  const bool any = !l.isEmpty();
  auto shown = [&](const char *name) { return any ? text(l, name) : QString(); };
  ui->lblRef->setText(shown("Ref"));
  ui->lblAddress->setText(shown("PropAddress"));
  ui->lblPrice->setText(shown("CurrPrice"));
  // Trimming removes the joining blank when one part is empty: "3" with no comment shows "3".
  ui->lblBeds->setText(any ? QString(text(l, "Bedrooms") + QLatin1Char(' ') + text(l, "BedCmt")).trimmed() : QString());
  ui->lblCat->setText(shown("Category"));
  ui->lblStyle->setText(shown("Style"));
}

void TOHContacts::showVisitor() {
  db::Dataset &c = m_dm->contact;
  // There are three cases: a row being inserted gives empty, editable name edits; an existing
  // contact gives filled, read-only ones; no contact at all gives empty, read-only ones.
  const bool inserting = c.state() == db::DatasetState::Insert;
  const bool any = inserting || !c.isEmpty();
  for (QLineEdit *e : {ui->edTitInit, ui->edSurname, ui->edCompany}) {
    e->setReadOnly(!inserting);
    // This also discards a name typed but not yet copied into the row, so callers copy it first if
    // it is to be kept.
    e->clear();
  }
  if (!inserting && any) {
    ui->edTitInit->setText(text(c, "Tit_Init"));
    ui->edSurname->setText(text(c, "Surname"));
    ui->edCompany->setText(text(c, "Company"));
  }
  ui->lblFullName->setText(any && !inserting ? text(c, "FullName") : QString());
  ui->lblGreeting->setText(any && !inserting ? text(c, "Greeting") : QString());
  ui->lblLookFor->setText(any && !inserting ? text(c, "LookForDescPlus") : QString());
  ui->lblStatus->setText(any && !inserting ? text(c, "Status") : QString());
  ui->lblPhone->setText(any && !inserting ? text(c, "PhoneDetails") : QString());
}

void TOHContacts::dateEdited() {
  const QDate date = EnteredDate();
  // An unreadable date shows what an empty one does: the listing's every activity.
  m_dm->SetVisitDate(date);
}

void TOHContacts::commentEdited() {
  const bool any = !ui->edComments->text().isEmpty();
  // Enter saves only while there is a comment.
  ui->bbSave->setDefault(any);
  ui->bbSave->setAutoDefault(any);
}

void TOHContacts::SaveVisitor() {
  db::Dataset &c = m_dm->contact;
  // Names are copied only into a new row; for a chosen contact the edits are read-only copies and
  // are not written back.
  if (c.state() == db::DatasetState::Insert) {
    c.field(QStringLiteral("Tit_Init")).setAsString(ui->edTitInit->text().trimmed());
    c.field(QStringLiteral("Surname")).setAsString(ui->edSurname->text().trimmed());
    c.field(QStringLiteral("Company")).setAsString(ui->edCompany->text().trimmed());
  }
  using R = T__dmOpenHomeContacts::SaveResult;
  QTime time;
  const QDate date = EnteredDate(&time);
  switch (m_dm->SaveVisitor(date, ui->edComments->text(), time)) {
  case R::NoVisitor:
    messageDlg(QStringLiteral("No visitor chosen or named: find a contact or enter the visitor's name. Nothing was "
                              "saved."),
               MsgType::Warning, Ok);
    // Each refusal returns before the clearing below, so the typed name and comment stay in place
    // for another try.
    return;
  case R::NoListing:
    messageDlg(QStringLiteral("There is no listing for this open home. Nothing was saved."), MsgType::Warning, Ok);
    return;
  case R::NoDate:
    messageDlg(QStringLiteral("Enter the date of the open home. Nothing was saved."), MsgType::Warning, Ok);
    return;
  case R::Saved:
  // A visit already recorded is handled like a saved one: no message, and the form is cleared for
  // the next visitor.
  case R::AlreadyRecorded: break;
  }
  ui->edComments->clear();
  ui->bbSave->setDefault(false);
  showVisitor();
}

void TOHContacts::findContacts() {
  // The waiting row is dropped before the lookup opens, so this happens even when the user then
  // picks nobody and the code is 0.
  m_dm->CancelVisitor();
  const int code = ShowNewContactLookup();
  if (code != 0 && !m_dm->ChooseVisitor(code))
    messageDlg(QStringLiteral("That contact belongs to another salesperson."), MsgType::Warning, Ok);
  showVisitor();
}

void TOHContacts::addOrEditContact() {
  db::Dataset &c = m_dm->contact;
  // The typed name must be in the row before the module is asked to add it, because showVisitor
  // below clears the edits.
  if (c.state() == db::DatasetState::Insert) {
    c.field(QStringLiteral("Tit_Init")).setAsString(ui->edTitInit->text().trimmed());
    c.field(QStringLiteral("Surname")).setAsString(ui->edSurname->text().trimmed());
    c.field(QStringLiteral("Company")).setAsString(ui->edCompany->text().trimmed());
  }
  m_dm->AddOrEditVisitor();
  showVisitor();
  editContact();
}

void TOHContacts::editContact() {
  db::Dataset &c = m_dm->contact;
  // A row still being inserted is not opened for editing. addOrEditContact relies on this when its
  // row remains unposted.
  if (c.isEmpty() || c.state() == db::DatasetState::Insert)
    return;
  ContactEntry().EditContactRefresh(c.field(fields::kCode).asString(), &c);
}

void TOHContacts::insertStandardText() {
  QString picked;
  if (ShowActivityTextInsertion(1, picked).isEmpty())
    return;
  // insert() puts the text at the cursor, replaces a selection and keeps to the edit's maximum
  // length.
  ui->edComments->insert(picked);
  ui->edComments->setFocus();
  ui->edComments->end(false);
}

void TOHContacts::addToStandardText() {
  if (messageDlg(QStringLiteral("Add To Standard Text"), MsgType::Confirmation, YesNo) == No)
    return;
  if (!TfActivityTextInsertion::AddStandardText(ui->edComments->text()))
    messageDlg(QStringLiteral("Already Present"), MsgType::Information, Ok);
}

void TOHContacts::chooseDate() {
  QTime time;
  // When the entry is unreadable, date.isValid() tells the selector that there is no day to start
  // from.
  QDate date = EnteredDate(&time);
  // The chosen day keeps the time typed after the date.
  if (SelectDatePopupControl(date, date.isValid(), ui->edDate, true))
    ui->edDate->setText(time.isValid() ? DateToStr(date) + QLatin1Char(' ') + TimeToStr(time) : DateToStr(date));
}

// Qt brings accept, reject and the window's close button here, so one override covers every way of
// closing the dialog.
void TOHContacts::done(int result) {
  // The visitor row waiting for a name is never posted by closing.
  m_dm->CancelVisitor();
  TStdForm::done(result);
}

void ShowOHContacts(const QString &listingCode, const QDate &date, const QTime & /*time*/) {
  try {
    // The QPointer turns null if the form is destroyed, so the next call builds a new one;
    // otherwise the same form is prepared again.
    if (!OHContacts)
      OHContacts = new TOHContacts();
    OHContacts->Prepare(listingCode, date);
    OHContacts->exec();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_OHCont.cpp"

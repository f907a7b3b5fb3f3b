// The address-book exchange window.
#include "contacts/OutlookSync.h"

#include "data/listings/KivoStdListDataSet.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "ui/JobRunner.h"
#include "ui/NewContactLookup.h"

#include "ui_OutlookSync.h"

#include <QAction>
#include <QDesktopServices>

namespace kivo {

namespace OutlookSync {

// A button that shows and triggers an action, as the form's action buttons do.
void linkButton(QPushButton *button, QAction *action) {
  const auto follow = [button, action] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
  };
  // Called once by hand, because changed() reports only later changes and the button would
  // otherwise start with its own text and state.
  follow();
  // The button is the connection's context, so the connection ends with it and the lambda cannot
  // use a destroyed button.
  QObject::connect(action, &QAction::changed, button, follow);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

}  // namespace OutlookSync

TfOutlookSync::TfOutlookSync(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfOutlookSync), m_lookup([] { return ShowNewContactLookup(); }) {
  ui->setupUi(this);
  m_book = OpenAddressBook([](const QUrl &url) { return QDesktopServices::openUrl(url); });
  m_data = std::make_unique<TKivoStdListData>();
  m_data->Contact.open();
  // The exchange is given references to the book and the contact table, so both must exist first.
  // It is declared after them in the class and is therefore destroyed before them.
  m_exchange = std::make_unique<TAddressBookExchange>(*m_book, m_data->Contact);

  OutlookSync::linkButton(ui->bShowContact, ui->aShowContact);
  OutlookSync::linkButton(ui->bImportContact, ui->aImportContact);
  OutlookSync::linkButton(ui->bImportAllContacts, ui->aImportAllContacts);
  connect(ui->bRefreshList, &QPushButton::clicked, this, [this] { guarded([this] { FillOutlookList(); }); });
  connect(ui->aShowContact, &QAction::triggered, this, [this] { guarded([this] { showContact(); }); });
  connect(ui->aImportContact, &QAction::triggered, this, [this] { guarded([this] { importContact(); }); });
  connect(ui->aImportAllContacts, &QAction::triggered, this, [this] { guarded([this] { importAll(); }); });
  connect(ui->bExportContact, &QPushButton::clicked, this, [this] { guarded([this] { exportContact(); }); });
  connect(ui->bExportAll, &QPushButton::clicked, this, [this] { guarded([this] { exportAll(); }); });
  connect(ui->lbOutlookContacts, &QListWidget::itemSelectionChanged, this, [this] {
    // This touches widgets only and runs outside the guard, so the actions are right even when
    // reading the selected card then fails.
    updateActions();
    guarded([this] { lineClicked(); });
  });
  updateActions();
}

TfOutlookSync::~TfOutlookSync() = default;

void TfOutlookSync::guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const AddressBookError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
  }
}

void TfOutlookSync::updateActions() {
  const bool selected = !ui->lbOutlookContacts->selectedItems().isEmpty();
  ui->aShowContact->setEnabled(selected);
  ui->aImportContact->setEnabled(selected);
  // Import All needs no selection; on an empty list its loop simply runs zero times.
  ui->aImportAllContacts->setEnabled(true);
}

void TfOutlookSync::FillOutlookList() {
  // Cleared before the book is read, so a failure in FillList leaves an empty list and not
  // outdated lines.
  ui->lbOutlookContacts->clear();
  // Row numbers are passed back to the exchange as line numbers, so the lines must stay in the
  // order FillList gave them. Sorting the widget would show or import the wrong card.
  ui->lbOutlookContacts->addItems(m_exchange->FillList());
  showSkipped();
  updateActions();
}

void TfOutlookSync::showSkipped() {
  const QStringList &problems = m_exchange->Problems();
  ui->lSkipped->setText(problems.isEmpty() ? QString()
                                           : QStringLiteral("Skipped:\n") + problems.join(QLatin1Char('\n')));
}

void TfOutlookSync::lineClicked() {
  // The current row can outlast the selection, so the selection is tested before the row is used.
  // With none, the null item blanks all the labels.
  const int line = ui->lbOutlookContacts->currentRow();
  std::shared_ptr<TAddressBookItem> item =
      ui->lbOutlookContacts->selectedItems().isEmpty() ? nullptr : m_exchange->ListedItem(line);
  const auto show = [&item](QLabel *label, const QString &property) {
    label->setText(item ? item->Property(property) : QString());
  };
  show(ui->lFirstName, abprop::FirstName);
  show(ui->lSurname, abprop::LastName);
  show(ui->lHomePhone, abprop::HomeTelephoneNumber);
  show(ui->lBusinessPhone, abprop::BusinessTelephoneNumber);
  show(ui->lMailAddress, abprop::MailingAddressStreet);
}

void TfOutlookSync::showContact() {
  std::shared_ptr<TAddressBookItem> item = m_exchange->ListedItem(ui->lbOutlookContacts->currentRow());
  bool shown = false;
  try {
    // A missing card, a false result and a standard exception all count as not shown and lead to a
    // refresh in place of a message. An error from the refresh itself still reaches guarded.
    shown = item && m_book->Display(*item);
  } catch (const std::exception &) {
    shown = false;
  }
  if (!shown)
    FillOutlookList();  // the card is gone or has no program: the list shows what is there now
}

void TfOutlookSync::ImportListedContact() {
  const int line = ui->lbOutlookContacts->currentRow();
  if (line < 0)
    return;
  // The result is kept while the selection is cleared, so a refused import also ends with no line
  // selected before its reason is thrown for guarded to show.
  const bool imported = m_exchange->ImportListedContact(line);
  ui->lbOutlookContacts->clearSelection();
  ui->lbOutlookContacts->setCurrentRow(-1);
  if (!imported)
    throw AddressBookError(m_exchange->LastProblem());
}

void TfOutlookSync::importContact() { ImportListedContact(); }

void TfOutlookSync::importAll() {
  QStringList skipped;
  for (int line = 0; line < ui->lbOutlookContacts->count(); ++line) {
    // Selecting the line also fires itemSelectionChanged, which fills the detail labels for the
    // card being imported.
    ui->lbOutlookContacts->setCurrentRow(line);
    // A refused card is noted and the loop goes on, so with three lines and the second refused,
    // the first and third are still imported. An exception ends the run.
    if (!m_exchange->ImportListedContact(line))
      skipped << m_exchange->LastProblem();
  }
  ui->lbOutlookContacts->clearSelection();
  ui->lbOutlookContacts->setCurrentRow(-1);
  showSkipped();
  if (!skipped.isEmpty())
    messageDlg(skipped.join(QLatin1Char('\n')), MsgType::Warning, Ok);
}

void TfOutlookSync::exportContact() {
  // An empty function set through SetContactLookup counts as a cancelled choice.
  const int code = m_lookup ? m_lookup() : 0;
  // locate moves the contact table to the chosen row, which is the row ExportCurrentContact then
  // works on.
  if (code == 0 || !m_data->Contact.locate(QStringLiteral("Code"), code))
    return;
  m_exchange->ExportCurrentContact();
  // The list is read again so that it reflects the address book after the export.
  FillOutlookList();
}

void TfOutlookSync::exportAll() {
  if (!confirm(QStringLiteral("Export all contacts to the address book?")))
    return;
  db::Dataset &contact = m_data->Contact;
  // The export takes the table's current row, so the loop moves the table's own cursor and leaves
  // it past the last contact. exportContact positions it again before use.
  for (contact.first(); !contact.eof(); contact.next())
    m_exchange->ExportCurrentContact();
}

void TfOutlookSync::ExportContactCodes(const QStringList &codes) {
  // The export reads this form's contact table: it stays on this thread, the window painting and
  // its Cancel heard after each contact.
  runJobHere(pleaseWaitView(QStringLiteral("Exporting Contacts to the Address Book")),
             [&](ProgressSink &progress) { m_exchange->ExportContactCodes(codes, progress); });
}

void ShowOutlookSync(QWidget *parent) {
  // Declared outside the try so that the handlers cover only the construction. Once the form is
  // open, its slots report their own errors through guarded.
  std::unique_ptr<TfOutlookSync> form;
  try {
    form = std::make_unique<TfOutlookSync>(parent);
  } catch (const AddressBookError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return;
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return;
  }
  form->exec();
}

void ShowOutlookExport(const QStringList &codes) {
  try {
    // The form is never shown, but its constructor opens the address book and the contact table
    // that the export needs.
    TfOutlookSync form;
    form.ExportContactCodes(codes);
  } catch (const AddressBookError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_OutlookSync.cpp"

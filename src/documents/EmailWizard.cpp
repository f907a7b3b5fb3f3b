// The e-mail wizard.
#include "documents/EmailWizard.h"

#include "ui_EmailWizard.h"

#include "common/Dialogs.h"
#include "common/INISettingsEmail.h"
#include "common/KivoINIFile.h"
#include "common/LetterTypes.h"
#include "common/Useful.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "documents/ContractFileTools.h"
#include "documents/Editor.h"
#include "documents/WordPr.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "mail/MimeMessage.h"
#include "ui/ListLkup.h"
#include "ui/NewContactLookup.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <optional>

namespace kivo {

namespace EmailWizard_ {

// Builds a message record over up to three pages: listing, contact and templates.
// ShowEmailWizardForm picks the pages, loads contact, listing and recipients, copies the caller's
// message into the wizard's record and runs it. The page buttons move along m_shown, the tab
// indexes in use. Finish turns the address list into recipients, merges the chosen template into
// the body, copies the ticked pictures as attachments and fills gaps in the account. The caller's
// message is replaced only when that ran through. Picture boxes are numbered from 1 to this count,
// and the form must hold a cbPic box for each.
constexpr int kPictureBoxes = 5;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

struct ContactRow {
  int Code = 0;
  QString FullName;
  QString FullEmail;
};

// One contact by a key field (a fixed name, never typed text), with its calculated name and
// e-mail address.
std::optional<ContactRow> findContact(const char *field, const QVariant &value) {
  db::Query q;
  // The field name goes into the statement as text because a column cannot be a parameter; the
  // value, which may be typed by the user, is bound as one.
  q.setSql(QStringLiteral("SELECT * FROM CONTACT WHERE %1 = :value").arg(QLatin1String(field)));
  q.setParam(QStringLiteral("value"), value);
  q.addCalculatedField(QStringLiteral("FullName"), db::FieldType::Alpha, 120);
  q.addCalculatedField(QStringLiteral("FullEmail"), db::FieldType::Alpha, 250);
  // The calculated fields and this handler must be in place before the query opens, since the name
  // and address are read from them below.
  q.onCalcFields = [](db::Dataset &ds) {
    CalcFullName(ds, QStringLiteral("FullName"));
    CalcFullEmail(ds);
  };
  q.open();
  if (q.isEmpty())
    return std::nullopt;
  return ContactRow{q.field(QStringLiteral("Code")).asInteger(), q.field(QStringLiteral("FullName")).asString(),
                    q.field(QStringLiteral("FullEmail")).asString()};
}

// The same name already in the folder, in any case; empty when free.
QString existingNoCase(const QString &folder, const QString &name) { return FindEntryNoCase(folder, name, false); }

// Copies `source` over `target`, replacing it only once the copy is whole.
bool copyWhole(const QString &source, const QString &target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return false;
  // QSaveFile writes to a temporary file and puts it in place at commit. Each early return below
  // therefore drops the partial copy and leaves an existing target untouched.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    return false;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 16);
    // An empty chunk counts as a failure only with an error set. A source of zero bytes skips the
    // loop and gives an empty target.
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
      return false;
    if (out.write(chunk) != chunk.size())
      return false;
  }
  return out.commit();
}

}  // namespace EmailWizard_

using namespace EmailWizard_;

TfEmailWizard::TfEmailWizard(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfEmailWizard>()) {
  ui->setupUi(this);
  // Enter in the address edit adds the address; no button takes it over.
  for (QPushButton *button : findChildren<QPushButton *>())
    button->setAutoDefault(false);
  ui->cbCCME->setChecked(kivoIni().readBool(QStringLiteral("Email"), QStringLiteral("CopyToSelf"), true));
  ui->pListing->setVisible(false);
  const QString ccTip = ui->cbCCME->toolTip();
  ui->cbCCME->setStatusTip(ccTip);

  connect(ui->bNext, &QPushButton::clicked, this, &TfEmailWizard::Next);
  connect(ui->bBack, &QPushButton::clicked, this, &TfEmailWizard::Back);
  connect(ui->bFinish, &QPushButton::clicked, this, &TfEmailWizard::Finish);
  connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Listing page.
  connect(ui->cbUseListing, &QCheckBox::toggled, this, [this](bool on) {
    // Unticking the listing resets the picture boxes, so ticking it again starts with every
    // available picture chosen.
    if (!on)
      SetPictureBoxes();
    ui->pListing->setVisible(on);
  });
  connect(ui->sbListingLookup, &QToolButton::clicked, this, &TfEmailWizard::LookupListing);

  // Contact page.
  connect(ui->eEmail, &QLineEdit::textEdited, this, [this] {
    // Typing breaks the link to the contact that was looked up, as the text may no longer be that
    // person's address. textEdited fires for typing but not for setText, so LookupContact can fill
    // the edit without losing the code.
    m_editCode = 0;
    updateButtons();
  });
  // textChanged also covers text set by the program, so the Add button follows a lookup and a
  // cleared edit too.
  connect(ui->eEmail, &QLineEdit::textChanged, this, &TfEmailWizard::updateButtons);
  connect(ui->eEmail, &QLineEdit::returnPressed, this, [this] {
    if (ui->sbAddAddress->isEnabled())
      AddAddress();
  });
  connect(ui->sbAddContact, &QToolButton::clicked, this, &TfEmailWizard::LookupContact);
  connect(ui->sbAddAddress, &QToolButton::clicked, this, &TfEmailWizard::AddAddress);
  connect(ui->sbRemoveAddress, &QToolButton::clicked, this, &TfEmailWizard::RemoveAddress);
  connect(ui->sbClearAll, &QToolButton::clicked, this, &TfEmailWizard::ClearAll);
  m_paste = new QAction(QStringLiteral("Paste for BCC"), this);
  m_paste->setObjectName(QStringLiteral("aPaste"));
  connect(m_paste, &QAction::triggered, this, &TfEmailWizard::PasteAddresses);
  ui->sbPaste->setDefaultAction(m_paste);
  ui->lbAddresses->addAction(m_paste);
  connect(ui->lbAddresses, &QListWidget::itemSelectionChanged, this, &TfEmailWizard::updateButtons);
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, &TfEmailWizard::updateButtons);

  // Templates page.
  connect(ui->flbScripts, &QListWidget::itemSelectionChanged, this, &TfEmailWizard::updateTemplateButtons);
  connect(ui->sbUnselect, &QToolButton::clicked, this, &TfEmailWizard::UnselectTemplate);
  connect(ui->sbEdit, &QToolButton::clicked, this, &TfEmailWizard::EditTemplate);
  connect(ui->sbNew, &QToolButton::clicked, this, &TfEmailWizard::NewTemplate);
  connect(ui->sbDelete, &QToolButton::clicked, this, &TfEmailWizard::DeleteTemplate);
  connect(ui->sbRename, &QToolButton::clicked, this, &TfEmailWizard::RenameTemplate);
  connect(ui->sbCopyToFloppy, &QToolButton::clicked, this, &TfEmailWizard::CopyTemplateToMedia);
  connect(ui->sbCopyFrom, &QToolButton::clicked, this, &TfEmailWizard::CopyTemplateFromElsewhere);
  connect(ui->sbExplorer, &QToolButton::clicked, this, &TfEmailWizard::OpenTemplateFolder);
  connect(ui->sbRefresh, &QToolButton::clicked, this, &TfEmailWizard::ReadTemplates);

  // The tool buttons' hints are "caption|explanation": the caption shows as the tip.
  for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
    const QString tip = b->toolTip();
    // Text after the first line break becomes the status tip: "Copy\nCopies the letter" gives
    // "Copies the letter". A tip with no break, or one that starts with it, gets none.
    const qsizetype bar = tip.indexOf(u'\n');
    if (bar > 0)
      b->setStatusTip(tip.mid(bar + 1));
  }
  // The templates page is there from the start and ShowPages adds it in every case, so m_shown is
  // not empty when OpenFirstPage takes its first entry.
  m_shown = {ui->pcPages->indexOf(ui->tsScripts)};
  SetPictureBoxes();
  updateButtons();
  updateTemplateButtons();
}

TfEmailWizard::~TfEmailWizard() = default;

void TfEmailWizard::ShowPages(bool listing, bool contact) {
  // The order of adding is the order of the pages. With a listing given but no contact, m_shown
  // holds the contact and templates pages, and Next skips the listing tab.
  m_shown.clear();
  if (listing)
    m_shown << ui->pcPages->indexOf(ui->tsListing);
  if (contact)
    m_shown << ui->pcPages->indexOf(ui->tsContact);
  m_shown << ui->pcPages->indexOf(ui->tsScripts);
  updateButtons();
}

void TfEmailWizard::LocateContact(int code) {
  // A code of -1, or one with no contact behind it, leaves m_contact as it was.
  if (code > 0 && findContact("Code", code))
    m_contact = code;
}

void TfEmailWizard::LocateListing(int code) {
  // Everything about the old listing is cleared first, so a code that is not found ends with no
  // listing instead of a mix of old and new.
  m_listing = 0;
  m_ref.clear();
  m_property = 0;
  ui->lRef->clear();
  ui->lStreet->clear();
  ui->lSuburb->clear();
  if (code >= 1) {
    db::Query listing;
    listing.setSql(QStringLiteral("SELECT Code, Ref, Property FROM LISTINGS WHERE Code = :code"));
    listing.setParam(QStringLiteral("code"), code);
    listing.open();
    if (!listing.isEmpty()) {
      m_listing = code;
      m_ref = listing.field(QStringLiteral("Ref")).asString().trimmed();
      m_property = listing.field(QStringLiteral("Property")).asInteger();
      db::Query prop;
      prop.setSql(QStringLiteral("SELECT St_No, Street, Suburb FROM PROPERTY WHERE Code = :code"));
      prop.setParam(QStringLiteral("code"), m_property);
      prop.open();
      ui->lRef->setText(m_ref);
      // A listing whose property row is missing still counts as chosen; its reference is shown and
      // street and suburb stay blank.
      if (!prop.isEmpty()) {
        const QString stNo = prop.field(QStringLiteral("St_No")).asString().trimmed();
        const QString street = prop.field(QStringLiteral("Street")).asString().trimmed();
        ui->lStreet->setText(stNo.isEmpty() ? street : stNo + u' ' + street);
        ui->lSuburb->setText(prop.field(QStringLiteral("Suburb")).asString().trimmed());
      }
    }
  }
  // Needs the new m_ref, from which the picture files are found, so it comes after the lookup.
  // With no listing it unticks and disables the boxes.
  SetPictureBoxes();
  if (m_listing > 0) {
    // Ticking the box fires its toggled handler, which makes the listing panel visible.
    ui->cbUseListing->setChecked(true);
    ui->lListingAddress->setText(ui->lStreet->text());
    ui->lListingAddress->setVisible(!ui->lStreet->text().isEmpty());
  }
}

void TfEmailWizard::FillRecipients(const TEmailMetaData &from) {
  for (const QStringList *list : {&from.BccList, &from.ToList, &from.CcList})
    for (const QString &address : *list)
      if (!address.trimmed().isEmpty()) {
        auto *item = new QListWidgetItem(address, ui->lbAddresses);
        // The contact code travels with the list item, so it survives until Finish and
        // prepareSelection read it. Addresses that belong to no contact carry 0 when they are
        // typed or pasted.
        item->setData(Qt::UserRole, from.RecipientCode(address));
      }
  updateButtons();
}

void TfEmailWizard::OpenFirstPage() { showPage(m_shown.first()); }

void TfEmailWizard::ApplySender(const QString &sender) {
  const QString text = sender.trimmed();
  if (text.isEmpty())
    return;
  // A sender that is itself an e-mail address is used directly; other text is looked up as a
  // contact's LinkCode. If neither gives an address, the record's sender stays as it is.
  if (CheckEmailFormCorrect(text, false)) {
    m_record.FromAddress = text;
    return;
  }
  if (const auto contact = findContact("LinkCode", text); contact && !contact->FullEmail.isEmpty())
    m_record.FromAddress = contact->FullEmail;
}

QString TfEmailWizard::CurrentPage() const { return ui->pcPages->currentWidget()->objectName(); }

void TfEmailWizard::showPage(int index) {
  ui->pcPages->setCurrentIndex(index);
  if (ui->pcPages->currentWidget() == ui->tsContact)
    ui->eEmail->setFocus();
  // The templates are read on every arrival at this page, so files added or removed meanwhile show
  // up. ReadTemplates restores the selection by name.
  if (ui->pcPages->currentWidget() == ui->tsScripts)
    ReadTemplates();
  updateButtons();
}

void TfEmailWizard::leavingPage() {
  // An address left in the edit is meant for the list.
  if (ui->pcPages->currentWidget() == ui->tsContact && addressPasses(ui->eEmail->text()))
    AddAddress();
}

void TfEmailWizard::Next() {
  // Steps go by position in m_shown, not by tab index: with tabs 0 and 2 in use, Next goes from 0
  // straight to 2.
  const qsizetype at = m_shown.indexOf(ui->pcPages->currentIndex());
  if (at < 0 || at + 1 >= m_shown.size())
    return;
  // Runs while the old page is still current, because leavingPage tests which page that is.
  leavingPage();
  showPage(m_shown[at + 1]);
}

void TfEmailWizard::Back() {
  const qsizetype at = m_shown.indexOf(ui->pcPages->currentIndex());
  if (at <= 0)
    return;
  leavingPage();
  showPage(m_shown[at - 1]);
}

void TfEmailWizard::updateButtons() {
  const qsizetype at = m_shown.indexOf(ui->pcPages->currentIndex());
  // A current tab outside m_shown counts as last, so Finish is offered instead of a Next that
  // would do nothing.
  const bool last = at < 0 || at + 1 >= m_shown.size();
  ui->bBack->setEnabled(at > 0);
  ui->bNext->setVisible(!last);
  ui->bFinish->setVisible(last);
  ui->sbAddAddress->setEnabled(addressPasses(ui->eEmail->text()));
  ui->sbRemoveAddress->setEnabled(!ui->lbAddresses->selectedItems().isEmpty());
  const QClipboard *clipboard = QGuiApplication::clipboard();
  m_paste->setEnabled(clipboard && !clipboard->text().trimmed().isEmpty());
}

bool TfEmailWizard::addressPasses(const QString &text) const {
  // A contact's full address holds its name: the check is on the mailbox inside it.
  const QString address = mail::AddressOf(text);
  // When no mailbox can be read out of the text, the trimmed text itself is checked.
  return CheckEmailFormCorrect(address.isEmpty() ? text.trimmed() : address, false);
}

// ---- Contact page

void TfEmailWizard::AddAddress() {
  const QString text = ui->eEmail->text().trimmed();
  if (text.isEmpty())
    return;
  auto *item = new QListWidgetItem(text, ui->lbAddresses);
  // The code is stored with the item and then reset, so that the next typed address is not tied to
  // this contact.
  item->setData(Qt::UserRole, m_editCode);
  ui->eEmail->clear();
  m_editCode = 0;
  updateButtons();
}

void TfEmailWizard::RemoveAddress() {
  // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
  const QList<QListWidgetItem *> selected = ui->lbAddresses->selectedItems();
  if (!selected.isEmpty())
    delete selected.first();
  updateButtons();
}

void TfEmailWizard::ClearAll() {
  if (messageDlg(QStringLiteral("Clear List"), MsgType::Confirmation, YesNo) != Yes)
    return;
  ui->lbAddresses->clear();
  updateButtons();
}

void TfEmailWizard::PasteAddresses() {
  const QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard)
    return;
  // Pasting replaces the addresses already listed; it does not add to them.
  ui->lbAddresses->clear();
  // Each pasted line is one address; a line break can never join two into one entry.
  for (const QString &line : clipboard->text().split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
    if (line.trimmed().isEmpty())
      continue;
    auto *item = new QListWidgetItem(line.trimmed(), ui->lbAddresses);
    item->setData(Qt::UserRole, 0);
  }
  updateButtons();
}

void TfEmailWizard::LookupContact() {
  const int code = ShowNewContactLookup();
  if (code <= 0)
    return;
  const auto contact = findContact("Code", code);
  if (!contact)
    return;
  // Kept even when the contact has no e-mail address, so the template can still be merged with
  // this person's details.
  m_contact = code;
  if (contact->FullEmail.isEmpty()) {
    showMessage(contact->FullName + QStringLiteral(" does not have an email address"));
    return;
  }
  ui->eEmail->setText(contact->FullEmail);
  // Set after the text. Add then stores this code with the address, unless the user edits the text
  // first, which resets it to 0.
  m_editCode = code;
  ui->eEmail->setFocus();
}

// ---- Listing page

void TfEmailWizard::LookupListing() {
  const int code = ShowListingLookup(nullptr, QStringLiteral("Code"));
  if (code > 0)
    LocateListing(code);
}

QString TfEmailWizard::PictureFile(int n) const {
  // The reference becomes part of a file name, so one that IsSafePictureName rejects has no
  // pictures, just like an empty one.
  if (m_ref.isEmpty() || !IsSafePictureName(m_ref))
    return {};
  return CheckForPic(m_ref, n, npNone);
}

void TfEmailWizard::SetPictureBoxes() {
  for (int n = 1; n <= kPictureBoxes; ++n) {
    auto *box = findChild<QCheckBox *>(QStringLiteral("cbPic%1").arg(n));
    // A box is ticked and enabled exactly when its picture exists. The user's own ticks are lost
    // here, so this runs on a change of listing or when the listing is switched off.
    const bool exists = !PictureFile(n).isEmpty();
    box->setChecked(exists);
    box->setEnabled(exists);
  }
}

// ---- Templates page

QString TfEmailWizard::TemplateFolder() { return LetterType(LetterKind::Contacts).Folder; }

void TfEmailWizard::ReadTemplates() {
  // Read before the list is cleared, because the selection disappears with the items.
  const QString selected = SelectedTemplate();
  ui->flbScripts->clear();
  const QDir folder(TemplateFolder());
  if (!folder.exists()) {
    showMessage(QStringLiteral("Email templates have not been setup for your maching, press OK to continue"));
    updateTemplateButtons();
    return;
  }
  const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  ui->flbScripts->addItems(files);
  if (!selected.isEmpty())
    SelectTemplate(QFileInfo(selected).fileName());
  updateTemplateButtons();
}

QString TfEmailWizard::SelectedTemplate() const {
  const QList<QListWidgetItem *> selected = ui->flbScripts->selectedItems();
  return selected.isEmpty() ? QString() : QDir(TemplateFolder()).filePath(selected.first()->text());
}

void TfEmailWizard::SelectTemplate(const QString &fileName) {
  // MatchFixedString ignores letter case, so a name typed in another case still finds its file.
  const QList<QListWidgetItem *> found = ui->flbScripts->findItems(fileName, Qt::MatchFixedString);
  if (found.isEmpty())
    return;
  ui->flbScripts->setCurrentItem(found.first());
  found.first()->setSelected(true);
}

void TfEmailWizard::UnselectTemplate() {
  ui->flbScripts->clearSelection();
  // The current row is dropped along with the selection, since EditTemplate uses the current row
  // to find its place again.
  ui->flbScripts->setCurrentRow(-1, QItemSelectionModel::Clear);
  updateTemplateButtons();
}

void TfEmailWizard::updateTemplateButtons() {
  const bool selected = !ui->flbScripts->selectedItems().isEmpty();
  for (QToolButton *b : {ui->sbUnselect, ui->sbEdit, ui->sbDelete, ui->sbCopyToFloppy, ui->sbRename})
    b->setEnabled(selected);
}

void TfEmailWizard::EditTemplate() {
  const QString file = SelectedTemplate();
  if (file.isEmpty())
    return;
  const int row = ui->flbScripts->currentRow();
  ShowTextEditor(file, true, true);
  // Cleared so that ReadTemplates does not select by name; the row number restores the place
  // below, provided the list is still long enough.
  ui->flbScripts->clearSelection();
  ReadTemplates();
  if (row >= 0 && row < ui->flbScripts->count()) {
    ui->flbScripts->setCurrentRow(row);
    ui->flbScripts->item(row)->setSelected(true);
  }
  updateTemplateButtons();
}

void TfEmailWizard::NewTemplate() {
  QString name = QStringLiteral("New Email");
  if (!inputQuery(QStringLiteral("New Email Letter"), QStringLiteral("Enter a File Name"), name))
    return;
  name = name.trimmed();
  if (!IsPlainFileName(name)) {
    messageDlg(QStringLiteral("\"%1\" is not a file name; no template was made.").arg(name), MsgType::Error, Ok);
    return;
  }
  const QString folder = CheckAppendBackSlash(TemplateFolder());
  // E-mail templates are always ".txt", the one kind the list shows and the merge reads.
  const QString fileName = name + QStringLiteral(".txt");
  // If the name is taken in any letter case, nothing is created and the existing template is
  // selected instead.
  if (existingNoCase(folder, fileName).isEmpty()) {
    // NewOnly makes the open fail when the file has appeared since the check, where a plain write
    // would empty it.
    QFile file(folder + fileName);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
      messageDlg(QStringLiteral("Could not create %1").arg(native(folder + fileName)), MsgType::Error, Ok);
  }
  ReadTemplates();
  SelectTemplate(fileName);
  updateTemplateButtons();
}

void TfEmailWizard::DeleteTemplate() {
  const QString file = SelectedTemplate();
  if (file.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Are you sure you want to delete %1").arg(native(file)), MsgType::Confirmation,
                 YesNo) != Yes)
    return;
  if (QFile::remove(file))
    showMessage(QStringLiteral("%1 deleted").arg(native(file)));
  else
    messageDlg(QStringLiteral("Could not delete %1").arg(native(file)), MsgType::Error, Ok);
  ui->flbScripts->clearSelection();
  ReadTemplates();
}

void TfEmailWizard::RenameTemplate() {
  const QString file = SelectedTemplate();
  if (file.isEmpty())
    return;
  const QFileInfo info(file);
  // The user edits the name without its last suffix, which is added back: "Offer.May.txt" is
  // offered as "Offer.May" and renamed with ".txt".
  QString name = info.completeBaseName();
  if (!inputQuery(QStringLiteral("Rename File To"), QStringLiteral("Enter a File Name"), name))
    return;
  name = name.trimmed();
  const QString folder = CheckAppendBackSlash(info.absolutePath());
  const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  const QString target = folder + name + suffix;
  // The folder is searched only for a plain file name; other input is turned down by the next test
  // without a lookup.
  const QString existing = IsPlainFileName(name) ? existingNoCase(folder, name + suffix) : QString();
  // Only the file itself may answer to the new name (a change of case).
  const bool free = IsPlainFileName(name) && (existing.isEmpty() || existing == file);
  const bool renamed = free && QFile::rename(file, target);
  if (!renamed)
    messageDlg(QStringLiteral("Rename Unsuccessful, either file exists or filename is invalid"), MsgType::Error, Ok);
  else
    showMessage(QStringLiteral("File renamed\n%1\n     ->\n%2").arg(native(file), native(target)));
  ui->flbScripts->clearSelection();
  ReadTemplates();
  // After a failure the old name is selected again, after a success the new one.
  SelectTemplate(QFileInfo(renamed ? target : file).fileName());
  updateTemplateButtons();
}

void TfEmailWizard::CopyTemplateToMedia() {
  const QString file = SelectedTemplate();
  if (file.isEmpty())
    return;
  const QString media = RemovableMediaFolder();
  if (messageDlg(QStringLiteral("Insert a Floppy Disk in drive %1").arg(native(media)), MsgType::Confirmation, YesNo) !=
      Yes)
    return;
  if (copyWhole(file, media + QFileInfo(file).fileName()))
    showMessage(native(file) + QStringLiteral(" Copied"));
  else
    messageDlg(QStringLiteral("Could not copy ") + native(file), MsgType::Error, Ok);
}

void TfEmailWizard::CopyTemplateFromElsewhere() {
  const QString media = RemovableMediaFolder();
  Prompt p;
  p.kind = QStringLiteral("openFile");
  p.caption = QStringLiteral("Copy a Template from Elsewhere");
  p.buttons = OkCancel;
  p.filter = QStringLiteral("Text Files|*.txt");
  p.value = DiskInFloppyDrive(media) ? media : QString();
  const Answer a = dialogs().ask(p);
  if (a.button != Ok || a.value.isEmpty())
    return;
  const QString source = a.value;
  const QString folder = CheckAppendBackSlash(TemplateFolder());
  if (messageDlg(QStringLiteral("Copy letter %1 into %2").arg(native(source), native(folder)), MsgType::Confirmation,
                 YesNo) != Yes)
    return;
  const QString name = QFileInfo(source).fileName();
  const QString existing = existingNoCase(folder, name);
  // A file of the same name in another letter case is itself the target, so overwriting does not
  // leave two templates that differ only in case.
  const QString target = existing.isEmpty() ? folder + name : existing;
  if (!existing.isEmpty() &&
      messageDlg(QStringLiteral("File ") + native(target) + QStringLiteral(" Already Exists, Overwrite?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  if (!QDir().mkpath(folder) || !copyWhole(source, target))
    messageDlg(QStringLiteral("Could not copy ") + native(source), MsgType::Error, Ok);
  ReadTemplates();
}

void TfEmailWizard::OpenTemplateFolder() { QDesktopServices::openUrl(QUrl::fromLocalFile(TemplateFolder())); }

// ---- Finish

void TfEmailWizard::Finish() {
  // Takes in a valid address still standing in the edit, if the contact page is the current one,
  // before the list is counted.
  leavingPage();
  const bool contactPage = m_shown.contains(ui->pcPages->indexOf(ui->tsContact));
  if (contactPage) {
    if (ui->lbAddresses->count() == 0) {
      messageDlg(QStringLiteral("No Email Addresses specified!\nPlease go back to contacts tab"), MsgType::Error, Ok);
      return;
    }
    // The list already holds the message's own recipients from FillRecipients, so the record is
    // emptied first to avoid doubles. It also makes a second Finish after a failed merge start
    // afresh. Without a contact page the record keeps the recipients it came with.
    m_record.ToList.clear();
    m_record.CcList.clear();
    m_record.BccList.clear();
    m_record.ContactCodes.clear();
    // Several recipients never see one another: all of them go blind.
    if (ui->lbAddresses->count() > 1) {
      for (int i = 0; i < ui->lbAddresses->count(); ++i)
        m_record.BccList << ui->lbAddresses->item(i)->text();
    } else {
      const QListWidgetItem *only = ui->lbAddresses->item(0);
      // A single recipient is added together with its contact code; the blind list above takes the
      // addresses alone.
      m_record.AddRecipient(only->text(), only->data(Qt::UserRole).toInt());
    }
  }
  const QString templateFile = SelectedTemplate();
  // A failed merge returns with the wizard still open, and before any picture is attached, so
  // trying again does not attach them twice. Without a template the body stays as the message
  // brought it.
  if (!templateFile.isEmpty() && !mergeTemplate(templateFile))
    return;
  m_finished = true;
  copyPictures();

  const TIniSettingsEmail &email = kivoIni().Email();
  // The settings fill only what is empty here, so a server, sender or login given by the caller is
  // kept.
  if (m_record.SmtpHost.isEmpty())
    m_record.SmtpHost = email.SmtpServer_Handled();
  if (m_record.FromAddress.isEmpty())
    m_record.FromAddress = email.GetAddress();
  if (m_record.SmtpUser.isEmpty())
    m_record.SmtpUser = email.UserID_Handled();
  if (m_record.SmtpPassword.isEmpty())
    m_record.SmtpPassword = email.Password_Handled();
  // Runs after the sender is settled, since the copy goes to that address. With three recipients
  // the result is three blind ones and the sender in To.
  if (ui->cbCCME->isChecked() && !m_record.FromAddress.trimmed().isEmpty())
    m_record.ToList << m_record.FromAddress;
  accept();
}

void TfEmailWizard::copyPictures() {
  // The pictures go only with a listing the user chose to include.
  if (!ui->cbUseListing->isChecked() || m_ref.isEmpty() || !IsSafePictureName(m_ref))
    return;
  QStringList ticked;
  for (int n = 1; n <= kPictureBoxes; ++n)
    if (findChild<QCheckBox *>(QStringLiteral("cbPic%1").arg(n))->isChecked())
      ticked << QString::number(n);
  if (ticked.isEmpty())
    return;
  const QString folder = PicturesRoot() + QStringLiteral("email/");
  if (!QDir().mkpath(folder)) {
    messageDlg(QStringLiteral("The folder %1 could not be made; no pictures are attached.").arg(native(folder)),
               MsgType::Error, Ok);
    return;
  }
  const QString base = m_ref.toLower();
  for (const QString &number : ticked) {
    const int n = number.toInt();
    const QString source = PictureFile(n);
    if (source.isEmpty())
      continue;
    // The first picture has no number: for reference "AB12", pictures 1 and 3 become "ab12.jpg"
    // and "ab12_3.jpg". A copy left from an earlier mail about the same listing is replaced.
    const QString target = folder + base + (n == 1 ? QString() : u'_' + number) + QStringLiteral(".jpg");
    try {
      // A JPEG is copied byte for byte; other formats are converted, as the target is named ".jpg"
      // either way.
      if (IsJpg(source)) {
        if (!copyWhole(source, target))
          throw EInOutError(QStringLiteral("Could not copy %1").arg(native(source)).toStdString());
      } else {
        CopyAutoConv(source, target);
      }
      // Added only after the copy succeeded. The error is caught inside the loop, so one bad
      // picture is reported and the rest still go.
      m_record.Attachments << target;
    } catch (const std::exception &e) {
      messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
    }
  }
}

void TfEmailWizard::prepareSelection() {
  if (!ReportDS())
    Create_ReportDS();
  TReportDS &report = *ReportDS();
  // The first recipient's contact when none was chosen otherwise.
  const int firstCode = ui->lbAddresses->count() > 0 ? ui->lbAddresses->item(0)->data(Qt::UserRole).toInt() : 0;
  // In a merge, the temporary table is rebuilt with one row naming the listing, property and
  // contact, and the report tables are then refreshed to follow it. Otherwise an existing row is
  // kept and only its contact is changed.
  if (m_merge) {
    const bool withListing = ui->cbUseListing->isChecked();
    TReportFields row;
    row.Listing = withListing ? m_listing : 0;
    row.Prop = withListing ? m_property : 0;
    // The contact located or looked up comes first; failing that, the code of the first address in
    // the list, which is 0 for a typed one.
    row.Contact = m_contact > 0 ? m_contact : firstCode;
    row.GroupId = 1;
    row.SubGroup = 1;
    row.Item = 1;
    report.ClearTmp();
    report.AddTmpRow(row);
    CreateAndInitialiseReportsStuff(QStringLiteral("B"));
    report.RefreshTables();
  } else if (ui->lbAddresses->count() > 0 && report.Tmp.isActive() && !report.Tmp.isEmpty()) {
    report.Tmp.edit();
    report.Tmp.field(QStringLiteral("Contact")).setAsInteger(firstCode);
    report.Tmp.post();
    report.RefreshTables();
  }
}

bool TfEmailWizard::mergeTemplate(const QString &file) {
  try {
    // Must come before the merge, which takes its data from the report tables set up here.
    prepareSelection();
    QString text;
    (WordPr() ? *WordPr() : CreateWordPr()).MergePlainText(file, ReportDS(), text);
    text.remove(QChar(0));
    // The pair goes first: replacing single returns before it would turn "a\r\nb" into three lines
    // with an empty one between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // One final line break is dropped, so "a\nb\n" gives the two lines "a" and "b" without an
    // empty third. Further blank lines at the end are kept.
    if (text.endsWith(u'\n'))
      text.chop(1);
    m_record.Body = text.split(u'\n');
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
    return false;
  }
  return true;
}

bool ShowEmailWizardForm(int contactCode, int listingCode, TEmailMetaData &message, bool merge, const QString &sender) {
  TfEmailWizard wizard;
  // A page is shown only for what the caller left open with -1; a listing or contact already given
  // skips its page.
  wizard.ShowPages(listingCode == -1, contactCode == -1);
  wizard.SetMerge(merge);
  wizard.LocateContact(contactCode);
  wizard.LocateListing(listingCode);
  wizard.FillRecipients(message);
  wizard.OpenFirstPage();
  // Assign comes before ApplySender, because copying the message afterwards would overwrite the
  // sender found there.
  wizard.Record().Assign(message);
  wizard.ApplySender(sender);
  wizard.exec();
  // Cancelling leaves by this return, so the caller's message is untouched even though the
  // wizard's own record may have changed.
  if (!wizard.IsFinished())
    return false;
  message.Assign(wizard.Record());
  return true;
}

}  // namespace kivo

#include "moc_EmailWizard.cpp"

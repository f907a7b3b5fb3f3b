// The contact picker.
#include "ui/NewContactLookup.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "ui/LookupGrid.h"
#include "ui/UsefulUi.h"

#include "ui_NewContactLookup.h"

namespace kivo {

// Lets the user pick a contact from a list that follows the search box. Typing starts a pause
// timer; when it runs out, searchTyped either narrows the list through applyFilter (contains mode)
// or moves to a matching row (locate mode). Code that reads the list or the choice calls SearchNow
// first, so a waiting search is not missed. ShowNewContactLookup prepares the list, runs the
// dialog, reads the code and only then lets AfterUse close the list.
QPointer<TfContactLookup> fContactLookup;

QString ActingSperCode() {
  const TPermission *p = UserPermission();
  return p && !p->SperCode.isEmpty() ? p->SperCode : QStringLiteral("O");
}

TfContactLookup::TfContactLookup(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfContactLookup), list_(new ContactPickerList(QStringLiteral("KIVO"))) {
  ui->setupUi(this);
  grid_ = new LookupGrid(this, ui->DBGrid1, list_.get(),
                         {QStringLiteral("Surname"), QStringLiteral("Greeting"), QStringLiteral("Street"),
                          QStringLiteral("EMail"), QStringLiteral("LinkCode"), QStringLiteral("Tit_Init")});
  grid_->titleClicked = [this](const QString &field) {
    SetOrderField(field);
    ui->edSearch->setFocus();
  };
  searchPause_ = new QTimer(this);
  searchPause_->setSingleShot(true);
  searchPause_->setInterval(kSearchPause);
  connect(searchPause_, &QTimer::timeout, this, [this] {
    try {
      searchTyped();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  // Starting a running timer restarts it: keys at 0, 100 and 200 ms lead to one search, at 350 ms.
  connect(ui->edSearch, &QLineEdit::textChanged, searchPause_, qOverload<>(&QTimer::start));
  connect(ui->sbContains, &QToolButton::toggled, this, [this] {
    // applyFilter reads the search box itself, so a search still waiting would only repeat its
    // work.
    searchPause_->stop();
    applyFilter();
  });
  connect(ui->sbEmailOnly, &QToolButton::toggled, this, [this] {
    searchPause_->stop();
    applyFilter();
  });
  connect(ui->bbRefresh, &QPushButton::clicked, this, [this] {
    try {
      Refresh();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  ui->lOrderedBy->setText(QStringLiteral("Ordered By ") + orderField_);
}

// Members are destroyed before the QDialog base, so a grid left for the base class to delete would
// outlive list_.
TfContactLookup::~TfContactLookup() {
  delete grid_;  // the grid reads the list: it goes first
}

db::Query *TfContactLookup::List() const {
  // The cast lets a const reader run the waiting search, which changes the filter and the list
  // position.
  const_cast<TfContactLookup *>(this)->SearchNow();
  return list_.get();
}

void TfContactLookup::SearchNow() {
  // An idle timer means the typed text has already been dealt with.
  if (!searchPause_->isActive())
    return;
  searchPause_->stop();
  searchTyped();
}

void TfContactLookup::PrepareList() {
  searchPause_->stop();  // the rule below reads the text as it stands
  openList();
  // Needed when the list was still open from an earlier use: openList then does nothing, while the
  // text, the toggles or the acting salesperson may have changed.
  applyFilter();
}

void TfContactLookup::openList() {
  if (list_->isActive())
    return;
  list_->setOrderField(orderField_);
  // While the list is closed this sets the rule without moving to a row, so the list opens with
  // the rule in place.
  applyFilter();
  list_->open();
  // In locate mode the move to the typed text had to wait for an open list.
  if (!filter_.containsMode)
    searchTyped();
}

bool TfContactLookup::SetOrderField(const QString &field) {
  // A waiting search belongs to the old order column, so it runs before the column changes.
  SearchNow();
  bool known = false;
  for (const QString &f : ContactLookupOrderFields())
    if (f.compare(field, Qt::CaseInsensitive) == 0) {
      known = true;
      // Takes the spelling from the known list, whatever case the caller used.
      orderField_ = f;
    }
  if (!known)
    return false;  // no lower-case companion to order by: the order stays
  ui->lOrderedBy->setText(QStringLiteral("Ordered By ") + orderField_);
  // The list as it was opened, in the new order, staying on the current contact.
  try {
    list_->setOrderField(orderField_);
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  return true;
}

void TfContactLookup::applyFilter() {
  ContactLookupFilter next;
  next.containsMode = ui->sbContains->isChecked();
  next.text = ui->edSearch->text().toLower();
  next.emailOnly = ui->sbEmailOnly->isChecked();
  next.sperCode = ActingSperCode();
  // "L" lists every row whatever is typed: typing there only moves.
  const bool same = next.containsMode == filter_.containsMode && next.emailOnly == filter_.emailOnly &&
                    next.sperCode == filter_.sperCode && (!next.containsMode || next.text == filter_.text);
  filter_ = next;
  // A closed list gets the rule even when nothing changed; an open one is spared a needless new
  // rule.
  if (!same || !list_->isActive())
    list_->setRule(filter_);
  // This does not loop: searchTyped calls back here only in contains mode, which is ruled out at
  // this point.
  if (list_->isActive() && !filter_.containsMode)
    searchTyped();
}

void TfContactLookup::searchTyped() {
  if (ui->sbContains->isChecked()) {
    applyFilter();
    return;
  }
  filter_.text = ui->edSearch->text().toLower();
  const QString text = ui->edSearch->text();
  // An empty box leaves the current row where it is.
  if (text.isEmpty() || !list_->isActive())
    return;
  list_->seek(text);
}

int TfContactLookup::CurrentCode() const {
  const_cast<TfContactLookup *>(this)->SearchNow();
  // 0 stands for no contact, so a closed or empty list reads like a cancelled pick.
  if (!list_->isActive() || list_->isEmpty())
    return 0;
  return list_->field(QStringLiteral("Code")).asInteger();
}

void TfContactLookup::Refresh() {
  searchPause_->stop();  // read with the text as it stands
  // openList returns at once on an open list, so the list must be closed for the rows to be read
  // again.
  list_->close();
  openList();
}

bool TfContactLookup::AutoRefresh() const { return ui->cbAutoRefresh->isChecked(); }

void TfContactLookup::AfterUse() {
  if (AutoRefresh())
    list_->close();
}

void TfContactLookup::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ui->cbAutoRefresh->setChecked(kivoIni().GetAutoRefreshLookupLists());
  try {
    // Under ShowNewContactLookup the list is already open here, so this mostly confirms the rule.
    // Errors are shown in a message and not thrown out of the event handler.
    PrepareList();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  ui->edSearch->setFocus();
  ui->edSearch->selectAll();
}

void TfContactLookup::done(int result) {
  // OK right after typing chooses from the rows of what was typed; Cancel searches nothing.
  try {
    if (result == QDialog::Accepted)
      SearchNow();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  // After Cancel a search may still be waiting; stopped here, it cannot run on the hidden form.
  searchPause_->stop();
  kivoIni().SetAutoRefreshLookupLists(ui->cbAutoRefresh->isChecked());
  QDialog::done(result);
}

int ShowNewContactLookup() {
  TfContactLookup *form = CheckAndCreateForm(fContactLookup);
  form->PrepareList();  // an engine error here goes to the calling screen
  const bool ok = form->exec() == QDialog::Accepted;
  // Read before AfterUse, which may close the list and make CurrentCode return 0.
  const int code = ok ? form->CurrentCode() : 0;
  form->AfterUse();
  return code;
}

}  // namespace kivo

#include "moc_NewContactLookup.cpp"

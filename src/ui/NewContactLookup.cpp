// The contact picker.
#include "ui/NewContactLookup.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "ui/LookupGrid.h"
#include "ui/UsefulUi.h"

#include "ui_NewContactLookup.h"

namespace kivo {

QPointer<TfContactLookup> fContactLookup;

QString ActingSperCode() {
  const TPermission *p = UserPermission();
  return p && !p->SperCode.isEmpty() ? p->SperCode : QStringLiteral("O");
}

TfContactLookup::TfContactLookup(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfContactLookup), list_(new ContactLookupList(QStringLiteral("KIVO"))) {
  ui->setupUi(this);
  grid_ = new LookupGrid(this, ui->DBGrid1, list_.get(),
                         {QStringLiteral("Surname"), QStringLiteral("Greeting"), QStringLiteral("Street"),
                          QStringLiteral("EMail"), QStringLiteral("LinkCode"), QStringLiteral("Tit_Init")});
  grid_->titleClicked = [this](const QString &field) {
    SetOrderField(field);
    ui->edSearch->setFocus();
  };
  connect(ui->edSearch, &QLineEdit::textChanged, this, [this] { searchTyped(); });
  connect(ui->sbContains, &QToolButton::toggled, this, [this] { applyFilter(); });
  connect(ui->sbEmailOnly, &QToolButton::toggled, this, [this] { applyFilter(); });
  connect(ui->bbRefresh, &QPushButton::clicked, this, [this] {
    try {
      Refresh();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  ui->lOrderedBy->setText(QStringLiteral("Ordered By ") + orderField_);
}

TfContactLookup::~TfContactLookup() {
  delete grid_;  // the grid reads the list: it goes first
}

void TfContactLookup::PrepareList() {
  openList();
  applyFilter();
}

void TfContactLookup::openList() {
  if (list_->isActive())
    return;
  const LookupSql sql = ContactLookupSql(orderField_);
  list_->setSql(sql.sql);
  list_->open();
  applyFilter();
}

bool TfContactLookup::SetOrderField(const QString &field) {
  bool known = false;
  for (const QString &f : ContactLookupOrderFields())
    if (f.compare(field, Qt::CaseInsensitive) == 0) {
      known = true;
      orderField_ = f;
    }
  if (!known)
    return false;  // no lower-case companion to order by: the order stays
  ui->lOrderedBy->setText(QStringLiteral("Ordered By ") + orderField_);
  // The rows already read are ordered where they are: the table is read again only by "Refresh"
  // or, with "Auto Refresh", on the next use.
  try {
    if (list_->isActive()) {
      list_->sortBy(QStringLiteral("Lower") + orderField_);
      applyFilter();
    }
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  return true;
}

void TfContactLookup::applyFilter() {
  filter_.containsMode = ui->sbContains->isChecked();
  filter_.text = ui->edSearch->text().toLower();
  filter_.emailOnly = ui->sbEmailOnly->isChecked();
  filter_.sperCode = ActingSperCode();
  if (!list_->isActive())
    return;
  // Narrowed in memory: one more character typed searches only the rows already shown.
  list_->applyFilter(filter_, QStringLiteral("Lower") + orderField_);
  if (!filter_.containsMode)
    searchTyped();
}

void TfContactLookup::searchTyped() {
  if (ui->sbContains->isChecked()) {
    applyFilter();
    return;
  }
  const QString text = ui->edSearch->text();
  if (text.isEmpty() || !list_->isActive())
    return;
  list_->locate(QStringLiteral("Lower") + orderField_, text.toLower(), {true, true});
}

int TfContactLookup::CurrentCode() const {
  if (!list_->isActive() || list_->isEmpty())
    return 0;
  return list_->field(QStringLiteral("Code")).asInteger();
}

void TfContactLookup::Refresh() {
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
    PrepareList();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  ui->edSearch->setFocus();
  ui->edSearch->selectAll();
}

void TfContactLookup::done(int result) {
  kivoIni().SetAutoRefreshLookupLists(ui->cbAutoRefresh->isChecked());
  QDialog::done(result);
}

int ShowNewContactLookup() {
  TfContactLookup *form = CheckAndCreateForm(fContactLookup);
  form->PrepareList();  // an engine error here goes to the calling screen
  const bool ok = form->exec() == QDialog::Accepted;
  const int code = ok ? form->CurrentCode() : 0;
  form->AfterUse();
  return code;
}

}  // namespace kivo

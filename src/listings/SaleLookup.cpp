// "Lookup Sale" over the in-memory list of sales.
#include "listings/SaleLookup.h"

#include "common/Dialogs.h"
#include "ui/LookupGrid.h"

#include "ui_SaleLookup.h"

namespace kivo {

// Lets the user pick one sale from a list held in memory, returns its Code and moves the caller's
// dataset to that sale. One form serves repeated calls: each showing reads the list again, while
// title clicks and the locate box work on the same list the grid displays. Deleting the form sets
// the QPointer to null, so the next call builds a new one.
QPointer<TfSaleLookup> fSaleLookup;

TfSaleLookup::TfSaleLookup(QWidget *parent) : TStdForm(parent), ui(new Ui::TfSaleLookup) {
  ui->setupUi(this);
  FormCreate();
  const QStringList fields{QStringLiteral("SaleDate"),  QStringLiteral("SalePrice"), QStringLiteral("ListDate"),
                           QStringLiteral("ListPrice"), QStringLiteral("Ref"),       QStringLiteral("SoldBy"),
                           QStringLiteral("St_No"),     QStringLiteral("Street")};
  grid_ = new LookupGrid(this, ui->DBGrid1, &list_.List(), fields, fields);
  grid_->titleClicked = [this](const QString &field) { sortBy(field); };
  connect(ui->edLocate, &QLineEdit::textChanged, this, [this](const QString &text) { list_.Locate(text); });
}

TfSaleLookup::~TfSaleLookup() {
  // The grid lets go of the list before the list goes.
  delete grid_;
}

int TfSaleLookup::CurrentSaleCode() {
  db::Query &list = list_.List();
  if (!list.isActive() || list.isEmpty())
    return 0;
  return list.field(QStringLiteral("Code")).asInteger();
}

// Text already typed is located again after a successful sort, because it now has to match the new
// column.
void TfSaleLookup::sortBy(const QString &field) {
  if (list_.SortBy(field))
    list_.Locate(ui->edLocate->text());
}

void TfSaleLookup::showEvent(QShowEvent *event) {
  // A failed read is reported here and the form still opens, so the exception does not leave
  // through Qt's event handling.
  try {
    list_.Read();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  TStdForm::showEvent(event);
  ui->edLocate->setFocus();
  ui->edLocate->selectAll();
}

int ShowLookupSale(db::Dataset *sales, QWidget *parent) {
  if (!fSaleLookup)
    fSaleLookup = new TfSaleLookup(parent);
  fSaleLookup->setWindowState(fSaleLookup->windowState() | Qt::WindowMaximized);
  if (fSaleLookup->exec() != QDialog::Accepted)
    return 0;
  const int code = fSaleLookup->CurrentSaleCode();
  if (code != 0 && sales && sales->isActive()) {
    // A failed locate is only reported: the Code is still returned, so a nonzero result does not
    // prove that the dataset moved.
    try {
      sales->locate(QStringLiteral("code"), code);
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  }
  return code;
}

void FreeSaleLookup() { delete fSaleLookup.data(); }

}  // namespace kivo

#include "moc_SaleLookup.cpp"

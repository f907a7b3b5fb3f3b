// The invoice check-off screen.
#include "contacts/InvoicesCheckOff.h"

#include "data/contacts/InvoicesCheckOffData.h"

#include "ui/DatasetModel.h"

#include "common/Dialogs.h"
#include "db/DbError.h"

#include "ui_InvoicesCheckOff.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace kivo {

// Shows invoices in a read-only grid and lets the user mark them received or unpaid before saving.
// The work on the data lies in m_data; the form passes each click, typed text or arrow key to it
// through guarded(). That wrapper reports errors and then calls ShowCurrent(), so the description
// and the buttons match the current invoice after each step. Leaving goes through reject(), which
// lets the data object decide whether the form may close.
TfInvoicesCheckOff::TfInvoicesCheckOff(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfInvoicesCheckOff), m_data(std::make_unique<TInvoicesCheckOffData>()) {
  ui->setupUi(this);
  m_model = new DatasetModel(&m_data->dsInvoices, this);
  // The first list holds field names and the second the captions, paired by position: the field
  // InvoiceType is headed "Type". A new column needs an entry in both.
  m_model->setColumns(
      {QStringLiteral("Invoice"), QStringLiteral("Contact"), QStringLiteral("InvoiceType"),
       QStringLiteral("InvoiceDate"), QStringLiteral("InvoiceTotal"), QStringLiteral("AmountPaid"),
       QStringLiteral("ContactName")},
      {QStringLiteral("Invoice"), QStringLiteral("Contact"), QStringLiteral("Type"), QStringLiteral("InvoiceDate"),
       QStringLiteral("InvoiceTotal"), QStringLiteral("AmountPaid"), QStringLiteral("ContactName")});
  m_model->setReadOnly(true);
  ui->grdInvoices->setModel(m_model);
  m_link = new GridLink(ui->grdInvoices, m_model);
  ui->edLookUp->installEventFilter(this);

  connect(m_model, &DatasetModel::currentRowChanged, this, [this] { ShowCurrent(); });
  // The model turns the clicked column into its field name, so sorting keeps working when the
  // column lists change.
  connect(ui->grdInvoices->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { guarded([this, column] { m_data->SetOrder(m_model->fieldOfColumn(column)); }); });
  connect(ui->grdInvoices, &QAbstractItemView::doubleClicked, this,
          [this] { guarded([this] { m_data->ToggleCurrent(); }); });
  connect(ui->edLookUp, &QLineEdit::textEdited, this,
          [this](const QString &text) { guarded([this, text] { m_data->LookUp(text); }); });
  connect(ui->bbInvoiceReceived, &QAbstractButton::clicked, this,
          [this] { guarded([this] { m_data->InvoiceReceived(); }); });
  connect(ui->bbUnPay, &QAbstractButton::clicked, this, [this] { guarded([this] { m_data->UnPayInvoice(); }); });
  connect(ui->bbSaveChanges, &QAbstractButton::clicked, this, [this] { guarded([this] { m_data->SaveChanges(); }); });
  // Connected to this class's reject(), so the button asks the same closing question as Esc.
  connect(ui->bbClose, &QAbstractButton::clicked, this, &TfInvoicesCheckOff::reject);
  ShowCurrent();
}

TfInvoicesCheckOff::~TfInvoicesCheckOff() = default;

// Database errors are shown, while db::Abort is a deliberate stop and stays silent. Neither leaves
// this method, so a slot that uses it does not throw them into Qt's event loop.
void TfInvoicesCheckOff::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  }
  // Runs after a failure too, because the action may have moved or changed the record before it
  // stopped.
  ShowCurrent();
}

void TfInvoicesCheckOff::ShowCurrent() {
  db::CachedQuery &q = m_data->cdsInvoices;
  // The field is read only when there is a current row; otherwise the description is emptied.
  ui->mmDescription->setPlainText(q.isActive() && !q.isEmpty() ? q.field("Description").asString() : QString());
  SetButtons();
}

void TfInvoicesCheckOff::SetButtons() {
  ui->bbInvoiceReceived->setEnabled(m_data->CanMarkReceived());
  ui->bbUnPay->setEnabled(m_data->CanUnPay());
  ui->bbSaveChanges->setEnabled(m_data->HasChanges());
}

void TfInvoicesCheckOff::reject() {
  bool close = false;
  // If CloseQuery() throws, close keeps its false and the form stays open with the changes still
  // in it.
  guarded([this, &close] { close = m_data->CloseQuery(); });
  if (close)
    QDialog::reject();
}

bool TfInvoicesCheckOff::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->edLookUp && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      // The arrows move the current invoice while the focus stays in the look-up edit, so the user
      // can go on typing.
      guarded([this, key] {
        if (key == Qt::Key_Up)
          m_data->cdsInvoices.prior();
        else
          m_data->cdsInvoices.next();
      });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowInvoicesCheckOff() {
  std::unique_ptr<TfInvoicesCheckOff> form;
  try {
    // The constructor opens the invoices and can throw, so only this step is guarded here; later
    // errors are handled inside the form.
    form = std::make_unique<TfInvoicesCheckOff>();
  } catch (const db::DbError &e) {
    messageDlg(QStringLiteral("Could not open the invoices: %1").arg(e.message()), MsgType::Error, Ok);
    return;
  }
  form->exec();
}

}  // namespace kivo

#include "moc_InvoicesCheckOff.cpp"

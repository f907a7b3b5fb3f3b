// The invoice editor.
#include "contacts/ContactInvoice.h"

#include "data/contacts/InvoiceRules.h"

#include "ui/DateSelector2.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "ui/UsefulUi.h"

#include "ui_ContactInvoice.h"

#include <QKeyEvent>
#include <QLocale>

#include <cmath>

namespace kivo {

namespace ContactInvoiceDetail {

// Edits one invoice row that the caller already holds in editing or inserting. Load copies the
// fields into the edits as text and keeps a pointer to the dataset, so it must run before Store,
// and the dataset must outlive the dialog. While the user types, the total and the proposed GST
// are worked out from the edits alone and the row is not touched. Store reads the amounts and the
// date first and writes to the row once they have all been read; posting or cancelling stays with
// the caller.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

// An amount typed in the edit: empty is no value; "1,234.50" and "$12" read too.
bool readAmount(const QString &typed, MoneyValue &out) {
  QString t = typed.trimmed();
  // Commas are dropped wherever they stand, but a dollar sign only at the front: "$1,234.50" gives
  // 1234.5, while "12$" is refused.
  t.remove(u',');
  if (t.startsWith(u'$'))
    t.remove(0, 1);
  if (t.isEmpty()) {
    out.reset();
    return true;
  }
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v))
    return false;
  out = v;
  return true;
}

// No value gives an empty text, not "0.00", so readAmount turns it back into no value.
QString amountText(const MoneyValue &v) { return v ? QString::number(*v, 'f', 2) : QString(); }

MoneyValue fieldMoney(db::Dataset &ds, const char *name) {
  // The null test comes first so that a null field shows as an empty edit instead of as zero.
  const db::Field f = ds.field(name);
  return f.isNull() ? MoneyValue() : MoneyValue(f.asFloat());
}

}  // namespace ContactInvoiceDetail

using namespace ContactInvoiceDetail;

TfContactInvoice::TfContactInvoice(QWidget *parent) : QDialog(parent), ui(new Ui::TfContactInvoice) {
  ui->setupUi(this);
  // Enter moves on only from the controls listed here. The description is left out, so Enter still
  // starts a new line there.
  for (QWidget *w : {static_cast<QWidget *>(ui->edInvoice), static_cast<QWidget *>(ui->rbInvoice),
                     static_cast<QWidget *>(ui->rbReceipt), static_cast<QWidget *>(ui->rbCreditNote),
                     static_cast<QWidget *>(ui->edAmount), static_cast<QWidget *>(ui->edAmountGST),
                     static_cast<QWidget *>(ui->edInvoiceDate), static_cast<QWidget *>(ui->edAmountPaid)})
    w->installEventFilter(this);
  connect(ui->edAmount, &QLineEdit::editingFinished, this, &TfContactInvoice::AmountExit);
  // textChanged also fires for setText, so the total follows a GST amount filled in by AmountExit
  // as well as typing.
  connect(ui->edAmount, &QLineEdit::textChanged, this, &TfContactInvoice::ShowTotal);
  connect(ui->edAmountGST, &QLineEdit::textChanged, this, &TfContactInvoice::ShowTotal);
  connect(ui->bbInvoiceDate, &QAbstractButton::clicked, this, &TfContactInvoice::PickDate);
  connect(ui->bbOK, &QAbstractButton::clicked, this, [this] {
    if (Store())
      accept();
  });
  connect(ui->bbCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

TfContactInvoice::~TfContactInvoice() { disconnectChildrenFrom(this); }

void TfContactInvoice::Load(db::Dataset &invoice) {
  // Checked before m_invoice is set, so a refused dataset is not kept and the edits stay as they
  // were.
  if (invoice.state() != db::DatasetState::Edit && invoice.state() != db::DatasetState::Insert)
    throw db::DbError(db::DbErrorKind::State, QStringLiteral("The invoice is not being edited"), invoice.displayName());
  m_invoice = &invoice;
  ui->edInvoice->setText(invoice.field("Invoice").asString());
  const QString type = invoice.field("InvoiceType").asString().trimmed().toUpper();
  ui->rbInvoice->setChecked(type == QLatin1String("I"));
  ui->rbReceipt->setChecked(type == QLatin1String("R"));
  ui->rbCreditNote->setChecked(type == QLatin1String("C"));
  ui->edAmount->setText(amountText(fieldMoney(invoice, "Amount")));
  ui->edAmountGST->setText(amountText(fieldMoney(invoice, "AmountGST")));
  ui->mmDescription->setPlainText(invoice.field("Description").asString());
  const QDate date = invoice.field("InvoiceDate").asDate();
  ui->edInvoiceDate->setText(date.isValid() ? date.toString(kDateFormat) : QString());
  ui->edAmountPaid->setText(amountText(fieldMoney(invoice, "AmountPaid")));
  // Needed for a row without amounts: setting an empty text on an empty edit emits no textChanged,
  // so nothing else would draw the total.
  ShowTotal();
}

void TfContactInvoice::AmountExit() {
  MoneyValue amount, gst;
  if (!readAmount(ui->edAmount->text(), amount) || !readAmount(ui->edAmountGST->text(), gst))
    return;  // named on OK
  // With a rate of 0.1, an Amount of 200 and an empty GST propose 20.00.
  const MoneyValue proposed = ProposedInvoiceGst(amount, gst, InvoiceGstRate());
  // An unchanged GST is not rewritten, so the text stays as the user typed it.
  if (proposed != gst)
    ui->edAmountGST->setText(amountText(proposed));
}

void TfContactInvoice::ShowTotal() {
  MoneyValue amount, gst;
  // While either edit is unreadable, such as "12x", the total is blank instead of showing an
  // outdated sum.
  if (readAmount(ui->edAmount->text(), amount) && readAmount(ui->edAmountGST->text(), gst))
    ui->lInvoiceTotal->setText(QString::number(RoundToCents(InvoiceTotal(amount, gst)), 'f', 2));
  else
    ui->lInvoiceTotal->clear();
}

void TfContactInvoice::PickDate() {
  QDate date = QDate::fromString(ui->edInvoiceDate->text().trimmed(), kDateFormat);
  // The edit changes only when the picker returns true; otherwise the typed text stays, even if it
  // is no date.
  if (SelectDatePopupControl(date, date.isValid(), ui->edInvoiceDate, true))
    ui->edInvoiceDate->setText(date.toString(kDateFormat));
}

bool TfContactInvoice::Store() {
  if (!m_invoice)
    return false;
  MoneyValue amount, gst, paid;
  const struct {
    QLineEdit *edit;
    MoneyValue *value;
    const char *name;
  } amounts[] = {{ui->edAmount, &amount, "Amount"},
                 {ui->edAmountGST, &gst, "AmountGST"},
                 {ui->edAmountPaid, &paid, "Amount Paid"}};
  // Stops at the first unreadable amount, before any field is written, so the row keeps its
  // values.
  for (const auto &a : amounts)
    if (!readAmount(a.edit->text(), *a.value)) {
      messageDlg(QStringLiteral("%1 is not an amount: \"%2\"").arg(QLatin1String(a.name), a.edit->text()),
                 MsgType::Error, Ok);
      a.edit->setFocus();
      return false;
    }
  const QString dateText = ui->edInvoiceDate->text().trimmed();
  QDate date;
  if (!dateText.isEmpty()) {
    date = QDate::fromString(dateText, kDateFormat);
    // Second try for days and months without a leading zero, such as 1/2/2024. A date like
    // 31/02/2024 fails both.
    if (!date.isValid())
      date = QDate::fromString(dateText, QStringLiteral("d/M/yyyy"));
    if (!date.isValid()) {
      messageDlg(QStringLiteral("InvoiceDate is not a date: \"%1\"").arg(dateText), MsgType::Error, Ok);
      ui->edInvoiceDate->setFocus();
      return false;
    }
  }
  QString type;
  if (ui->rbInvoice->isChecked())
    type = QStringLiteral("I");
  else if (ui->rbReceipt->isChecked())
    type = QStringLiteral("R");
  else if (ui->rbCreditNote->isChecked())
    type = QStringLiteral("C");
  // An empty edit is passed on as an invalid QVariant, which keeps "no amount" apart from an
  // amount of 0.
  const auto money = [](const MoneyValue &v) { return v ? QVariant(*v) : QVariant(); };
  db::Dataset &ds = *m_invoice;
  ds.field("Invoice").setAsString(ui->edInvoice->text());
  ds.field("InvoiceType").setAsString(type);
  ds.field("Amount").setValue(money(amount));
  ds.field("AmountGST").setValue(money(gst));
  ds.field("Description").setAsString(ui->mmDescription->toPlainText());
  ds.field("InvoiceDate").setValue(date.isValid() ? QVariant(date) : QVariant());
  ds.field("AmountPaid").setValue(money(paid));
  return true;
}

bool TfContactInvoice::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter moves on as Tab does; leaving Amount this way proposes the GST as a click away would.
      focusNextChild();
      // The key is consumed here; passed on, it could make the dialog press its default button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool ShowContactInvoice(db::Dataset &invoice) {
  TfContactInvoice form;
  try {
    form.Load(invoice);
  } catch (const db::DbError &e) {
    // A dataset in the wrong state is reported and answered like Cancel, so the caller needs no
    // handling of its own for it.
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  }
  return form.exec() == QDialog::Accepted;
}

}  // namespace kivo

#include "moc_ContactInvoice.cpp"

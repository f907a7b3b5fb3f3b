/*
 * Lets the user edit two offsets and hands them back only when both are valid numbers.
 * ShowPageOffset sends the caller's values out with a prompt, and the registered form shows them
 * as text. On OK the form parses that text into its members, from which the answer is filled.
 */
#include "documents/PageDelta.h"

#include "ui_PageDelta.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

#include <QLocale>
#include <QPushButton>

#include <cmath>

namespace kivo {

namespace PageDelta_ {

const QString kKind = QStringLiteral("TfPageDelta");

// Up to ten significant digits without trailing zeros: 2.5 shows as "2.5".
QString offsetText(double value) { return QString::number(value, 'g', 10); }

}  // namespace PageDelta_

TfPageDelta::TfPageDelta(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfPageDelta>()) {
  ui->setupUi(this);
  connect(ui->bbButtons, &QDialogButtonBox::accepted, this, &TfPageDelta::tryAccept);
}

TfPageDelta::~TfPageDelta() = default;

void TfPageDelta::SetOffsets(double x, double y) {
  m_x = x;
  m_y = y;
  ui->eX->setText(PageDelta_::offsetText(x));
  ui->eY->setText(PageDelta_::offsetText(y));
}

// The plain form with a decimal point is tried first, then the user's locale: under a German
// locale "1.5" passes the first try and "1,5" the second. `value` is untouched on failure.
bool TfPageDelta::ParseOffset(const QString &text, double &value) {
  const QString t = text.trimmed();
  bool ok = false;
  double v = t.toDouble(&ok);
  if (!ok)
    v = QLocale().toDouble(t, &ok);
  if (!ok || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

void TfPageDelta::tryAccept() {
  // Parsed into locals, so a bad second number cannot leave just one member changed.
  double x = 0, y = 0;
  const struct {
    QLineEdit *edit;
    QLabel *label;
    // Y is checked first, so it is the one named when both are wrong.
    double *value;
  } edits[] = {{ui->eY, ui->lY, &y}, {ui->eX, ui->lX, &x}};
  for (const auto &e : edits)
    if (!ParseOffset(e.edit->text(), *e.value)) {
      messageDlg(tr("'%1' is not a valid number for %2.").arg(e.edit->text(), e.label->text()), MsgType::Error, Ok,
                 windowTitle());
      e.edit->setFocus();
      e.edit->selectAll();
      return;
    }
  m_x = x;
  m_y = y;
  accept();
}

bool ShowPageOffset(double &x, double &y) {
  Prompt p;
  p.kind = PageDelta_::kKind;
  p.caption = QCoreApplication::translate("TfPageDelta", "Printing Offset");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("X"), x}, {QStringLiteral("Y"), y}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return false;
  // A field missing from the answer keeps the caller's value.
  x = a.fields.value(QStringLiteral("X"), x).toDouble();
  y = a.fields.value(QStringLiteral("Y"), y).toDouble();
  return true;
}

void registerPageDeltaForm() {
  registerPromptForm(PageDelta_::kKind, [](const Prompt &p, QWidget *parent) {
    TfPageDelta form(parent);
    form.SetOffsets(p.fields.value(QStringLiteral("X")).toDouble(), p.fields.value(QStringLiteral("Y")).toDouble());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("X"), form.OffsetX()}, {QStringLiteral("Y"), form.OffsetY()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_PageDelta.cpp"

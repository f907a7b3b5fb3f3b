// The "New Code" dialog and its registration with the dialogs service.
#include "ui/ContactNewCodeForm.h"

#include "data/contacts/ContactNewCode.h"
#include "data/core/DataSource.h"
#include "ui/UsefulUi.h"
#include "ui/WidgetDialogs.h"

#include "ui_ContactNewCodeForm.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QToolButton>

namespace kivo {

// Runs a modal prompt for a link code: the handler registered with the dialogs service fills one
// reused form through Start, executes it and hands back the edit's text. Proposals come from
// ContactNewCode::NextCode, reached from the button or from Start, and both routes go through
// reportingDataErrors. The typed code is returned unchecked.
QPointer<TfContactNewCode> fContactNewCode;

TfContactNewCode::TfContactNewCode(QWidget *parent) : QDialog(parent), ui(new Ui::TfContactNewCode) {
  ui->setupUi(this);
  ui->eContactCode->setMaxLength(kLinkCodeWidth);
  connect(ui->sbNextCode, &QToolButton::clicked, this, [this] { reportingDataErrors([this] { NextCode(); }); });
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfContactNewCode::~TfContactNewCode() = default;

void TfContactNewCode::Start(const QString &text, bool propose) {
  ui->eContactCode->clear();
  ui->eContactCode->setText(text);
  if (propose)
    reportingDataErrors([this] { NextCode(); });
  ui->eContactCode->setFocus();
}

void TfContactNewCode::NextCode() {
  const QString typed = ui->eContactCode->text();
  const QString proposal = ContactNewCode::NextCode(typed);
  // An empty proposal leaves the typed text and its selection as they were.
  if (proposal.isEmpty())
    return;
  ui->eContactCode->setText(proposal);
  // With "AB" typed and "AB003" proposed, the selection starts at 2 and spans 3 characters, so
  // typing on keeps "AB".
  if (proposal.size() > typed.size())
    ui->eContactCode->setSelection(int(typed.size()), int(proposal.size() - typed.size()));
}

QString TfContactNewCode::Code() const { return ui->eContactCode->text(); }

void registerContactNewCodeForm() {
  registerPromptForm(QString::fromLatin1(contactNewCodeKind), [](const Prompt &p, QWidget *) {
    TfContactNewCode *form = CheckAndCreateForm(fContactNewCode);
    form->Start(p.value, p.fields.value(QStringLiteral("NextCode")).toBool());
    Answer a;
    a.button = form->exec() == QDialog::Accepted ? Ok : Cancel;
    // On Cancel the value stays unset, so the button has to be looked at first.
    if (a.button == Ok)
      a.value = form->Code();
    return a;
  });
}

}  // namespace kivo

#include "moc_ContactNewCodeForm.cpp"

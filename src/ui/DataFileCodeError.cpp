// The "Serious Data File Error" form and its registration with the dialogs service.
#include "ui/DataFileCodeError.h"

#include "common/DbPrompts.h"
#include "ui/UsefulUi.h"
#include "ui/WidgetDialogs.h"

#include "ui_DataFileCodeError.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace kivo {

// Asks the user how to go on when a record counter stays locked, and turns the way the form closes
// into a button code. The registered handler passes a prompt's three fields to
// ShowDataFileCodeErrorForm, which fills the one shared form, runs it modally and maps its result.
QPointer<TfDataFileCodeError> fDataFileCodeError;

TfDataFileCodeError::TfDataFileCodeError(QWidget *parent) : QDialog(parent), ui(new Ui::TfDataFileCodeError) {
  ui->setupUi(this);
  ui->bbRetry->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  // Ends exec() with 2, distinct from accepted (1) and rejected (0), so Retry differs from closing
  // the window.
  connect(ui->bbRetry, &QPushButton::clicked, this, [this] { done(RetryAllocation); });
  connect(ui->Random, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because deleting ui needs the complete Ui class, which the header only declares.
TfDataFileCodeError::~TfDataFileCodeError() = default;

void TfDataFileCodeError::setValues(const QString &alias, const QString &table, const QString &field) {
  ui->lAlias->setText(alias);
  ui->lTable->setText(table);
  ui->lField->setText(field);
  adjustSize();
}

DlgButton ShowDataFileCodeErrorForm(const QString &alias, const QString &table, const QString &field) {
  TfDataFileCodeError *form = CheckAndCreateForm(fDataFileCodeError);
  form->setValues(alias, table, field);
  // Centres by offset: a 400 x 200 form on a 1920 x 1040 area at 0,0 moves to 959-199, 519-99,
  // that is 760,420.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    form->move(screen->availableGeometry().center() - form->rect().center());
  switch (form->exec()) {
  case TfDataFileCodeError::RandomValue: return Ok;
  case TfDataFileCodeError::RetryAllocation: return Retry;
  // Escape and the window's close button end here.
  default: return Cancel;
  }
}

void registerDataFileCodeErrorForm() {
  registerPromptForm(QString::fromLatin1(dataFileCodeErrorKind), [](const Prompt &p, QWidget *) {
    Answer a;
    a.button = ShowDataFileCodeErrorForm(p.fields.value(QStringLiteral("alias")).toString(),
                                         p.fields.value(QStringLiteral("table")).toString(),
                                         p.fields.value(QStringLiteral("field")).toString());
    return a;
  });
}

}  // namespace kivo

#include "moc_DataFileCodeError.cpp"

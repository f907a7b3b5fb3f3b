// The "Serious Data File Error" form shown when a record counter stays locked.
#pragma once

#include "common/Dialogs.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfDataFileCodeError;
}

namespace kivo {

// Retry answers with the modal result Retry, "Random" with OK; closing the window any other way
// rejects it (which the caller treats as a retry).
class TfDataFileCodeError : public QDialog {
  Q_OBJECT
public:
  enum Result { Closed = QDialog::Rejected, RandomValue = QDialog::Accepted, RetryAllocation = 2 };

  explicit TfDataFileCodeError(QWidget *parent = nullptr);
  ~TfDataFileCodeError() override;

  void setValues(const QString &alias, const QString &table, const QString &field);

private:
  std::unique_ptr<Ui::TfDataFileCodeError> ui;
};

// The form, created on first use and kept for later calls.
extern QPointer<TfDataFileCodeError> fDataFileCodeError;

// Fills the three values, shows the form modally centred on the screen and gives the answer:
// Retry, Ok ("Random") or Cancel (closed).
DlgButton ShowDataFileCodeErrorForm(const QString &alias, const QString &table, const QString &field);

// Registers the form with the on-screen dialogs service for the prompt kind
// "TfDataFileCodeError" (fields "alias", "table", "field"). The programs call it at start-up.
void registerDataFileCodeErrorForm();

}  // namespace kivo

// "New Code": the dialog in which a link code for a tenant, salesperson or solicitor is typed or
// proposed ("Next Code"). Callers go through ShowNewTenantCode (data/contacts/ContactNewCode.h),
// which asks for it through the dialogs service and checks the answer.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfContactNewCode;
}

namespace kivo {

class TfContactNewCode : public QDialog {
  Q_OBJECT
public:
  explicit TfContactNewCode(QWidget *parent = nullptr);
  ~TfContactNewCode() override;

  // The edit set to `text`; with `propose`, "Next Code" pressed at once.
  void Start(const QString &text, bool propose);
  // "Next Code": the proposal for the edit's text replaces it, the characters beyond what had
  // been typed selected so that typing on replaces them.
  void NextCode();
  QString Code() const;

private:
  std::unique_ptr<Ui::TfContactNewCode> ui;
};

// The form, created on first use and kept for later calls.
extern QPointer<TfContactNewCode> fContactNewCode;

// Shows the form for the prompt kind contactNewCodeKind (value: the edit's text; field
// "NextCode": press "Next Code" at once) through the dialogs service on screen. The program calls
// it at start-up.
void registerContactNewCodeForm();

}  // namespace kivo

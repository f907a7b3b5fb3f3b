// "Protected Systems Maintanence": the support panel of System Maintenance behind its own
// password ([Security] ProtectedMaintPassword), with the features form editor and the choice of
// audited listing fields.
//
//   ShowProtectedSystemsMaint();   // asks the password; a wrong one or Cancel shows nothing
#pragma once

#include "db/Table.h"
#include "ui/KivostdForm.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfProtectedSystemsMaint;
class TfFFEditor;
class TfSelectAlterationFields;
}  // namespace Ui

namespace kivo {

class DataSource;

class TfProtectedSystemsMaint : public TStdForm {
  Q_OBJECT
public:
  explicit TfProtectedSystemsMaint(QWidget *parent = nullptr);
  ~TfProtectedSystemsMaint() override;
  // The reset beside "Last Transfer Date".
  void ResetLastTransfer();

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::unique_ptr<Ui::TfProtectedSystemsMaint> ui;
  DataSource *m_system = nullptr;
};

// "Features Form Editor": the features form's pages (EXHEAD) above the fields of the page chosen
// (EXFLDS by Link).
class TfFFEditor : public QDialog {
  Q_OBJECT
public:
  explicit TfFFEditor(QWidget *parent = nullptr);
  ~TfFFEditor() override;
  db::Table &Pages() { return m_head; }
  db::Table &Fields() { return m_fields; }

protected:
  void done(int result) override;

private:
  std::unique_ptr<Ui::TfFFEditor> ui;
  db::Table m_head{QStringLiteral("EXHEAD")};
  db::Table m_fields{QStringLiteral("EXFLDS")};
};

// "Save Alterations on the Following...": the listing, property and contact fields whose changes
// the listing alteration audit records.
class TfSelectAlterationFields : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectAlterationFields(QWidget *parent = nullptr);
  ~TfSelectAlterationFields() override;

protected:
  void done(int result) override;

private:
  std::unique_ptr<Ui::TfSelectAlterationFields> ui;
};

extern QPointer<TfProtectedSystemsMaint> ProtectedSystemsMaint;
extern QPointer<TfFFEditor> FFEditor;

void ShowProtectedSystemsMaint();
void ShowFormFeaturesEditor();
void ShowSelectAlterationFields();

}  // namespace kivo

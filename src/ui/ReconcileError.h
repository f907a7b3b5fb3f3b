// "Update Error": a change that could not be written, shown with the value this user gave, the
// value stored now and the value first read, side by side; the user chooses what happens to the
// row (skip, cancel, correct, merge) or aborts the whole save.
#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace Ui {
class TReconcileErrorForm;
}

namespace kivo {

class TReconcileErrorForm : public QDialog {
  Q_OBJECT
public:
  explicit TReconcileErrorForm(QWidget *parent = nullptr);
  ~TReconcileErrorForm() override;

  // The reconcile prompt's fields (see data/ReconcileDialog.h).
  void Show(const QString &message, const QVariantMap &fields);
  // "Skip", "Cancel", "Correct" or "Merge".
  QString Action() const;
  // The "Modified Value" column, one text per field (what Correct writes).
  QVariantList Corrected() const;

private:
  void ShowRows();

  std::unique_ptr<Ui::TReconcileErrorForm> ui;
  QVariantMap m_fields;
};

// Answers the reconcile prompt with this form.
void registerReconcileErrorForm();

}  // namespace kivo

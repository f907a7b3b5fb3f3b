// TfAuditTransfer: "Audit Transfer", bringing the listings' statuses into line with another
// office's listing status audit file.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfAuditTransfer;
}

namespace kivo {

class TfAuditTransfer : public QDialog {
  Q_OBJECT
public:
  explicit TfAuditTransfer(QWidget *parent = nullptr);
  ~TfAuditTransfer() override;

  // Reads the file (asking first); the form shows its progress and waits for OK at the end.
  // True when the run was cancelled; false also when the file was refused or the user declined.
  bool Run(const QString &file);
  bool Cancelled() const { return m_cancelled; }

protected:
  void reject() override;

private:
  std::unique_ptr<Ui::TfAuditTransfer> ui;
  bool m_cancelled = false;
  bool m_running = false;
};

extern QPointer<TfAuditTransfer> fAuditTransfer;

// "Audit Transfer" over the file. True when the run was cancelled.
bool ShowAuditTransfer(const QString &file);

}  // namespace kivo

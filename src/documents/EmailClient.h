// "Vendara Email Client": the compose window over an e-mail record. It sends by SMTP through the
// "Email Sender", or hands the mail to the desktop mail program (as a new message or as an unsent
// message file), and lets the user change recipients, attachments and the account.
#pragma once

#include "common/EmailMetaData.h"

#include <QDialog>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TfEmailClient;
}

namespace kivo {

class TfEmailClient : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailClient(QWidget *parent = nullptr);
  ~TfEmailClient() override;

  // The window's own record: the caller's is copied in before showing and out after OK.
  TEmailMetaData &Record() { return m_record; }
  // Fills the subject, body and attachment list from the record.
  void LoadRecord();
  // The window's texts and the account into the record, before every way of sending.
  void Gather();

  // The toolbar's actions (also what the tests press).
  void SendBySmtp();
  void SendInMailProgram();
  void SendAsUnsentMessage();
  void AddAttachments();
  void RemoveAttachment();
  void RemoveAllAttachments();
  void OpenAttachment(const QString &path);

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void fillAttachments();
  QString selectedAttachment() const;
  void updateAttachmentActions();
  // A refused recipient: taken out of every list; the user is told and may send again.
  void dropRefusedRecipient(const QString &errorText);

  std::unique_ptr<Ui::TfEmailClient> ui;
  TEmailMetaData m_record;
  QMenu *m_menu = nullptr;
  QAction *m_add = nullptr;
  QAction *m_remove = nullptr;
  QAction *m_removeAll = nullptr;
};

}  // namespace kivo

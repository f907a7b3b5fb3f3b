// "Send TXT Messages": one short message, with merge codes, to the contacts the contact database
// put into the report module's selection rows, each through the TXT gateway of "kivo.ini" [TXT].
// "Send to All" records a "Sent Text Message" note activity per contact; Cancel stops after the
// contact being sent to, and every contact not sent to stays listed.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QStandardItemModel;

namespace Ui {
class TfSendTXTMessages;
}

namespace kivo {

class TReportDS;

// Fills the merge codes of a text from the report module's current rows. Until one is set the
// text is used as typed.
using TxtMergeFunction = std::function<QString(const QString &text, TReportDS *reports)>;
void SetTxtMergeFunction(TxtMergeFunction merge);

class TfSendTXTMessages : public QDialog {
  Q_OBJECT
public:
  // The columns of cdsTXTContacts.
  enum Column { Code, FullName, MobileNumber, Greeting, FullMobileNumber, ColumnCount };

  explicit TfSendTXTMessages(TReportDS *reports, QWidget *parent = nullptr);
  ~TfSendTXTMessages() override;

  // Fills the list, updates the preview and shows the screen modally.
  void Execute();
  // One row per selection row, from the contact the report module links to it.
  void FillContacts();
  void UpdatePreview();
  void SendToThisContact();
  void SendToAll();

  QStandardItemModel *cdsTXTContacts = nullptr;

private:
  int currentRow() const;
  void moveTo(int row);
  void removeRow(int row);
  void showGatewayState();

  std::unique_ptr<Ui::TfSendTXTMessages> ui;
  TReportDS *m_reports;
};

// The screen over the report module's selection rows (the caller filled and linked them for
// the contacts' report category).
void ShowSendTXTMessages();

}  // namespace kivo

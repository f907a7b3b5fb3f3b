// "RealBase Contact Transfer": the contacts of RealBase's Access database read in, each matched
// by RealBase's ContactIDCode among all contacts so that a second run adds none; and "Transfer
// From RealBase", the chooser the hub opens.
//
//   ShowRealBaseTransferSelect();      // "Contacts" asks for DATABAND.MDB and runs the transfer
#pragma once

#include "ui/TransferAbstractClass.h"

#include "transfer/ContactImport.h"

#include <QString>

class QPushButton;

namespace kivo {

// The contact transfers' progress window: the transfer window with contact captions.
class TfContactTransferBaseClass : public TfTransferAbstractClass {
  Q_OBJECT
public:
  explicit TfContactTransferBaseClass(QWidget *parent = nullptr);
};

class TfRealBaseContactTransfer : public TfContactTransferBaseClass {
  Q_OBJECT
public:
  explicit TfRealBaseContactTransfer(QWidget *parent = nullptr);
  ~TfRealBaseContactTransfer() override;

  // Reads the database's Contacts table (read-only); false with the reason shown when it cannot.
  bool OpenTable(const QString &fileName);
  QString LogText() const { return m_logText; }
  int Written() const { return m_written; }

protected:
  void aBeginExecute() override;

private:
  ContactImportFile m_contacts;
  QString m_logText;
  int m_written = 0;
};

class TfRealBaseTransferSelect : public QDialog {
  Q_OBJECT
public:
  explicit TfRealBaseTransferSelect(QWidget *parent = nullptr);
  // "Contacts": asks for the database and runs the contact transfer on it.
  bool bContactsClick();

private:
  QPushButton *bContacts = nullptr;
  bool m_read = false;
};

// The chooser, modal; true when contacts were read in.
bool ShowRealBaseTransferSelect();

}  // namespace kivo

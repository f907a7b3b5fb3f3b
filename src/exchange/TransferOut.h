// Transfers out: "Distribute Transfer By..." (floppy disk or e-mail), "Email Transfer Data" and
// "Transfer Buyers", which packs chosen contacts into a buyers-only transfer archive.
#pragma once

#include "common/EmailMetaData.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfDistributeTransfer;
class TfEmailTransferData;
class TfTransferBuyers;
}  // namespace Ui

namespace kivo {

class TfDistributeTransfer : public QDialog {
  Q_OBJECT
public:
  explicit TfDistributeTransfer(QWidget *parent = nullptr);
  ~TfDistributeTransfer() override;
  int ItemIndex() const;

private:
  std::unique_ptr<Ui::TfDistributeTransfer> ui;
};

// The chooser, modal: -1 unless closed with OK, else 0 floppy disk, 1 e-mail. Made once.
int ShowTransferBy();

class TfEmailTransferData : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailTransferData(QWidget *parent = nullptr);
  ~TfEmailTransferData() override;

  // Reads the e-mail settings and shows the file's size; called before each showing.
  void Prepare(const QString &file);
  // "Send Email": the recipients (blank lines left out), the instructions and the file. False
  // when it was not sent (the reason shown).
  bool SendEmailClick();
  void LoadClick();
  void SaveClick();
  void AdvancedClick();
  void SaveInstructionsClick();
  // Asks to save changed settings (after the form closes).
  void AfterClose();
  // The message record "Send Email" sends (tests).
  static std::function<bool(TEmailMetaData &)> &Sender();

private:
  std::unique_ptr<Ui::TfEmailTransferData> ui;
  QString m_file;
  bool m_settingsChanged = false;
  bool m_loading = false;
};

extern QPointer<TfEmailTransferData> fEmailTransferData;

// "Email Transfer Data" for the file, modal; true when it has been closed. Made once.
bool ShowEmailTransfer(const QString &file);

class TfTransferBuyers : public QDialog {
  Q_OBJECT
public:
  explicit TfTransferBuyers(QWidget *parent = nullptr);
  ~TfTransferBuyers() override;

  // Fills the grid with the contacts of the codes and shows the form modally.
  void ShowBuyers(const QStringList &codes);
  // Fills the grid only (tests).
  void SetBuyers(const QStringList &codes);
  // "Create Transfer File": the archive written, then delivered as the chooser says. The
  // archive, or empty when it could not be written.
  QString CreateClick();

  // Shows the archive in the desktop's file manager (tests replace it).
  static std::function<void(const QString &file)> &RevealFile();

private:
  std::unique_ptr<Ui::TfTransferBuyers> ui;
  QStringList m_codes;
};

// "Transfer Buyers" over the contacts of those codes.
void ShowTransferBuyers(const QStringList &codes);

}  // namespace kivo

// "Email Options": the workstation's outgoing-mail account ([Email] of "kivo.ini"): server,
// security, user, password (typed unseen, kept in the keyring), and the sender and reply-to
// addresses. Created on first use and kept for the run.
#pragma once

#include "common/EmailMetaData.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfEmailOptions;
}

namespace kivo {

class TfEmailOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailOptions(QWidget *parent = nullptr);
  ~TfEmailOptions() override;

  // The edits from the settings, and back.
  void LoadSettings();
  void SaveSettings();
  QString FromAddress() const;
  QString ReplyTo() const;
  // With a record that has a sender, that sender is shown instead of the address edits.
  void ShowAddressFor(const TEmailMetaData *record);

private:
  std::unique_ptr<Ui::TfEmailOptions> ui;
};

// The kept dialog, created and filled from the settings when needed.
TfEmailOptions &CreateEmailOptions();
// Shows "Email Options" modally; on OK writes the settings from the edits. True on OK.
bool ShowEmailOptions(const TEmailMetaData *record = nullptr);
// Frees the kept dialog (the program's end; tests).
void FreeEmailOptions();

}  // namespace kivo

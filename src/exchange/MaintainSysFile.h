// "Maintain System File": the office's one settings row SYSTEM, through the global data module.
//
//   ShowMaintainSystemFile();   // modal; a pending change is asked about on close
//
// The start-up password is never shown: the edit stays blank, and only what the user types
// replaces the stored value (as a hash; empty and the per-user keyword "bureau" as they stand).
#pragma once

#include "ui/KivostdForm.h"

#include <QStringList>

#include <memory>

namespace Ui {
class TMaintainSysFile;
}

namespace kivo {

class DataSource;

// The franchise groups offered in "Franchise"; any other name may be typed.
const QStringList &FranchiseNames();
// What a typed start-up password is stored as.
QString StoredLoginPassword(const QString &typed);

class TMaintainSysFile : public TStdForm {
  Q_OBJECT
public:
  explicit TMaintainSysFile(QWidget *parent = nullptr);
  ~TMaintainSysFile() override;

  // The length bar follows the clause shown: its field's size, the characters used.
  void UpdateClauseLength();
  // The logo named in "Logo File" from the pictures folder (blank when there is none).
  void ShowLogo();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  void applyPassword();
  std::unique_ptr<Ui::TMaintainSysFile> ui;
  DataSource *m_source = nullptr;
  bool m_passwordTyped = false;
};

void ShowMaintainSystemFile();

}  // namespace kivo

// "Install Branded Report Set": a branded report set (".bnd" or ".zip") chosen from disk, found by
// Read in Data or downloaded, installed into the branded report folder with its logo.
//
//   ShowBrandedReportsInstaller(QString(), false);       // the form, no file yet
//   ShowBrandedReportsInstaller(file, true);             // installed at once, no questions
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QStatusBar;

namespace kivo {

class TfInstallBrandedReports : public QDialog {
  Q_OBJECT
public:
  explicit TfInstallBrandedReports(QWidget *parent = nullptr);
  ~TfInstallBrandedReports() override;

  // Shows the file (its name and date) and enables Install; "" shows "NONE".
  void SetFile(const QString &file);
  void SelectFileClick();
  // Installs the file shown; true when it was installed.
  bool Install(bool quiet);

private:
  QString m_file;
  QLabel *m_name = nullptr;
  QLabel *m_dated = nullptr;
  QPushButton *m_select = nullptr;
  QPushButton *m_install = nullptr;
  QStatusBar *m_status = nullptr;
};

void ShowBrandedReportsInstaller(const QString &file, bool quiet);

}  // namespace kivo

// "Match Categories": the Thornell franchise's contact-management export read in as contacts, its
// categories turned into contact types through the office's conversion table, which the form's
// grid edits and keeps in "ThornellCMSCategories.xml".
//
//   ShowThornellCMSTransfer(path);      // the form, modal; true when a contact was read in
#pragma once

#include "db/MemDataset.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kivo {

class TfThornellCMS : public QDialog {
  Q_OBJECT
public:
  explicit TfThornellCMS(QWidget *parent = nullptr);
  ~TfThornellCMS() override;

  void SetFileName(const QString &fileName) { m_fileName = fileName; }
  // "Begin": the contacts read in; false when nothing was written.
  bool BeginClick();
  QString LogText() const;
  int Written() const { return m_written; }
  // Adds a row to the conversion grid (as typed into its last, empty row).
  void AddCategory(const QString &category, const QString &type);

  QComboBox *cbUseAddress = nullptr;
  QComboBox *cbGreeting = nullptr;
  QLineEdit *eDefaultStatus = nullptr;
  QCheckBox *cbMatchCategories = nullptr;
  QTableWidget *dbgCategories = nullptr;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void gridFromTable();
  void tableFromGrid();
  void ensureBlankRow();

  QString m_fileName;
  bool m_running = false;
  int m_written = 0;
  std::unique_ptr<db::MemDataset> m_categories;
  QPushButton *bbBegin = nullptr, *bbCancel = nullptr, *bbClose = nullptr;
  QProgressBar *Gauge1 = nullptr;
  QPlainTextEdit *mLog = nullptr;
};

bool ShowThornellCMSTransfer(const QString &fileName);

}  // namespace kivo

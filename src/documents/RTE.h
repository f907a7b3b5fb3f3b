// "Report Table Editor": the report catalogue one category at a time. Staff switch reports on
// and off and copy a standard report into the custom folder; the maintenance panel also gets the
// editing panel, where rows are added, deleted and every field changed.
#pragma once

#include "db/Table.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfRTE;
}

namespace kivo {

class DataSource;

class TfRTE : public QDialog {
  Q_OBJECT
public:
  explicit TfRTE(QWidget *parent = nullptr);
  ~TfRTE() override;

  // Opens `tableName` (the catalogue "rpts" or an office's own), picks the folders and selects
  // the first category whose combo text begins with `category` (case-sensitive; an unknown
  // letter leaves the combo as it was). The editing panel shows only when `allowEdit`.
  void Prepare(bool allowEdit, const QString &category, const QString &tableName);

  db::Table &Table() { return *m_table; }
  // The letter of the category the editor shows.
  QString Category() const;
  QString ReportDir() const { return m_reportDir; }

  // Posts the current row when it is being edited. A refused post (a duplicate Code among them)
  // is said and the row stays in edit; false then.
  bool PostRow();
  // "Copy To Custom" of the current row.
  void CopyToCustom();
  void BrowseReportFile();
  void BrowsePicture();

protected:
  void done(int result) override;

private:
  void applyCategory();
  void refreshGrid();
  void showCurrent();
  void gridClicked(int row, int column);

  std::unique_ptr<Ui::TfRTE> ui;
  std::unique_ptr<db::Table> m_table;
  DataSource *m_source = nullptr;
  QString m_tableName;
  QString m_reportDir;
  QString m_letter;
  QString m_editCode;  // the Code of the row being edited, as read
};

// The editor, created on first use and kept; shown modally.
void ShowReportsTableEditor(bool allowEdit, const QString &category, const QString &tableName);
// The kept editor, or nullptr before the first call.
TfRTE *ReportsTableEditor();

}  // namespace kivo

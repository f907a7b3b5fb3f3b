// "Data Explorer": the tables and data sources of the program's data modules in a grid, and free
// SQL on a connection of its own, read-only unless "Allow changes" is ticked.
//
//   ShowDataExplorer();   // created once and kept; shown without waiting
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace kivo {

class DataSource;
namespace db {
class MemDataset;
class Query;
}  // namespace db

class TfDataExplorer : public QWidget {
  Q_OBJECT
public:
  explicit TfDataExplorer(QWidget *parent = nullptr);
  ~TfDataExplorer() override;

  // The buttons' work, also for tests.
  void ExecClick();
  void OpenClick();
  void LoadClick();
  void PrintClick();
  // What the grid shows now (nullptr: nothing).
  DataSource *GridSource() const;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void fillModules();
  void moduleChosen();
  void tableChosen();
  void sourceChosen();
  void showSql(bool shown);
  void bindGrid(DataSource *source, bool editable);
  QString alias() const;
  bool askFirst(const QString &statement);

  QComboBox *m_modules = nullptr;
  QComboBox *m_tables = nullptr;
  QComboBox *m_sources = nullptr;
  QTableView *m_grid = nullptr;
  QWidget *m_sqlPanel = nullptr;
  QPushButton *m_sqlButton = nullptr;
  QPlainTextEdit *m_memo = nullptr;
  QComboBox *m_alias = nullptr;
  QCheckBox *m_live = nullptr;
  QCheckBox *m_allowChanges = nullptr;
  DataSource *m_own = nullptr;  // the explorer's own source: a chosen table or the query's result
  std::unique_ptr<db::MemDataset> m_result;
  std::unique_ptr<db::Query> m_liveQuery;
};

extern QPointer<TfDataExplorer> DataExplorer;

void ShowDataExplorer();

}  // namespace kivo

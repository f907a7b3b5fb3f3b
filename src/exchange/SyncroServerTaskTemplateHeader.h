// "Synchro Server - Task Template Import": the task templates the synchronisation server offers,
// several of which may be chosen for import; and the import itself.
//
//   QStringList codes, descriptions;
//   if (ShowSyncroServerTaskTemplateHeader(server.cdsTaskTemplates, codes, descriptions)) ...
//   ImportSyncroTaskTemplates(server);   // "Get Task Templates": fetch, choose, import
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QTableView;

namespace kivo {

namespace sync {
class T__dmSyncroServer;
}
namespace db {
class Dataset;
}
class DataSource;
class DatasetModel;

class TfSyncroServerTaskTemplateHeader : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerTaskTemplateHeader(db::Dataset &headers, QWidget *parent = nullptr);
  ~TfSyncroServerTaskTemplateHeader() override;

  // The short codes and descriptions of the chosen rows, in the order they were chosen.
  void Chosen(QStringList &codes, QStringList &descriptions) const;

private:
  void countSelected();

  QTableView *m_grid;
  QLabel *m_count;
  DataSource *m_source;
  DatasetModel *m_model;
};

// Shows the window modally; on OK fills the lists and answers true.
bool ShowSyncroServerTaskTemplateHeader(db::Dataset &headers, QStringList &codes, QStringList &descriptions,
                                        QWidget *parent = nullptr);
// Fetches the server's task templates, lets the user choose, and imports each chosen one under
// its whole description. The number imported.
int ImportSyncroTaskTemplates(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

}  // namespace kivo

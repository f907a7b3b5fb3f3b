// "Synchro Server - Get Reports": the office's report files on the synchronisation server, all of
// them or one category's, each marked by whether this computer has it; "Get Report" installs one
// into the custom report folder.
//
//   ShowSycroServerGetReports(server, parent);   // while connected
#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace kivo {

namespace sync {
class T__dmSyncroServer;
}

class TfSyncroServerGetReports : public QDialog {
  Q_OBJECT
public:
  // Fetches the server's list (SyncError when the server cannot be asked).
  explicit TfSyncroServerGetReports(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

  // Fetches the selected report after the save prompt (and "Overwrite file" for one that is
  // here). It is installed only when it reads as a report; otherwise, or when it cannot be
  // fetched, the message names it and the file that was there stays as it was.
  bool GetReport();

private:
  void fillList();

  sync::T__dmSyncroServer &m_server;
  QStringList m_names;
  QCheckBox *m_byType;
  QGroupBox *m_types;
  QButtonGroup *m_typeGroup;
  QListWidget *m_list;
  QPushButton *m_get;
};

void ShowSycroServerGetReports(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

}  // namespace kivo

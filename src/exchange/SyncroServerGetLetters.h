// "Synchro Server - Get Letters": the office's letters and e-mail templates on the
// synchronisation server, by letter type, each marked by whether this computer has it already;
// "Get Letter" copies one into the local letter folder.
//
//   ShowSyncroServerGetLetters(server, parent);   // while connected
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace kivo {

namespace sync {
class T__dmSyncroServer;
}

class TfSyncroServerGetLetters : public QDialog {
  Q_OBJECT
public:
  // Fetches the three lists (SyncError when the server cannot be asked).
  explicit TfSyncroServerGetLetters(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

  // The sub-folder of each tab, as the server and the local letter folder name it.
  static QStringList SubFolders() {
    return {QStringLiteral("contacts"), QStringLiteral("vendors"), QStringLiteral("sales")};
  }
  // The local folder of a tab's letters.
  static QString LocalFolder(int tab);
  // A name the server listed that is one plain file name (nothing else is offered).
  static bool PlainName(const QString &name);
  // Fetches the selected letter after the save prompt; false when nothing was written.
  bool GetLetter();

private:
  void fetchLists();
  void showList();
  QString mask() const;

  sync::T__dmSyncroServer &m_server;
  QTabBar *m_tabs;
  QRadioButton *m_letters, *m_emails;
  QListWidget *m_list;
  QPushButton *m_get;
  QList<QStringList> m_names;
};

void ShowSyncroServerGetLetters(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

}  // namespace kivo

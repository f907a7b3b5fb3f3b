// "Synchro Server Debugger": single server calls tried by hand while the read-in screen is
// connected: a picture by reference and number, a listing's missing media, a letter folder's
// files and the records whose pictures changed lately.
//
//   ShowSyncroServerDebugger(server, readInScreen);   // made once per screen, kept for later use
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kivo {

namespace sync {
class T__dmSyncroServer;
}

class TfSyncroServerDebugger : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerDebugger(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);
  ~TfSyncroServerDebugger() override;

  sync::T__dmSyncroServer &Server() const { return m_server; }

  // The buttons' work, each showing what went wrong itself.
  void GetPhoto(const QString &code);
  void GetMediaList();
  void GetLetters();
  void GetPhotosByDate();

private:
  // The whole number typed in `edit`; shows the conversion message and gives false otherwise.
  bool wholeNumber(QLineEdit *edit, int &value);
  // Fills the result list with the lines of `text` and shows it.
  void showList(const QString &text);
  // Runs a server call, showing its failure.
  bool serverCall(const std::function<void()> &call);

  sync::T__dmSyncroServer &m_server;
  QLineEdit *leRef, *lePicNum, *leSubDir, *leFileSpec, *leNumDays, *leReferenceFilter;
  QListWidget *lbMediaList;
  QLabel *imPicture;
  QPushButton *bGetPhoto;
};

extern QPointer<TfSyncroServerDebugger> fSyncroServerDebugger;

// Makes the debugger over `server` when there is none for it yet (a child of `parent`, so it
// goes with the read-in screen) and shows it modally.
void ShowSyncroServerDebugger(sync::T__dmSyncroServer &server, QWidget *parent = nullptr);

}  // namespace kivo

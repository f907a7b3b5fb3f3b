// "Transfer Data from Synchro Server": choose one of the synchronisation servers, download what
// changed since a cutoff, and read it into the local tables; or run over every server without
// questions ("Auto Transfer", and the times of "Synchro At").
//
//   TfSyncroServerReadIn screen(server, Create_dmRead());
//   screen.exec();
//   QString failures = screen.TransferAllServers();
#pragma once

#include "transfer/SyncReadIn.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kivo {

class TfSyncroServerReadIn : public QDialog {
  Q_OBJECT
public:
  TfSyncroServerReadIn(sync::T__dmSyncroServer &server, T__dmRead &read, QWidget *parent = nullptr,
                       SyncReadIn::Clock clock = {});
  ~TfSyncroServerReadIn() override;

  SyncReadIn &Engine() { return m_readIn; }
  // The chosen server's settings as the screen shows them.
  const SyncReadInSettings &Settings() const { return m_run; }

  void FillServerList();
  void LoadServerSettings();
  // Every server in turn without questions; every failure, one line each, empty when none.
  QString TransferAllServers();
  // True once a read-in ran to its end on this screen.
  bool ReadInCompleted() const { return m_completed; }

private:
  void build();
  void toEngine();
  void fromEngine();
  void refreshReadChoices();
  void updateButtons();
  QString chosenServer() const;
  void chooseServer(const QString &name);

  void bbTransferClick();
  void bbAutoTransferClick();
  void bbSynchroAtClick();
  void bbLoginClick();
  void bbLogoutClick();
  void bGetDataClick();
  void bFullReadClick();
  void bGetPhotosClick();
  void bbAddServerClick();
  void bbDeleteServerClick();
  void bbModifyServerClick();
  void serverAction(const std::function<void()> &action);
  // Runs a read-in and shows what stopped it; true when it ran to its end.
  bool readIn();
  // Runs `work` here (it uses the connection, whose socket lives on this thread, and the shared
  // data modules, and may ask questions) with the status window saying what its reports say.
  bool runWithStatus(const std::function<bool(ProgressSink &)> &work);
  // Runs the read-in `work` here under the progress window and its Cancel; the summary after,
  // unless the run is silent.
  bool runWithProgress(const std::function<bool(ProgressSink &)> &work);
  void showSummary();

  SyncReadIn m_readIn;
  SyncReadInSettings m_run;
  bool m_completed = false;

  QComboBox *cbServerList;
  QLineEdit *eAddress, *eDaysBack, *eReferenceFilter, *eCategory, *ePassword;
  QGroupBox *gbSettings, *gbGet, *gbReadIn;
  QWidget *pAdvanced;
  QCheckBox *cbListings, *cbAdvertising, *cbSales, *cbPhotos, *cbMedia, *cbActivity, *cbMaps;
  QCheckBox *cbReadListings, *cbReadAdverts, *cbReadSales, *cbReadPhotos, *cbReadMedia, *cbReadActivity;
  QLabel *lAvailableListings, *lAvailableAdverts, *lAvailableSales, *lAvailablePhotos, *lAvailableMedia,
      *lAvailableActivity;
  QCheckBox *cbOneListing, *cbDontUpdateMyVendors;
  QSpinBox *seGetPhotos;
  QPushButton *bbModifyServer, *bbAddServer, *bbDeleteServer, *bbTransfer, *bGetData, *bFullRead, *bbLogin, *bbLogout,
      *bbAutoTransfer, *bbSynchroAt, *bbShowSettings, *bbAdvanced, *bGetPhotos;
  // The reference lists and contacts from the server.
  QList<QPushButton *> m_serverActions;
  QPushButton *bbReviewData;
};

}  // namespace kivo

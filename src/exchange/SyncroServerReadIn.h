// "Transfer Data from Synchro Server": choose one of the synchronisation servers, download what
// changed since a cutoff, and read it into the local tables; or run over every server without
// questions ("Auto Transfer", and the times of "Synchro At").
//
//   TfSyncroServerReadIn screen(server, Create_dmRead());
//   screen.exec();
//   QString failures = screen.TransferAllServers();
#pragma once

#include "exchange/SyncReadIn.h"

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

class TfSyncroServerReadIn : public QDialog, private SyncReadInView {
  Q_OBJECT
public:
  TfSyncroServerReadIn(sync::T__dmSyncroServer &server, T__dmRead &read, QWidget *parent = nullptr,
                       SyncReadIn::Clock clock = {});
  ~TfSyncroServerReadIn() override;

  SyncReadIn &Engine() { return m_readIn; }

  void FillServerList();
  void LoadServerSettings();
  // Every server in turn without questions; every failure, one line each, empty when none.
  QString TransferAllServers();
  // True once a read-in ran to its end on this screen.
  bool ReadInCompleted() const { return m_completed; }

private:
  // SyncReadInView
  void ShowStatus(const QString &message) override;
  void CloseStatus() override;
  void ProgressStart(const QString &serverName, const QList<int> &counts) override;
  void ProgressStop() override;
  void ProgressPanel(Panel panel, int count) override;
  void ProgressStep() override;
  void ProgressMediaInfo(const QString &text) override;
  bool Cancelled() const override;
  void ShowSummary() override;
  void ProcessMessages() override;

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

  SyncReadIn m_readIn;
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

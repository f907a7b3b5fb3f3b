// "Syncro Server Read in Progress": one gauge per step of the synchronisation read-in, and Cancel.
//
//   SyncroServerProgressStart(parent);                 // other windows disabled until Stop
//   fSyncroServerProgress->Setup("Office", counts);    // counts: -1 for "Skipping"
//   fSyncroServerProgress->SetPanel(0); fSyncroServerProgress->Begin(12);
//   fSyncroServerProgress->Step();                     // "1 of 12", messages processed
//   if (fSyncroServerProgress->Cancelled()) ...
//   SyncroServerProgressStop();
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace kivo {

class TfSyncroServerProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerProgress(QWidget *parent = nullptr);

  // The server's name, and each panel's "0 of <count>" or "Skipping" (count -1).
  void Setup(const QString &serverName, const QList<int> &counts);
  // Panels: 0 Listings, 1 Adverts, 2 Sales, 3 Photos, 4 Media, 5 Activity.
  void SetPanel(int panel);
  void Begin(int count);
  void Step();
  void SetMediaInfo(const QString &text);
  bool Cancelled() const { return m_cancelled; }

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void reject() override;

private:
  struct Panel {
    QProgressBar *gauge;
    QLabel *label;
  };
  QList<Panel> m_panels;
  QLabel *m_server;
  QLabel *m_media;
  int m_current = 0;
  bool m_cancelled = false;
};

extern QPointer<TfSyncroServerProgress> fSyncroServerProgress;

// Creates the window and shows it; the application's other windows take no input until Stop.
void SyncroServerProgressStart(QWidget *parent = nullptr);
void SyncroServerProgressStop();

}  // namespace kivo

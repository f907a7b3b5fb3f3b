// "Syncro Server Status": a small window that stays on top and says what the synchronisation
// read-in is doing, with the busy cursor while it shows. It paints while the work waits for the
// server (the connection's own wait) or reports to the job runner.
//
//   ShowSyncroServerStatus(parent);
//   fSyncroServerStatus->SetMessage("Downloading Listings (Office)");
//   CloseSyncroServerStatus();
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;

namespace kivo {

class TfSyncroServerStatus : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerStatus(QWidget *parent = nullptr);
  ~TfSyncroServerStatus() override;

  // Writes the text and repaints.
  void SetMessage(const QString &text);
  QString Message() const;

private:
  QLabel *m_panel;
  bool m_cursorSet = false;
};

extern QPointer<TfSyncroServerStatus> fSyncroServerStatus;

// Creates the window when there is none and shows it.
void ShowSyncroServerStatus(QWidget *parent = nullptr);
// Hides and frees it; the cursor is back as it was.
void CloseSyncroServerStatus();

}  // namespace kivo

// "Synchro At Times": the synchronisation read-in over all servers every day at the listed times,
// while the window is open. The times are kept in "SynchroAt.ini" in the config folder.
//
//   TfSynchroAt at(readInScreen, [&] { return readIn.TransferAllServers(); });
//   at.exec();
//
// The run is the read-in's TransferAllServers (every failure of every server's turn, empty when
// there was none); without one, each run says that the read-in is not available yet.
#pragma once

#include "exchange/TimeEventAtForm.h"

#include <QIcon>

namespace kivo {

class TfSynchroAt : public TfTimeEventAt {
  Q_OBJECT
public:
  using Transfer = std::function<QString()>;

  explicit TfSynchroAt(QWidget *parent = nullptr, Transfer transfer = {}, Clock clock = {});
  ~TfSynchroAt() override;

protected:
  QString DoEvent(const QDateTime &lastStart) override;
  QIcon HistoryIcon(bool withProblems) const override;

private:
  Transfer m_transfer;
};

// "SynchroAt.ini" in the config folder.
QString SynchroAtFileName();

}  // namespace kivo

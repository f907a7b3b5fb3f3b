/*
 * Runs the caller's transfer when the base form calls for the event, and hands the transfer's text
 * back to the base as the outcome.
 */
#include "exchange/SynchroAt.h"

#include "common/KivoINIFile.h"
#include "common/NotAvailable.h"

#include <QStyle>

namespace kivo {

QString SynchroAtFileName() { return ConfigDir() + QStringLiteral("SynchroAt.ini"); }

TfSynchroAt::TfSynchroAt(QWidget *parent, Transfer transfer, Clock clock)
    : TfTimeEventAt(SynchroAtFileName(), parent, std::move(clock)), m_transfer(std::move(transfer)) {
  setObjectName(QStringLiteral("fSynchroAt"));
  setWindowTitle(QStringLiteral("Synchro At Times"));
  resize(560, 420);
}

TfSynchroAt::~TfSynchroAt() = default;

QString TfSynchroAt::DoEvent(const QDateTime &lastStart) {
  Q_UNUSED(lastStart);
  // Calling an empty std::function throws std::bad_function_call, so a form made without a
  // transfer returns the result of the notice instead.
  if (!m_transfer)
    return ShowNotAvailable(QStringLiteral("TransferAllServers"));
  return m_transfer();
}

QIcon TfSynchroAt::HistoryIcon(bool withProblems) const {
  return style()->standardIcon(withProblems ? QStyle::SP_MessageBoxWarning : QStyle::SP_DialogApplyButton);
}

}  // namespace kivo

#include "moc_SynchroAt.cpp"

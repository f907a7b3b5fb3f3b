// "Syncro Server Summary": what the last synchronisation read-in did, one tab per list.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QTabBar;

namespace kivo {

struct TSyncroServerSummaryLists {
  QStringList QuickSummary, Listings, Adverts, Sales, Photos, Times;
};

class TfSyncroServerSummary : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerSummary(const TSyncroServerSummaryLists &lists, QWidget *parent = nullptr);

private:
  void showTab(int index);

  TSyncroServerSummaryLists m_lists;
  QTabBar *m_tabs;
  QPlainTextEdit *m_memo;
};

// Shows the lists modally.
void ShowSyncroServerSummary(const TSyncroServerSummaryLists &lists, QWidget *parent = nullptr);

}  // namespace kivo

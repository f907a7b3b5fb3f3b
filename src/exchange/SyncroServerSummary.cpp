/*
 * Shows six text lists in one read-only memo, switched by a tab bar. The dialog holds its own copy
 * of the lists and joins the chosen one into lines at each change of tab.
 */
#include "exchange/SyncroServerSummary.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivo {

TfSyncroServerSummary::TfSyncroServerSummary(const TSyncroServerSummaryLists &lists, QWidget *parent)
    : QDialog(parent), m_lists(lists) {
  setObjectName(QStringLiteral("fSyncroServerSummary"));
  setWindowTitle(QStringLiteral("Syncro Server Summary"));
  auto *layout = new QVBoxLayout(this);
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("tcSummary"));
  for (const char *tab : {"Quick Summary", "Listings", "Adverts", "Sales", "Photos", "Times"})
    m_tabs->addTab(QString::fromLatin1(tab));
  layout->addWidget(m_tabs);
  m_memo = new QPlainTextEdit(this);
  m_memo->setObjectName(QStringLiteral("mSummary"));
  m_memo->setReadOnly(true);
  layout->addWidget(m_memo);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
  layout->addWidget(buttons);
  connect(m_tabs, &QTabBar::currentChanged, this, &TfSyncroServerSummary::showTab);
  m_tabs->setCurrentIndex(0);
  // The first tab became current when it was added, so setCurrentIndex(0) signals no change and
  // the memo has to be filled by this call.
  showTab(0);
  resize(560, 440);
}

void TfSyncroServerSummary::showTab(int index) {
  // The order must match the tab captions in the constructor: index 2 is Adverts. An index outside
  // 0 to 5, such as -1 for no tab, empties the memo.
  const QStringList *lists[] = {&m_lists.QuickSummary, &m_lists.Listings, &m_lists.Adverts,
                                &m_lists.Sales,        &m_lists.Photos,   &m_lists.Times};
  m_memo->setPlainText(index >= 0 && index < 6 ? lists[index]->join(QLatin1Char('\n')) : QString());
}

void ShowSyncroServerSummary(const TSyncroServerSummaryLists &lists, QWidget *parent) {
  TfSyncroServerSummary summary(lists, parent);
  summary.exec();
}

}  // namespace kivo

#include "moc_SyncroServerSummary.cpp"

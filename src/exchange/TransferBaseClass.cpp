// The listing transfers' progress window: its captions, the sales count and "Add Listings Only".
#include "exchange/TransferBaseClass.h"

#include "transfer/ListingImport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Looks the label up by object name among the form's children; a name that isn't found is skipped,
// so a window laid out without that label still opens.
void setCaption(QWidget *form, const char *name, const QString &text) {
  if (auto *label = form->findChild<QLabel *>(QLatin1String(name)))
    label->setText(text);
}

}  // namespace

TfTransferBaseClass::TfTransferBaseClass(QWidget *parent) : TfTransferAbstractClass(parent) {
  setWindowTitle(QStringLiteral("Listing Transfer Base Class - You should Never See This"));
  setCaption(this, "lRecordsTransferedCaption", QStringLiteral("Litings Transfered"));
  setCaption(this, "lTimePerRecordCaption", QStringLiteral("Time per Listing"));
  setCaption(this, "lSkippedCaption", QStringLiteral("Listings Skipped"));

  lSalesText = new QLabel(QStringLiteral("Sales Created"), this);
  lSalesText->setObjectName(QStringLiteral("lSalesText"));
  lSales = new QLabel(QStringLiteral("XXXX"), this);
  lSales->setObjectName(QStringLiteral("lSales"));
  lSales->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lSalesText->hide();
  lSales->hide();
  cbNewOnly = new QCheckBox(QStringLiteral("Add Listings Only"), this);
  cbNewOnly->setObjectName(QStringLiteral("cbNewOnly"));
  // The short hint shows as the tool tip, the long one in the status line.
  cbNewOnly->setToolTip(QStringLiteral("This will Prevent listings being Updated"));
  cbNewOnly->setStatusTip(
      QStringLiteral("When this is checked only new listings will be added.  Existing listings will not be updated"));

  // The row count is read once, before anything is added, because each added row would raise it.
  // With 5 rows in the grid (0 to 4), the sales labels go to row 5 and the check box to row 6,
  // across four columns.
  if (auto *counts = findChild<QGridLayout *>(QStringLiteral("counts"))) {
    const int row = counts->rowCount();
    counts->addWidget(lSalesText, row, 0);
    counts->addWidget(lSales, row, 1);
    counts->addWidget(cbNewOnly, row + 1, 0, 1, 4);
  }
}

TfTransferBaseClass::~TfTransferBaseClass() = default;

void TfTransferBaseClass::SetSalesCount(quint32 Count) {
  m_salesCount = Count;
  lSales->setText(QString::number(Count));
  // isHidden() tells whether the label itself was hidden, whatever the state of its window.
  // isVisible() would be false for as long as the window is not on screen.
  if (lSales->isHidden()) {
    lSales->show();
    lSalesText->show();
  }
}

bool TfTransferBaseClass::WriteListings(const ListingImportFile &file, TListingImportWriter &writer, TReadInLog &log,
                                        const std::function<void(const ListingImportRecord &)> &written) {
  SetTotal(int(file.records.size()));
  m_writeLog = &log;
  m_writeWriter = &writer;
  // ShowReport reads both pointers while the listings are being written. They point at the
  // caller's objects, so the guard clears them however this method is left, also by an exception.
  const auto shown = qScopeGuard([this] {
    m_writeLog = nullptr;
    m_writeWriter = nullptr;
  });
  const bool whole = WriteListingRecords(file.records, writer, log, Progress(), written);
  // Puts up the final counts directly, so they don't depend on a report coming after the last
  // listing. It has to happen before the return, where the guard clears the pointers. An empty
  // file leaves the shown counts as they were.
  if (!file.records.isEmpty())
    showWriteCounts();
  return whole;
}

void TfTransferBaseClass::ShowReport(const ProgressState::Snapshot &report) {
  // The log pointer is null outside WriteListings; a report arriving then shows only the base
  // window's figures.
  if (m_writeLog)
    showWriteCounts();
  TfTransferAbstractClass::ShowReport(report);
}

void TfTransferBaseClass::showWriteCounts() {
  SetSkippedCount(m_writeLog->Count(ReadInDecision::Skipped));
  SetErrorCount(m_writeLog->Count(ReadInDecision::Error));
  // Compared first because SetSalesCount reveals the sales labels even for 0: a transfer that
  // creates no sales keeps them hidden.
  if (quint32(m_writeWriter->SalesCreated()) != SalesCount())
    SetSalesCount(quint32(m_writeWriter->SalesCreated()));
}

bool TfTransferBaseClass::NewOnly() const { return cbNewOnly->isChecked(); }

}  // namespace kivo

#include "moc_TransferBaseClass.cpp"

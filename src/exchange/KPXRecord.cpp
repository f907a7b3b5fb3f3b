// The window that shows a KPX record that could not be read.
#include "exchange/KPXRecord.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivo {

// Shows one record that could not be read as a two-column table of names and values under the
// error message. The constructor makes an empty, read-only table, SetRecord fills it, and
// ShowKPXRecord does both and waits for the user to close the window.
TfKPXRecord::TfKPXRecord(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfKPXRecord"));
  setWindowTitle(QStringLiteral("KPX Record"));
  auto *layout = new QVBoxLayout(this);
  lErrorMessage = new QLabel(this);
  lErrorMessage->setObjectName(QStringLiteral("lErrorMessage"));
  lErrorMessage->setWordWrap(true);
  lErrorMessage->setStyleSheet(QStringLiteral("font-weight: bold; color: maroon;"));
  vleKPX = new QTableWidget(0, 2, this);
  vleKPX->setObjectName(QStringLiteral("vleKPX"));
  vleKPX->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
  vleKPX->horizontalHeader()->setStretchLastSection(true);
  vleKPX->verticalHeader()->hide();
  vleKPX->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bbClose"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(lErrorMessage);
  layout->addWidget(vleKPX, 1);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  layout->addLayout(row);
  resize(480, 520);
}

void TfKPXRecord::SetRecord(const QStringList &names, const QStringList &values, const QString &message) {
  lErrorMessage->setText(message);
  // The lists may differ in length: with 60 names and 61 values there are 61 rows, and the last
  // has a blank name.
  const int rows = int(qMax(names.size(), values.size()));
  vleKPX->setRowCount(rows);
  for (int i = 0; i < rows; ++i) {
    // value() gives an empty string past the end of a list, where at() would fail. The table owns
    // the items.
    vleKPX->setItem(i, 0, new QTableWidgetItem(names.value(i)));
    vleKPX->setItem(i, 1, new QTableWidgetItem(values.value(i)));
  }
  vleKPX->resizeColumnToContents(0);
}

void ShowKPXRecord(const QStringList &names, const QStringList &values, const QString &message) {
  TfKPXRecord form;
  form.SetRecord(names, values, message);
  form.exec();
}

}  // namespace kivo

#include "moc_KPXRecord.cpp"

// The blank-table chooser.
#include "kivoutil/RestoreBlankDataFile.h"

#include "ui_RestoreBlankDataFile.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "kivoutil/UtilityTasks.h"

#include <algorithm>

namespace kivo::kivoutil {

// Lets the user pick one table and swap it for a blank copy. The constructor fills the list, and
// the button follows the selection. RestoreDataFile counts the rows, asks, and hands the swap to
// RestoreBlankTable. A database error on the way becomes a message and a false result, and the
// dialog stays open for another choice.
TfRestoreBlankDataFile::TfRestoreBlankDataFile(QWidget *parent) : QDialog(parent), ui(new Ui::TfRestoreBlankDataFile) {
  ui->setupUi(this);
  connect(ui->lbTables, &QListWidget::itemSelectionChanged, this,
          [this] { ui->bbRestoreDataFile->setEnabled(!ui->lbTables->selectedItems().isEmpty()); });
  connect(ui->bbRestoreDataFile, &QPushButton::clicked, this, [this] { RestoreDataFile(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
  FillTables();
}

TfRestoreBlankDataFile::~TfRestoreBlankDataFile() { delete ui; }

void TfRestoreBlankDataFile::FillTables() {
  QStringList names;
  for (const db::TableDef &t : db::registry().tablesOf(QStringLiteral("KIVO")))
    names << t.name();
  // Sorted without regard to case, so "apple" comes before "Bank"; a plain comparison would put
  // capitals first.
  std::sort(names.begin(), names.end(),
            [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  ui->lbTables->clear();
  ui->lbTables->addItems(names);
  // A refilled list has no selection, so the button waits for a new choice.
  ui->bbRestoreDataFile->setEnabled(false);
}

bool TfRestoreBlankDataFile::RestoreDataFile() {
  const QList<QListWidgetItem *> chosen = ui->lbTables->selectedItems();
  if (chosen.isEmpty())
    return false;
  const QString table = chosen.first()->text();
  try {
    // Counting sits inside the try as well: a table whose rows cannot be counted is reported and
    // left alone, before any question is asked.
    const qint64 rows = TableRowCount(QStringLiteral("KIVO"), table);
    if (!confirm(QStringLiteral("Replace the table %1, which holds %2 rows, with a blank one? Its rows will be lost.")
                     .arg(table)
                     .arg(rows)))
      return false;
    RestoreBlankTable(table);
  } catch (const db::DbError &e) {
    showMessage(QStringLiteral("The table %1 was not replaced: %2").arg(table, e.message()));
    return false;
  }
  return true;
}

}  // namespace kivo::kivoutil

#include "moc_RestoreBlankDataFile.cpp"

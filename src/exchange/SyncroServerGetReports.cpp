/*
 * Lists the report files of a synchronisation server, all or those of one category, and installs a
 * chosen one on this computer. The constructor asks the server once and keeps the usable names in
 * m_names; fillList filters those names locally whenever the type choice changes. GetReport
 * downloads into a neighbouring file, has it read as a report and then moves it to its final name,
 * after which fillList colours the rows anew. The dialog uses the server by reference while it is
 * open.
 */
#include "exchange/SyncroServerGetReports.h"

#include "exchange/SyncroFileItemDelegate.h"
#include "exchange/SyncroServerGetLetters.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/documents/ReportConst.h"
#include "report/ReportXml.h"
#include "sync/SyncError.h"
#include "sync/SyncroServerData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kivo {

TfSyncroServerGetReports::TfSyncroServerGetReports(sync::T__dmSyncroServer &server, QWidget *parent)
    : QDialog(parent), m_server(server) {
  setObjectName(QStringLiteral("fSyncroServerGetReports"));
  setWindowTitle(QStringLiteral("Synchro Server - Get Reports"));
  auto *layout = new QVBoxLayout(this);
  m_byType = new QCheckBox(QStringLiteral("Select Report By Type"), this);
  m_byType->setObjectName(QStringLiteral("cbByType"));
  layout->addWidget(m_byType);
  m_types = new QGroupBox(QStringLiteral("Report Types"), this);
  m_types->setObjectName(QStringLiteral("rgReportTypes"));
  auto *grid = new QGridLayout(m_types);
  m_typeGroup = new QButtonGroup(this);
  const QList<TReportCategory> &categories = ReportCategories();
  // Rounds up so that three columns are enough: 7 categories give (7 + 2) / 3 = 3 rows.
  const int rows = (int(categories.size()) + 2) / 3;
  for (int i = 0; i < categories.size(); ++i) {
    auto *b = new QRadioButton(QString::fromLatin1(categories.at(i).Caption), m_types);
    // The button's id is its index in ReportCategories(), which fillList uses to look the category
    // up again.
    m_typeGroup->addButton(b, i);
    // Fills the columns from top to bottom: with 3 rows, category 4 lands in row 1 of column 1.
    grid->addWidget(b, i % rows, i / rows);
  }
  // Needs at least one category, since button(0) is null in an empty group. It runs before the
  // connections below, so it does not start a fill.
  m_typeGroup->button(0)->setChecked(true);
  m_types->setEnabled(false);
  layout->addWidget(m_types);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lbReports"));
  // One report is fetched at a time: one is chosen at a time.
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setItemDelegate(new SyncroFileItemDelegate(m_list));
  layout->addWidget(m_list, 1);
  auto *buttons = new QHBoxLayout;
  m_get = new QPushButton(QStringLiteral("Get Report"), this);
  m_get->setObjectName(QStringLiteral("bGetReport"));
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bClose"));
  buttons->addWidget(m_get);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  connect(m_byType, &QCheckBox::toggled, this, [this](bool on) {
    m_types->setEnabled(on);
    fillList();
  });
  // idClicked reports clicks by the user and not setChecked() calls from code.
  connect(m_typeGroup, &QButtonGroup::idClicked, this, [this] { fillList(); });
  connect(m_list, &QListWidget::itemSelectionChanged, this,
          [this] { m_get->setEnabled(!m_list->selectedItems().isEmpty()); });
  connect(m_get, &QPushButton::clicked, this, [this] { GetReport(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  QStringList refused;
  // A SyncError from this call leaves the constructor, so the caller learns of it and the dialog
  // is not shown.
  for (const QString &line : m_server.GetReportNames().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    const QString name = line.trimmed();
    if (name.isEmpty())
      continue;
    // Uses the letters dialog's rule, because these names are joined to a local folder path in the
    // same way.
    if (TfSyncroServerGetLetters::PlainName(name))
      m_names << name;
    else
      refused << name;
  }
  if (!refused.isEmpty())
    messageDlg(QStringLiteral("The server listed names that are no plain file names; they are not offered:\n") +
                   refused.join(QLatin1Char('\n')),
               MsgType::Warning, Ok);
  fillList();
  resize(560, 560);
}

void TfSyncroServerGetReports::fillList() {
  m_list->clear();
  // Stays empty when no type is asked for; every name starts with the empty string, so the loop
  // below then keeps them all.
  QString prefix;
  if (m_byType->isChecked()) {
    // checkedId() is -1 when no button is checked, and the first category is used then.
    const int at = qMax(0, m_typeGroup->checkedId());
    // A category with the letter S gives "_S_", which matches "_S_Month.qr2" but neither
    // "_s_Month.qr2" nor "Month.qr2".
    prefix = QStringLiteral("_") + QLatin1Char(ReportCategories().at(at).Letter) + QStringLiteral("_");
  }
  const QDir local(kivoIni().GetCustomReportsDir());
  for (const QString &name : m_names) {
    if (!name.startsWith(prefix, Qt::CaseSensitive))
      continue;
    auto *item = new QListWidgetItem(name, m_list);
    item->setData(SyncroFileExistsRole, local.exists(name));
  }
  // The new rows start unselected, so this turns the button off until a report is chosen.
  m_get->setEnabled(!m_list->selectedItems().isEmpty());
}

bool TfSyncroServerGetReports::GetReport() {
  const QList<QListWidgetItem *> items = m_list->selectedItems();
  if (items.isEmpty())
    return false;
  const QString name = items.first()->text();
  const QString folder = kivoIni().GetCustomReportsDir();
  QDir().mkpath(folder);
  QString path = QDir(folder).filePath(name);
  if (!saveFileName(QStringLiteral("Save Report"), QStringLiteral("Report Files (*.qr2);;All Files (*)"), path))
    return false;
  // Done before the overwrite question so that the question concerns the final name: "Month"
  // becomes "Month.qr2", while "Month.v2" already has a suffix and stays.
  if (QFileInfo(path).suffix().isEmpty())
    path += QStringLiteral(".qr2");
  if (QFileInfo::exists(path) && messageDlg(QStringLiteral("Overwrite file"), MsgType::Confirmation, YesNo) == No)
    return false;
  // Fetched beside the target and installed only once the report engine reads it.
  const QString fetched = path + QStringLiteral(".download");
  // Collects the first thing that goes wrong; still empty after the steps below, it means the
  // report is installed.
  QString problem;
  try {
    if (!m_server.DownloadReport(name, fetched)) {
      problem = QStringLiteral("the server sent nothing");
    } else {
      // Read from the downloaded copy while the target is untouched, so a file that is no report
      // ends here with the reader's own message.
      const report::ReportReadResult read = report::loadReportDefinition(fetched);
      if (!read.ok)
        problem = read.error;
      else if (QFileInfo::exists(path) && !QFile::remove(path))
        problem = QStringLiteral("%1 cannot be replaced").arg(path);
      else if (!QFile::rename(fetched, path))
        problem = QStringLiteral("%1 cannot be written").arg(path);
    }
  } catch (const sync::SyncError &e) {
    problem = e.message();
  }
  // Clears away a download that was refused or broken off; after a successful rename there is
  // nothing left under this name.
  QFile::remove(fetched);
  if (!problem.isEmpty()) {
    messageDlg(QStringLiteral("The report %1 was not installed: %2").arg(name, problem), MsgType::Error, Ok);
    return false;
  }
  // Marks the new report as present; if it was saved outside the custom report folder, its row
  // keeps its colour.
  fillList();
  return true;
}

void ShowSycroServerGetReports(sync::T__dmSyncroServer &server, QWidget *parent) {
  TfSyncroServerGetReports reports(server, parent);
  reports.exec();
}

}  // namespace kivo

#include "moc_SyncroServerGetReports.cpp"

// The verify and rebuild window.
#include "kivoutil/main.h"

#include "ui_main.h"

#include "common/Dialogs.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "kivoutil/UtilityTasks.h"
#include "ui/JobRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>

namespace kivo::kivoutil {

// Lets the user choose an alias, then one of its tables, and verify or rebuild that table or the
// whole list. ChooseAlias and ChooseTable set m_alias and m_table, which Verify, Rebuild and
// ShowNumbers read, so the alias has to be chosen before the table. RebuildAllFiles drives the
// same ChooseTable and Rebuild for each list entry and closes with FinishRun. Outcomes appear in
// the message label, while m_log collects the lines of a run until the window is next shown.
TMainForm::TMainForm(QWidget *parent) : QDialog(parent), ui(new Ui::TMainForm) {
  ui->setupUi(this);
  connect(ui->AliasCombo, &QComboBox::textActivated, this, &TMainForm::ChooseAlias);
  connect(ui->TableCombo, &QComboBox::textActivated, this, &TMainForm::ChooseTable);
  connect(ui->VerifyBtn, &QPushButton::clicked, this, &TMainForm::Verify);
  connect(ui->RebuildBtn, &QPushButton::clicked, this, [this] { Rebuild(); });
  connect(ui->RebuildAllBtn, &QPushButton::clicked, this, [this] { RebuildAllFiles(); });
  connect(ui->ByDirectBtn, &QPushButton::clicked, this, &TMainForm::ByDirectory);
  connect(ui->ExitBtn, &QPushButton::clicked, this, &QDialog::close);
  FillAliases();
}

TMainForm::~TMainForm() { delete ui; }

void TMainForm::showEvent(QShowEvent *event) {
  // Lines wanted from LogLines have to be read before the window is shown again. Runs made without
  // showing it keep adding to the same log.
  m_log.clear();
  QDialog::showEvent(event);
}

void TMainForm::FillAliases(const QStringList &names) {
  QStringList aliases = names;
  if (aliases.isEmpty())
    for (const QString &a : db::aliasNames())
      if (db::IsAParadoxAlias(a))
        aliases << a;
  ui->AliasCombo->clear();
  ui->AliasCombo->addItems(aliases);
  // addItems makes the first entry current in an empty combo box. Without this reset the window
  // would show an alias that ChooseAlias never took.
  ui->AliasCombo->setCurrentIndex(-1);
}

void TMainForm::ClearStatus() {
  for (QProgressBar *bar : {ui->HeaderBar, ui->IndexesBar, ui->DataBar, ui->RebuildBar})
    bar->setValue(0);
  ui->MessageLB->clear();
}

void TMainForm::SetMessage(const QString &message) {
  ui->MessageLB->setText(message);
  m_log << LogLine(m_table, message);
}

void TMainForm::ChooseAlias(const QString &alias) {
  m_alias = alias;
  m_table.clear();
  // Needed when the call comes from code, as from ByDirectory. textActivated fires on user action
  // only, so setting the text here does not call this method again.
  ui->AliasCombo->setCurrentText(alias);
  ui->TableCombo->clear();
  m_aliasError.clear();
  try {
    ui->TableCombo->addItems(TablesOfAlias(alias));
  } catch (const db::DbError &e) {
    // Kept after the message box closes, because RebuildAllFiles refuses to run while it is set.
    // It is cleared before each attempt, so it speaks for the current alias only.
    m_aliasError = e.message();
    showMessage(e.message() + QStringLiteral("\n\n") + kCannotCheckAdvice);
  }
  ui->TableCombo->setCurrentIndex(-1);
  ui->TableLocEdit->clear();
  ui->VerifyBtn->setEnabled(false);
  ui->RebuildBtn->setEnabled(false);
  ClearStatus();
  ShowNumbers();
}

void TMainForm::ChooseTable(const QString &table) {
  m_table = table;
  ui->TableCombo->setCurrentText(table);
  ui->TableLocEdit->setText(db::describeTarget(m_alias) + QStringLiteral(": ") + table);
  ui->VerifyBtn->setEnabled(true);
  ui->RebuildBtn->setEnabled(true);
  ClearStatus();
  ShowNumbers();
}

void TMainForm::ShowNumbers() {
  const QList<QLabel *> labels{ui->FieldsLbl,     ui->RecordSizeLbl,  ui->IndexesLbl,      ui->ValiditiesLbl,
                               ui->ReferencesLbl, ui->RestructureLbl, ui->AuxPasswordsLbl, ui->CodePageLbl,
                               ui->BlockSizeLbl,  ui->TableLevelLbl};
  for (QLabel *l : labels)
    l->clear();
  if (m_table.isEmpty())
    return;
  try {
    const db::TableFacts f = db::tableFacts(m_alias, m_table);
    // Values and labels are paired by position: index 1 puts f.recordSize into RecordSizeLbl. The
    // loop counts the labels, so a label added without a value at the same place would read past
    // this array.
    const int values[] = {f.fields,       f.recordSize, f.indexes,   f.validities, f.references, f.restructureVersion,
                          f.auxPasswords, f.codePage,   f.blockSize, f.tableLevel};
    for (int i = 0; i < labels.size(); ++i)
      labels[i]->setNum(values[i]);
  } catch (const db::DbError &e) {
    // The figures are extra information: when they cannot be read the labels stay blank, and the
    // table can still be verified or rebuilt.
    qWarning("Figures of %s not read: %s", qPrintable(m_table), qPrintable(e.message()));
  }
}

void TMainForm::Verify() {
  if (m_table.isEmpty())
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Puts the cursor back on every way out, an exception from the database call included.
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  ClearStatus();
  const db::TableVerify v = db::verifyTable(m_alias, m_table);
  for (QProgressBar *bar : {ui->HeaderBar, ui->IndexesBar, ui->DataBar})
    bar->setValue(100);
  // SetMessage replaces the label's text, so it comes first; the method and the problems are
  // appended to the label below and logged as separate lines.
  SetMessage(VerifyMessage(v.level));
  // What was checked differs by engine and by what the server offers: said beside the level.
  if (const QString method = VerifyMethodMessage(v); !method.isEmpty()) {
    ui->MessageLB->setText(ui->MessageLB->text() + QLatin1Char('\n') + method);
    m_log << LogLine(m_table, method);
  }
  for (const QString &p : v.problems)
    m_log << LogLine(m_table, p);
  if (!v.problems.isEmpty())
    ui->MessageLB->setText(ui->MessageLB->text() + QLatin1Char('\n') + v.problems.join(QLatin1Char('\n')));
}

bool TMainForm::Rebuild() {
  if (m_table.isEmpty())
    return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  ClearStatus();
  const bool ok = RebuildOneTable(m_alias, m_table, m_log);
  for (QProgressBar *bar : {ui->HeaderBar, ui->IndexesBar, ui->DataBar, ui->RebuildBar})
    bar->setValue(100);
  ui->MessageLB->setText(ok ? kRebuildSucceeded : kRebuildFailed);
  // Read again because a rebuild may change the figures shown.
  ShowNumbers();
  return ok;
}

bool TMainForm::RebuildAllFiles() {
  // Data that cannot be opened has no table to check: that is a failed run, never an empty one.
  if (!m_aliasError.isEmpty()) {
    // With no tables listed the loop below would run zero times and leave `all` true, so the alias
    // error has to be caught before it.
    m_log << CannotCheckLog(m_alias, m_aliasError);
    ui->MessageLB->setText(kCannotCheckAdvice);
    return false;
  }
  ui->ExitBtn->setEnabled(false);
  const QString remembered = m_table;
  bool all = true;
  // On this thread: each table is chosen in the window, which shows it while it is rebuilt.
  runJobHere({}, [&](ProgressSink &progress) {
    const int count = ui->TableCombo->count();
    for (int i = 0; i < count; ++i) {
      ChooseTable(ui->TableCombo->itemText(i));
      progress.report(i, count, ui->TableCombo->itemText(i));
      // Rebuild() stands on the left so that && cannot skip it after a failure. Results true,
      // false, true take `all` through true, false, false, and the third table is still rebuilt.
      all = Rebuild() && all;
    }
  });
  all = FinishRun(m_alias, m_log) && all;
  // The loop moved m_table along the list. The earlier choice is restored, which also clears the
  // bars and message of the last table; with no earlier choice the last table stays chosen.
  if (!remembered.isEmpty())
    ChooseTable(remembered);
  ui->ExitBtn->setEnabled(true);
  return all;
}

void TMainForm::ByDirectory() {
  QString file;
  if (!openFileName(QStringLiteral("By Directory..."), QStringLiteral("DB Files (*.db)"), file))
    return;
  // The tables are checked against their descriptions, which belong to the aliases' databases.
  const QString canonical = QFileInfo(file).canonicalFilePath();
  for (const QString &alias : db::aliasNames()) {
    if (!db::IsAParadoxAlias(alias) || db::aliasConfig(alias).kind != db::AliasConfig::Kind::SQLite)
      continue;
    // Both paths are made canonical, so a link or a differently written path to the same file
    // still matches. The first matching alias is taken.
    if (QFileInfo(db::aliasConfig(alias).sqliteFile).canonicalFilePath() == canonical) {
      ChooseAlias(alias);
      return;
    }
  }
  showMessage(QStringLiteral("%1 is not the database of an alias: only those tables can be checked here.").arg(file));
}

}  // namespace kivo::kivoutil

#include "moc_main.cpp"

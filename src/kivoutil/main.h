// The verify and rebuild window for single tables and the full run over an alias.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TMainForm;
}

namespace kivo::kivoutil {

class TMainForm : public QDialog {
  Q_OBJECT
public:
  explicit TMainForm(QWidget *parent = nullptr);
  ~TMainForm() override;

  // The alias list (tables' aliases only), or the given names.
  void FillAliases(const QStringList &names = {});
  // Chooses the alias: fills the table list, clears the status, the numbers and the table.
  void ChooseAlias(const QString &alias);
  // Chooses a table of the list: its location and numbers shown, Verify and Rebuild enabled.
  void ChooseTable(const QString &table);
  // Verifies the chosen table; the message goes to "Message:" and the log.
  void Verify();
  // Verifies and rebuilds the chosen table; true when it ended clean.
  bool Rebuild();
  // Rebuilds every table of the list in turn; true when all ended clean. A failing table is
  // logged and the run goes on.
  bool RebuildAllFiles();

  const QStringList &LogLines() const { return m_log; }
  // Why the chosen alias's data could not be opened for a check; empty when it could.
  QString AliasError() const { return m_aliasError; }
  QString Alias() const { return m_alias; }
  QString Table() const { return m_table; }
  Ui::TMainForm *ui;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void ClearStatus();
  void ShowNumbers();
  void ByDirectory();
  void SetMessage(const QString &message);

  QString m_alias;
  QString m_table;
  QString m_aliasError;
  QStringList m_log;
};

}  // namespace kivo::kivoutil

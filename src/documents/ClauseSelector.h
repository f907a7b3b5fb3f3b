// "Clause": the clause files ("*.txt", Windows-1252) of a clause folder; the chosen clause's text
// is inserted into a contract. The file tools copy, delete, rename and edit clause files.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfClauseSelector;
}

namespace kivo {

class TfClauseSelector : public QDialog {
  Q_OBJECT
public:
  explicit TfClauseSelector(const QString &clauseDir, QWidget *parent = nullptr);
  ~TfClauseSelector() override;
  // The text shown of the selected clause (empty before one is selected).
  QString ClauseText() const;
  // Re-reads the folder: every "*.txt" in any case.
  void RefreshList();

private:
  QString selectedName() const;
  void showSelected();
  void deleteSelected();

  std::unique_ptr<Ui::TfClauseSelector> ui;
  QString m_clauseDir;
};

// The chosen clause's text, empty when cancelled. Asked through the dialogs service (prompt
// "TfClauseSelector": field "ClauseDir"; answered "Text").
QString ShowClauses(const QString &clauseDir);
void registerClauseSelectorForm();

}  // namespace kivo

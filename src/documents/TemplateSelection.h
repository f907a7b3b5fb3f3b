// "Select Template": the contract templates of the templates folder, a saved contract from the
// saved-contracts folder, and the file tools for templates (copy to and from a disk, delete,
// rename, refresh, open the folder).
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfTemplateSelection;
}

namespace kivo {

class TfTemplateSelection : public QDialog {
  Q_OBJECT
public:
  // `editOffered` shows the "Edit" button on the advanced panel.
  TfTemplateSelection(const QString &templatesDir, const QString &savedDir, bool editOffered,
                      QWidget *parent = nullptr);
  ~TfTemplateSelection() override;

  // After OK: the chosen file (empty when none), whether it is a template (false for a saved
  // contract) and whether "Edit" was pressed.
  QString ChosenFile() const { return m_file; }
  bool ChosenTemplate() const { return m_template; }
  bool EditPressed() const { return m_edit; }

  // Re-reads the templates folder: every "*.wpf" in any case, its name and date.
  void RefreshList();

private:
  QString selectedName() const;
  void updateButtons();
  void acceptSelected();
  void loadSaved();
  void copyToFloppy();
  void deleteSelected();
  void renameSelected();
  void copyFromElsewhere();

  std::unique_ptr<Ui::TfTemplateSelection> ui;
  QString m_templatesDir;
  QString m_savedDir;
  QString m_file;
  bool m_template = true;
  bool m_edit = false;
};

// The chooser: the chosen file (empty when cancelled or nothing was chosen). `edit` in: whether
// "Edit" is offered; out: whether it was pressed. `isTemplate` false when a saved contract was
// picked. On cancel both flags stay as they were. Asked through the dialogs service (prompt
// "TfTemplateSelection": fields "TemplatesDir", "SavedDir", "EditOffered"; answered "FileName",
// "IsTemplate", "Edit").
QString SelectTemplate(const QString &templatesDir, const QString &savedDir, bool &edit, bool &isTemplate);
void registerTemplateSelectionForm();

}  // namespace kivo

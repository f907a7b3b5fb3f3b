// The contract printing window's base: the form editor over one contract (a template being filled
// or laid out, or a saved contract), its templates, saved contracts and clauses folders, the
// printing offsets of the template's settings name, and printing one page at a time.
//
//   TfContract form;              // the contract folder is the program folder here
//   form.show();                  // "New" runs at once: the template chooser
//   form.LoadFile(file, true, false);
//   form.PrintClick();            // asks the page, prints it moved by the offsets
#pragma once

#include "contractform/ContractForm.h"
#include "contractform/ContractOffsets.h"

#include <QDialog>
#include <QUndoStack>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QStatusBar;
class QToolBar;

namespace kivo {

class TContractPageView;
class TContractInspector;
class TContractRuler;

class TfContract : public QDialog {
  Q_OBJECT
public:
  explicit TfContract(QWidget *parent = nullptr);
  ~TfContract() override;

  // Folders, each with a trailing "/".
  virtual QString GetContractDir();
  virtual QString GetSavedContractsDir();
  QString TemplatesDir();
  QString ClausesDir();

  TWPForm &Form() { return m_form; }
  TContractPageView *View() const { return m_view; }
  TContractInspector *Inspector() const { return m_inspector; }
  TContractRuler *RulerTop() const { return m_rulerTop; }
  TContractRuler *RulerLeft() const { return m_rulerLeft; }
  QUndoStack &Undo() { return m_undo; }
  // Where Save writes without asking; empty while the contract is new ("untitled.wpf" is proposed).
  QString FileName() const { return m_fileName; }
  bool Modified() const { return m_modified; }
  void SetModified(bool modified);
  bool ContractLoaded() const { return m_contractLoaded; }
  bool EditAllowed() const { return m_editAllowed; }
  bool CompletionMode() const;
  QString SettingsName() const { return m_settingsName; }
  ContractOffsets Offsets() const { return m_offsets; }
  // The printer pages go to; Printer Setup chooses it.
  QPrinter &Printer() { return *m_printer; }
  // An action of the menus and tool bars by its object name ("aNew", "aPrint", "aEditClauses").
  QAction *Action(const QString &name) const;

  // The clause editor "Edit Clauses" hands the clauses' formatted text to, with the clause
  // folder; true on OK with the text replaced. Until one is installed the action stays disabled.
  using ClauseEditor = std::function<bool(QString &rtf, const QString &clauseDir)>;
  void SetClauseEditor(ClauseEditor editor);

  // Picks a solicitor (a link code, empty when cancelled); by default the solicitor lookup.
  std::function<QString()> PickSolicitor;

  // The File menu. NewClick: the template chooser; false when it opened nothing.
  bool NewClick();
  bool OpenClick();
  bool SaveClick();
  bool SaveAsClick();
  void PrintClick();
  // True when a printer was chosen.
  bool PrinterSetupClick();
  void CreateReportClick();
  bool CreateAndPrintReportClick();
  // Edit and Format.
  void EditClausesClick();
  void ExtraDataClick();
  void PageOffsetClick();
  // Load: 1 vendor's, 2 purchaser's, 3 lessor's solicitor.
  void LoadSolicitorClick(int tag);
  void SetCompletionMode(bool on);

  // Opens a template (`isTemplate`) or a saved contract; `edit` opens it for design. A file that
  // cannot be read is named and the open contract stays; false then. A good file first offers the
  // open contract's changes for saving ("Save Changes"); Cancel keeps it.
  bool LoadFile(const QString &fileName, bool isTemplate, bool edit);

protected:
  // After a file was opened: a template in completion mode is filled by the product form.
  virtual void AfterLoad(bool isTemplate, bool edit);
  // Fills the block "VendorSol", "PurchaserSol" or "LessorSol" from the solicitor of that link code.
  virtual void LoadSolicitorBlock(const QString &blockName, const QString &linkCode);
  // The Load menu, for the product form's own entries.
  QMenu *LoadMenu() const { return m_loadMenu; }
  QAction *addAction(QMenu *menu, const QString &name, const QString &text, std::function<void()> slot,
                     const QKeySequence &shortcut = {});

  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

public slots:
  void reject() override;

private:
  void buildMenus();
  void buildBorderActions(QMenu *format);
  void adjustToMode();
  void updateStatus();
  void readOffsets();
  // Asks "Save Changes" when there are changes; false when the window must stay.
  bool mayClose();
  void setPageBackground();
  void clearPageBackground();
  void addPage();
  void deletePage();
  void renamePage();
  void copySelected(bool cut);
  void paste();
  // Every selected object changed in one undoable step.
  void applyToSelected(const std::function<void(TWPFObject &)> &change, const QString &what);
  void alignSelection(const std::function<void(TWPFObject &, const TWPFObject &)> &align, const QString &what);
  void restack(bool toFront);

  TWPForm m_form;
  QUndoStack m_undo;
  TContractPageView *m_view = nullptr;
  TContractInspector *m_inspector = nullptr;
  TContractRuler *m_rulerTop = nullptr;
  TContractRuler *m_rulerLeft = nullptr;
  QMenuBar *m_menuBar = nullptr;
  QStatusBar *m_statusBar = nullptr;
  QLabel *m_pageLabel = nullptr;
  QMenu *m_objectsMenu = nullptr;
  QMenu *m_modeMenu = nullptr;
  QMenu *m_loadMenu = nullptr;
  QList<QToolBar *> m_designBars;
  std::unique_ptr<QPrinter> m_printer;
  ClauseEditor m_clauseEditor;
  QString m_fileName;
  QString m_settingsName = QStringLiteral("Default");
  ContractOffsets m_offsets;
  bool m_modified = false;
  bool m_contractLoaded = false;
  bool m_shownOnce = false;
  bool m_closing = false;

protected:
  bool m_editAllowed = false;
  QString m_contractDir;
};

}  // namespace kivo

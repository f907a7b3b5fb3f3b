// "Database Group Label Editor": the contact labels (the CONTTYPE list) as a tree of group heads
// with their labels, and the details of the chosen row.
//
//   ShowDatabaseLabelEditor();   // modal; the form is kept for the next call
//
// A new label gets the next code of CODEDATA, the group of the row it was made from and a short
// code no row of any list has yet. Deleting a label leaves the contacts that carry it as they are;
// a head with labels under it cannot be deleted. A row with a blank description is refused.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfDatabaseLabelEditor;
}

class QAction;
class QTreeWidgetItem;

namespace kivo {

namespace db {
class Table;
}
class DataSource;

// A label's text in the tree: the short code padded or cut to four characters, " - " and the
// description; the description alone when there is no short code.
QString Make4Characters(const QString &text);
QString FormatLabelNodeText(const QString &shortCode, const QString &description);

class TfDatabaseLabelEditor : public QDialog {
  Q_OBJECT
public:
  explicit TfDatabaseLabelEditor(QWidget *parent = nullptr);
  ~TfDatabaseLabelEditor() override;

  // Node data, kept on each tree item.
  enum Role { CodeRole = Qt::UserRole, GroupRole, DescriptionRole, ShortRole };

  // Re-reads the heads and labels into the tree.
  void FillTree();
  void NewLabel();
  void DeleteLabel();
  void FixProblems();
  void OldEditor();

  db::Table &AllCodes() const { return *tAllCodes; }
  QAction *NewLabelAction() const { return aNewLabel; }

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  void nodeSelected(QTreeWidgetItem *item);
  void rowChanged();
  void openTables();

  std::unique_ptr<Ui::TfDatabaseLabelEditor> ui;
  db::Table *tCodeHead = nullptr;
  db::Table *tCodes = nullptr;
  db::Table *tAllCodes = nullptr;
  DataSource *dsAllCodes = nullptr;
  QAction *aNewLabel = nullptr;
};

extern QPointer<TfDatabaseLabelEditor> fDatabaseLabelEditor;

// Creates the editor on the first call, keeps it, and shows it modally.
void ShowDatabaseLabelEditor();

}  // namespace kivo

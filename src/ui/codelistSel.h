// "Choices Dialog": picks several entries of one code list and answers them as a comma list of
// short codes.
//
//   TCodeListDlg dlg(this);
//   QString codes = dlg.Execute("LOOKFOR", "HSE,UNIT", /*showGroups*/ true, /*showImages*/ false);
//
// The tree shows the list's entries (under their group heads with ShowGroups); the right-hand
// list what is chosen. Codes are matched whole: a current list "1,12" chooses the entries 1 and
// 12, never 2. The answer follows the code list's own order, not the order of choosing; codes of
// the current list that are not (or no longer) in the code list are dropped on OK, since the user
// could neither see nor keep them; Cancel answers the current list unchanged. An entry is known
// by its row, so two entries that share a description are chosen one by one.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace Ui {
class TCodeListDlg;
}

class QTreeWidgetItem;

namespace kivo {

class TCodeListDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCodeListDlg(QWidget *parent = nullptr);
  ~TCodeListDlg() override;

  // Shows the dialog modally for the list `typeId`, pre-chosen from `current`. The new comma list
  // on OK, `current` unchanged otherwise. DbError when CODEDATA cannot be read (nothing shown).
  QString Execute(const QString &typeId, const QString &current, bool showGroups, bool showImages);

  // The row codes of what is chosen now, in the chosen list's order.
  QList<int> chosenRows() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct CodeRow {
    int code = 0;
    QString shortCode;
    QString description;
    QVariant groupId;
    QString picture;
  };
  static QList<CodeRow> readRows(const QString &typeId);
  void fillTree(const QList<CodeRow> &rows, bool showGroups, bool showImages);
  void includeItem(QTreeWidgetItem *item);
  void include();
  void includeAll();
  void exclude();
  void excludeAll();
  void updateButtons();
  void showHelp();

  std::unique_ptr<Ui::TCodeListDlg> ui;
};

}  // namespace kivo

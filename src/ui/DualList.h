// "Choices Dialog": two lists, the source on the left (kept sorted) and the chosen items on the
// right, with buttons moving the selected items or all of them across. The base of the code
// chooser and of other two-list choosers.
//
//   TDualListDlg dlg(this);
//   dlg.addSource("Apple", 1);
//   dlg.addDestination("Pear", 2);
//   dlg.SetButtons();
//   if (dlg.exec() == QDialog::Accepted)
//     use(dlg.destinationObjects());   // 2 plus whatever the user chose, in the list's order
//
// Every item is a text with an attached value, which travels with it. Moving walks a list from
// its last item to its first, so a block of items lands on the other side in reverse order (the
// sorted source puts them back in order).
#pragma once

#include <QDialog>
#include <QVariant>

#include <memory>

namespace Ui {
class TDualListDlg;
}

class QLabel;
class QListWidget;
class QVBoxLayout;

namespace kivo {

class TDualListDlg : public QDialog {
  Q_OBJECT
public:
  explicit TDualListDlg(QWidget *parent = nullptr);
  ~TDualListDlg() override;

  QListWidget *SrcList() const;
  QListWidget *DstList() const;
  QLabel *SrcLabel() const;
  QLabel *DstLabel() const;

  void addSource(const QString &text, const QVariant &object = {});
  void addDestination(const QString &text, const QVariant &object = {});
  // Empties both lists.
  void clearLists();
  QStringList destinationTexts() const;
  QList<QVariant> destinationObjects() const;

  // Moves every selected item of `list`, text and value, to the end of `target`, walking `list`
  // from its last item to its first.
  virtual void MoveSelected(QListWidget *list, QListWidget *target);
  // Focuses `list` and selects the item at `index`: -1 means the first, one past the end the
  // last. Then enables the buttons for what the lists hold.
  void SetItem(QListWidget *list, int index);
  // "Select" and "Select All" while the source holds items, "Deselect" and "Deselect All" while
  // the destination does.
  void SetButtons();

  void IncludeBtnClick();
  void ExcludeBtnClick();
  void IncAllBtnClick();
  void ExAllBtnClick();

protected:
  // The dialog's own layout, for descendants placing more below the lists (before the buttons).
  QVBoxLayout *bodyLayout() const;
  // Index in bodyLayout() before which such additions go.
  int buttonsRow() const;

private:
  std::unique_ptr<Ui::TDualListDlg> ui;
};

}  // namespace kivo

// "Select": the labels of one label group; a click picks one label and closes, Ctrl+click
// gathers several.
//
//   QString code = "Group:3";
//   if (ShowGroupSelect(code))
//     use(code);                        // "VIP,INV": the chosen labels' codes, "*" removed
//
// The caption names the group by its head row. Any number of labels is listed.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TGroupCodeSel;
}

namespace kivo {

class TGroupCodeSel : public QDialog {
  Q_OBJECT
public:
  explicit TGroupCodeSel(QWidget *parent = nullptr);
  ~TGroupCodeSel() override;

  // Lists the labels of CONTTYPE group `groupId`. DbError when the code list cannot be read.
  void fill(int groupId);
  // The codes of the selected labels in the list's order, each without "*".
  QString chosenCodes() const;
  // True when a label is chosen: without one the answer counts as Cancel. (The list makes its
  // first line current when it takes the focus, so being current alone says nothing.)
  bool hasChoice() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TGroupCodeSel> ui;
  QStringList m_shorts;  // per line
};

// Shows the group's labels; on OK `code` becomes the chosen codes as comma text and true is
// answered. A code that names no group, or a list that cannot be read, is reported.
bool ShowGroupSelect(QString &code);

}  // namespace kivo

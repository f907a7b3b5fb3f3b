// "Advert Template Selector": the lines of one template group in line order; a line is chosen
// for the advert, or added, edited, deleted, moved to another group, or moved up and down.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfAdvertTemplateSelector;
}

namespace kivo {

class TfAdvertTemplateSelector : public QDialog {
  Q_OBJECT
public:
  explicit TfAdvertTemplateSelector(QWidget *parent = nullptr);
  ~TfAdvertTemplateSelector() override;

  // Shows the group's lines modally; true with the current line's text on OK.
  bool Choose(int groupId, QString &text);
  void Reload(int selectOrder = 0);
  int CurrentOrder() const;

private:
  void updateButtons();
  void newLine();
  void editLine();
  void deleteLine();
  void moveLine();
  void upDown(bool up);
  std::unique_ptr<Ui::TfAdvertTemplateSelector> ui;
  int m_group = 0;
};

// The line picker over one group (made for the call).
bool ShowAdTemplateSelector(int groupId, QString &text);

}  // namespace kivo

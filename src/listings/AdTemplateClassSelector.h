// The advert template group picker: choosing a group for a line of advert text (then the line
// picker), or the group a line moves to; groups are added, renamed, deleted, exported to and
// imported from ".Adverts" files here.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectAdvertTemplateClass;
}

namespace kivo {

class TfSelectAdvertTemplateClass : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectAdvertTemplateClass(QWidget *parent = nullptr);
  ~TfSelectAdvertTemplateClass() override;

  // Shows the picker modally with the editing buttons (true) or without; the chosen group's Code,
  // 0 when cancelled or when there is no group.
  int Choose(const QString &caption, bool editing);
  int CurrentGroup() const;
  void Reload(int select = 0);

private:
  void newGroup();
  void renameGroup();
  void deleteGroup();
  void exportGroup();
  void importFile();
  std::unique_ptr<Ui::TfSelectAdvertTemplateClass> ui;
};

// Group picker, then line picker (whose Cancel comes back to the groups); the chosen line's text,
// empty when cancelled.
QString ShowAdTemplateClassSelector();
// The group a line moves to: its Code, or 0.
int ShowMoveAdTemplateTo();

}  // namespace kivo

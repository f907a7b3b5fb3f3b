// "New Task Template Item": one item of a template, on the item row the caller appended or put
// into editing. A letter item's file is chosen through the letter chooser and kept relative to
// the letters folder when "Relative Path Only" is ticked.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfTaskTemplateItemNew;
}

namespace kivo::db {
class Dataset;
}

namespace kivo {

class TfTaskTemplateItemNew : public QDialog {
  Q_OBJECT
public:
  explicit TfTaskTemplateItemNew(QWidget *parent = nullptr);
  ~TfTaskTemplateItemNew() override;

  // Shows the row's values; on OK they are written into the row (not posted) and true returned.
  // DaysAfterStart that is not a number is named and the dialog stays open.
  bool Execute(db::Dataset &item);

private:
  void ChooseLetter();
  void SetLetterButton();

  std::unique_ptr<Ui::TfTaskTemplateItemNew> ui;
};

extern QPointer<TfTaskTemplateItemNew> fTaskTemplateItemNew;

}  // namespace kivo

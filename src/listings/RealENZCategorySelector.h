// The RealENZ category picker: residential, commercial or rural, then one of that type's listing
// classes (the internet listing data module's class table, created when missing).
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfRealENZCategorySelector;
}

namespace kivo {

class TfRealENZCategorySelector : public QDialog {
  Q_OBJECT
public:
  explicit TfRealENZCategorySelector(QWidget *parent = nullptr);
  ~TfRealENZCategorySelector() override;

  // A type above 0 is preset, then a class above 0 located by Code; on OK `listingType` is 1, 2
  // or 3 and `classCode` the current class's Code (0 when the type has no classes).
  bool SelectCategory(int &listingType, int &classCode);

private:
  void typeChosen();
  int chosenType() const;
  std::unique_ptr<Ui::TfRealENZCategorySelector> ui;
};

}  // namespace kivo

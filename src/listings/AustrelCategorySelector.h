// The REAXML category picker: a kind, then one of its subtypes; the result is "kind,subtype", as
// the listing-category table and the CATEGORY list's ExtraString1 hold it.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfAustrelCategorySelector;
}

namespace kivo {

class TfAustrelCategorySelector : public QDialog {
  Q_OBJECT
public:
  explicit TfAustrelCategorySelector(QWidget *parent = nullptr);
  ~TfAustrelCategorySelector() override;

  // Shows the picker modally; on OK `text` is kind, "," and subtype.
  bool SelectCategory(QString &text);

private:
  void kindChosen();
  void updateOk();
  int chosenKind() const;
  std::unique_ptr<Ui::TfAustrelCategorySelector> ui;
};

}  // namespace kivo

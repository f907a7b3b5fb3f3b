// The TradeMe category picker: a listing type, then a property type of its group.
//
//   QString lt = "R", pt = "H";
//   if (SelectTradeMeCategory(lt, pt)) field.setAsString(lt + pt);
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfTradeMeCategorySelector;
}

namespace kivo {

class TfTradeMeCategorySelector : public QDialog {
  Q_OBJECT
public:
  explicit TfTradeMeCategorySelector(QWidget *parent = nullptr);
  ~TfTradeMeCategorySelector() override;

  // Locates the given letters (when known), shows the picker modally; on OK both letters are
  // those of the current rows.
  bool Execute(QString &listingType, QString &propertyType);

private:
  void fillPropertyTypes();
  std::unique_ptr<Ui::TfTradeMeCategorySelector> ui;
};

// Creates the picker for the call.
bool SelectTradeMeCategory(QString &listingType, QString &propertyType);

}  // namespace kivo

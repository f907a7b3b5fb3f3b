// "Listing Category Editor": the portal codes of every listing category, one picker per portal
// (the "..." button acts on the selected column), saved back to the CATEGORY list on close when
// the user agrees.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfListingCategoryEditor;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfListingCategoryEditor : public QDialog {
  Q_OBJECT
public:
  explicit TfListingCategoryEditor(QWidget *parent = nullptr);
  ~TfListingCategoryEditor() override;

  // Runs the picker of the given field ("Allvane", "TradeMe" or "RealENZ_ListingType") for the
  // current row; what the grid's "..." button does for its selected column.
  void EllipsisClick(const QString &field);

protected:
  void done(int result) override;

private:
  std::unique_ptr<Ui::TfListingCategoryEditor> ui;
  DataSource *m_source = nullptr;
  DatasetModel *m_model = nullptr;
};

// Opens the editor modally (the System Maintenance "Categories" button).
void ShowListingCategoryEditor();

}  // namespace kivo

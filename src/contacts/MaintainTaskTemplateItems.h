// "Maintain Task Template Items": the items of the current template, added, edited and deleted
// one at a time through the item dialog.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TfMaintainTaskTemplateItems;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfMaintainTaskTemplateItems : public QDialog {
  Q_OBJECT
public:
  explicit TfMaintainTaskTemplateItems(QWidget *parent = nullptr);
  ~TfMaintainTaskTemplateItems() override;

  // "New" (only while a template is current): an item numbered after the last one, posted on
  // OK. "Edit": the current item. "Delete": after "Delete this item?".
  void NewItem();
  void EditItem();
  void DeleteItem();

private:
  void guarded(const std::function<void()> &action);

  std::unique_ptr<Ui::TfMaintainTaskTemplateItems> ui;
  std::unique_ptr<DataSource> m_source;
  DatasetModel *m_model = nullptr;
};

extern QPointer<TfMaintainTaskTemplateItems> fMaintainTaskTemplateItems;

}  // namespace kivo

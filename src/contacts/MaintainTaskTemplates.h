// "Maintain Task Templates": the template headers with add, edit, delete, the items, copy, and
// the task template file (export and import).
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TfMaintainTaskTemplates;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfMaintainTaskTemplates : public QDialog {
  Q_OBJECT
public:
  explicit TfMaintainTaskTemplates(QWidget *parent = nullptr);
  ~TfMaintainTaskTemplates() override;

  void AddHeader();
  void EditHeader();
  void DeleteHeader();
  void EditItems();
  void CopyTemplate();
  void ExportTemplate();
  void ImportTemplate();

  // Closing posts what is still being edited in the header and item tables.
  void done(int result) override;

private:
  void guarded(const std::function<void()> &action);
  QString CurrentCode();

  std::unique_ptr<Ui::TfMaintainTaskTemplates> ui;
  std::unique_ptr<DataSource> m_source;
  DatasetModel *m_model = nullptr;
};

extern QPointer<TfMaintainTaskTemplates> fMaintainTaskTemplates;

// Shows the screen modally (created once and kept).
void ShowMaintainTaskTemplates();

}  // namespace kivo

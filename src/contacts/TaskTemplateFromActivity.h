// "Create Task Template From Activity": the highlighted activities of a table become a new
// template, each item its activity's days after the start date.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfTaskTemplateFromActivity;
}

namespace kivo::db {
class Dataset;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfTaskTemplateFromActivity : public QDialog {
  Q_OBJECT
public:
  // Over the caller's activity table (Date_, Time_, TypeID, Description, ShowOn), which stays
  // where it stood.
  TfTaskTemplateFromActivity(db::Dataset &activity, const QString &target, QWidget *parent = nullptr);
  ~TfTaskTemplateFromActivity() override;

  // OK: the template, or "Error, shortcode already exists"; any other error is shown with its
  // message. Then "Procedure Complete" in every case.
  void Create();
  // "Select those on Calendar": exactly the rows whose ShowOn is "Y".
  void SelectOnCalendar();
  void SetOkEnabled();

private:
  std::unique_ptr<Ui::TfTaskTemplateFromActivity> ui;
  db::Dataset &m_activity;
  QString m_target;
  std::unique_ptr<DataSource> m_source;
  DatasetModel *m_model = nullptr;
};

// The dialog over the table, freed after use.
void ShowTaskTemplateFromActivity(db::Dataset &activity, const QString &target);

}  // namespace kivo

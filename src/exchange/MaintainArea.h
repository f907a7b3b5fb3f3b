// "Maintain Areas": named areas, each a list of streets (AREAS), chosen from the streets of the
// properties; the listing selections' street chooser reads the same table. "Select Area" picks
// the area the form stands on.
//
//   ShowMaintainAreas();   // modal; the form is kept for the run
#pragma once

#include "db/Table.h"
#include "ui/KivostdForm.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TfMaintainArea;
class TfSelectArea;
}  // namespace Ui

namespace kivo {

class DataSource;

class TfMaintainArea : public TStdForm {
  Q_OBJECT
public:
  explicit TfMaintainArea(QWidget *parent = nullptr);
  ~TfMaintainArea() override;

  db::Table &tArea() { return m_area; }
  DataSource *AreaSource() const { return m_source; }
  // "Available Streets": the properties' streets not selected (any case); the name edit.
  void RefreshLists();
  void AddClick();        // ">"
  void RemoveClick();     // "<"
  void RemoveAllClick();  // "<<"
  void SaveClick();
  void NewClick();
  void DeleteClick();
  void LookupClick();
  // The area picker; default: "Select Area" (tests answer it).
  std::function<void()> PickArea;

private:
  void areaChanged();
  std::unique_ptr<Ui::TfMaintainArea> ui;
  db::Table m_area{QStringLiteral("AREAS")};
  DataSource *m_source = nullptr;
  QStringList m_streets;  // the properties' streets, read when the form is shown
  friend void ShowMaintainAreas();
};

class TfSelectArea : public QDialog {
  Q_OBJECT
public:
  TfSelectArea(DataSource *areas, QWidget *parent = nullptr);
  ~TfSelectArea() override;

private:
  std::unique_ptr<Ui::TfSelectArea> ui;
};

extern QPointer<TfMaintainArea> MaintainArea;
void ShowMaintainAreas();
// "Select Area" over the areas form's own data source: picking a row moves its current area.
void ShowSelectArea();

}  // namespace kivo

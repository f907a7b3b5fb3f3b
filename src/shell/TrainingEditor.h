// "The Learning Centre": the guide list with its filters, and fetching and opening guides.
//
//   T__dmTraining training(DataRootFolder() + "TLC/Vendara.xml", kivoIni().GetTrainingWebFolder());
//   training.SetEditing(ShowSQL);
//   RunLearningCentre(training);   // modal; the module outlives the window
//
// The window works on the module's list; the module keeps the filters, so the window only maps
// its controls onto them. Downloads go through the download window (unattended) into the local
// folder; a list download lands in a temporary file and replaces the list only when it reads.
#pragma once

#include "data/core/DataSource.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfTrainingEditor;
}

namespace kivo {

class DatasetModel;
class T__dmTraining;

class TfTrainingEditor : public QDialog {
  Q_OBJECT
public:
  TfTrainingEditor(T__dmTraining &training, QWidget *parent = nullptr);
  ~TfTrainingEditor() override;

  // Editing on: the grid edits, the columns FileName, URL, Order, Level and KeyWords show, the
  // long description can be changed and "Save" shows.
  void SetEditMode(bool on);
  bool EditMode() const { return m_editMode; }

  DatasetModel *model() const { return m_model; }

  // The buttons' actions (also what a click does).
  void Play();
  void Download();
  void DownloadList();
  void Save();
  void SearchKeywords();
  void PickKeywords();
  void ClearKeywords();
  void ClearAllSelections();
  void GettingStarted();

private:
  void updateFileInfo();
  void updateButtons();
  // Calculated fields read again for the current row (a download changes FilePresent).
  void refreshCurrent();

  std::unique_ptr<Ui::TfTrainingEditor> ui;
  T__dmTraining &m_training;
  DataSource m_source;
  DatasetModel *m_model = nullptr;
  bool m_editMode = false;
};

// Creates the window on the module, applies its editing switch, shows it modally and frees it.
void RunLearningCentre(T__dmTraining &training, QWidget *parent = nullptr);

}  // namespace kivo

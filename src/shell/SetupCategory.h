// "Select the Categories for Vendara": the one-time question which kinds of property the office sells.
#pragma once

#include "data/core/DataSource.h"
#include "db/Dataset.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectVendaraCategory;
}

namespace kivo {

// Three check boxes bound to Residential, Rural and Commercial of the office settings row. Save
// posts the row; Cancel (or closing the window) cancels the edit, so the question comes back at
// the next start.
class TfSelectVendaraCategory : public QDialog {
  Q_OBJECT
public:
  TfSelectVendaraCategory(db::Dataset &system, QWidget *parent = nullptr);
  ~TfSelectVendaraCategory() override;

  // Asks only while the row's Residential is empty, as stored now (the row is read afresh): the row
  // goes into edit with Residential ticked and the others not, and the dialog is shown modally.
  // True when it was shown. A Save that meets another workstation's answer keeps that answer.
  bool Execute();

  void done(int result) override;

private:
  // Posts the choice; on a conflict with another workstation's post, takes the answer it saved.
  bool postAnswer();

  std::unique_ptr<Ui::TfSelectVendaraCategory> ui;
  db::Dataset &m_system;
  DataSource m_source;
};

}  // namespace kivo

// "Activity Text Insertion": the list of standard activity texts, to pick one for a description
// or to maintain the list.
#pragma once

#include "ui/KivostdForm.h"

#include <QString>

#include <memory>

namespace Ui {
class TfActivityTextInsertion;
}

namespace kivo {

class DataSource;
class DatasetModel;
class GridEditKeys;

// Mode 1 picks: the grid shows Text only, cannot be edited, and a double-click chooses the row.
// Mode 0 maintains: the Code column, editing in the grid and "Add", "Delete" and "Save" are
// shown. The grid works on the activity module's ACTIVITYTEXT table (created when needed), whose
// new rows are numbered by the record-code counter. Closing with OK or Cancel posts a row being
// edited in maintain mode (a new row left empty is dropped); a post that fails is reported and
// the form stays open.
class TfActivityTextInsertion : public TStdForm {
  Q_OBJECT
public:
  explicit TfActivityTextInsertion(int mode, QWidget *parent = nullptr);
  ~TfActivityTextInsertion() override;

  int Mode() const { return m_mode; }
  // The Text of the current row; empty when the list is empty.
  QString CurrentText() const;
  // Adds the text, trimmed, unless it is empty or already present in any case. True when added.
  static bool AddStandardText(const QString &text);

protected:
  void done(int result) override;

private:
  std::unique_ptr<Ui::TfActivityTextInsertion> ui;
  int m_mode;
  DataSource *m_source = nullptr;
  DatasetModel *m_model = nullptr;
  GridEditKeys *m_keys = nullptr;
};

// Shows the list modally in that mode and frees it afterwards. On OK `text` is set to the
// current row's Text and returned; otherwise `text` is left alone and "" returned.
QString ShowActivityTextInsertion(int mode, QString &text);

}  // namespace kivo

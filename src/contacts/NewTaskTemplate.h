// "New Task Template Header": short code, description and target of the header row the caller
// appended or put into editing.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfTaskTemplateHeaderNew;
}

namespace kivo::db {
class Dataset;
}

namespace kivo {

class TfTaskTemplateHeaderNew : public QDialog {
  Q_OBJECT
public:
  explicit TfTaskTemplateHeaderNew(QWidget *parent = nullptr);
  ~TfTaskTemplateHeaderNew() override;

  // Shows the row's values; on OK they are written into the row (not posted) and true returned.
  // A new row takes the target last chosen (Listing at first); an existing one shows its own.
  bool Execute(db::Dataset &header);

private:
  std::unique_ptr<Ui::TfTaskTemplateHeaderNew> ui;
};

extern QPointer<TfTaskTemplateHeaderNew> fTaskTemplateHeaderNew;

}  // namespace kivo

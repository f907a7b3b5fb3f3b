// "Extra Form Data": the options text of a contract template, lines of the form name=value such as
// SettingsFile=Default.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfExtraFormData;
}

namespace kivo {

class TfExtraFormData : public QDialog {
  Q_OBJECT
public:
  explicit TfExtraFormData(QWidget *parent = nullptr);
  ~TfExtraFormData() override;
  void SetOptions(const QString &options);
  QString Options() const;

private:
  std::unique_ptr<Ui::TfExtraFormData> ui;
};

// Edits the options; replaced on OK (true). Asked through the dialogs service (prompt
// "TfExtraFormData", field "Options").
bool ShowExtraFromData(QString &options);
void registerExtraFormDataForm();

}  // namespace kivo

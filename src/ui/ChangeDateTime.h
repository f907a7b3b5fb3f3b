// "Change Date and Time": one dialog that edits a date and a time of day together.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfChangeDateAndTime;
}

namespace kivo {

class TfChangeDateAndTime : public QDialog {
  Q_OBJECT
public:
  explicit TfChangeDateAndTime(QWidget *parent = nullptr);
  ~TfChangeDateAndTime() override;

  void SetValue(const QDateTime &value);
  // The date part of the date picker with the time of day of the time picker.
  QDateTime Value() const;

private:
  std::unique_ptr<Ui::TfChangeDateAndTime> ui;
};

extern QPointer<TfChangeDateAndTime> fChangeDateAndTime;

// Shows the dialog modally with both pickers on `value`; on OK `value` takes the picked date and
// time and the result is true; otherwise `value` is unchanged. The dialog is kept for later calls.
bool ChangeDateAndTime(QDateTime &value);

}  // namespace kivo

// "Subject and Delay": the subject of merged e-mails and the seconds to wait before each.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfEmailSubjectDelay;
}

namespace kivo {

class TfEmailSubjectDelay : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailSubjectDelay(QWidget *parent = nullptr);
  ~TfEmailSubjectDelay() override;

  void SetValues(const QString &subject, int seconds);
  QString Subject() const;
  int Seconds() const;

private:
  std::unique_ptr<Ui::TfEmailSubjectDelay> ui;
};

// Shows both values; on OK hands back the edited ones and returns true.
bool ShowEmailSubjectDelay(QString &subject, int &seconds);

}  // namespace kivo

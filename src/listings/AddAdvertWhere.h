// "Add Advert Where?": where a chosen template line goes into the advert.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfAdAdvertWhere;
}

namespace kivo {

class TfAdAdvertWhere : public QDialog {
  Q_OBJECT
public:
  explicit TfAdAdvertWhere(QWidget *parent = nullptr);
  ~TfAdAdvertWhere() override;
  // -1 "At Beginning", 0 "At Cursor", 1 "At End", 2 "Replace", 3 "Cancel" (also when closed
  // any other way).
  int Ask();

private:
  std::unique_ptr<Ui::TfAdAdvertWhere> ui;
  int m_answer = 3;  // "Cancel" until a button says otherwise
};

int ShowAdvertWhere();

}  // namespace kivo

// "Check Off Invoices": every invoice still owed, across all contacts; marking one received or
// unpaid changes only the screen's copy until "Save Changes" (or Yes when closing) writes them
// all in one transaction.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfInvoicesCheckOff;
}

namespace kivo {

class DatasetModel;
class GridLink;
class TInvoicesCheckOffData;

class TfInvoicesCheckOff : public QDialog {
  Q_OBJECT
public:
  // Opens the invoices; DbError when they cannot be read.
  explicit TfInvoicesCheckOff(QWidget *parent = nullptr);
  ~TfInvoicesCheckOff() override;

  TInvoicesCheckOffData &Data() { return *m_data; }
  // The buttons follow the current invoice and the change log.
  void SetButtons();

  // "Close", Esc and the window's close button: the closing question when changes wait.
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void guarded(const std::function<void()> &action);
  void ShowCurrent();

  std::unique_ptr<Ui::TfInvoicesCheckOff> ui;
  std::unique_ptr<TInvoicesCheckOffData> m_data;
  DatasetModel *m_model = nullptr;
  GridLink *m_link = nullptr;
};

// Creates the screen, shows it modally and frees it; a failure to open is reported.
void ShowInvoicesCheckOff();

}  // namespace kivo

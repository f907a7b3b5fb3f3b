// "Tip of the Day": one tip of the TOTD table at a time, with previous, next and random.
#pragma once

#include "db/Table.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <random>

namespace Ui {
class TTipWindow;
}

namespace kivo {

// The tip number counts from 0 and is shown plus one; an empty table shows an empty tip numbered 1.
class TTipWindow : public QDialog {
  Q_OBJECT
public:
  // Opens TOTD (DbError when it cannot) and shows a tip chosen at random.
  explicit TTipWindow(QWidget *parent = nullptr);
  ~TTipWindow() override;

  void NewTip();
  void UpdateTipWindow();
  void NextTip();
  void PriorTip();
  QString TipText() const;
  // The random choice, replaceable by tests.
  void SetRandomSource(std::function<int(int bound)> source) { random_ = std::move(source); }

private:
  std::unique_ptr<Ui::TTipWindow> ui;
  db::Table totd_{QStringLiteral("TOTD")};
  std::function<int(int bound)> random_;
};

// The current tip number, from 0.
extern int TipNumber;
extern QPointer<TTipWindow> TipWindow;

// Shows the tip window (created on first use and kept) without waiting.
void ShowTipWindow();

}  // namespace kivo

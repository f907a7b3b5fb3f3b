// "Smart Letter Print": what to do with one smart letter of a batch being printed.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfSmartLetterPrintOption;
}

namespace kivo {

// The answers, as the callers number them.
enum SmartLetterPrintAnswer : int {
  slpClosed = 0,    // the dialog closed otherwise
  slpPrint = 1,     // "Print (no preview)"
  slpPreview = 2,   // "Preview this one"
  slpPrintAll = 3,  // "Print All (no more promptin)"
  slpSkip = 4,      // "Skip this one"
  slpSkipAll = 5,   // "Skip All (Cancel)"
};

class TfSmartLetterPrintOption : public QDialog {
  Q_OBJECT
public:
  explicit TfSmartLetterPrintOption(QWidget *parent = nullptr);
  ~TfSmartLetterPrintOption() override;

  // Shows the file name as the heading and waits; the answer 0 to 5.
  int Execute(const QString &fileName);

private:
  std::unique_ptr<Ui::TfSmartLetterPrintOption> ui;
  int m_answer = slpClosed;
};

extern QPointer<TfSmartLetterPrintOption> fSmartLetterPrintOption;

int ShowSmartLetterPrintOption(const QString &fileName);

}  // namespace kivo

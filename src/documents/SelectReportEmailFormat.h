// "Send Amail As": how a report is mailed (PDF, HTML in the message, a JPG picture, or the
// alternate PDF). Created on first use and kept, so it shows the last choice again.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectReportEmailFormat;
}

namespace kivo {

class TfSelectReportEmailFormat : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectReportEmailFormat(QWidget *parent = nullptr);
  ~TfSelectReportEmailFormat() override;
  // 0 PDF, 1 HTML, 2 JPG, 3 alternate PDF: the checked button.
  int Format() const;

private:
  std::unique_ptr<Ui::TfSelectReportEmailFormat> ui;
};

// Shows the dialog modally: the checked button's format, or -1 when cancelled.
int ShowSelectEmailFormat();
// Frees the kept dialog (the program's end; tests).
void FreeSelectEmailFormat();
// Makes the dialog the answer to the report preview's "TfSelectEmailFormat" prompt (field
// "format"); the documents' install() calls this.
void registerSelectEmailFormatForm();

}  // namespace kivo

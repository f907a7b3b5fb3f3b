// "Fax and Email Selection": whether contacts must have, or must not have, an e-mail address
// and a fax number, and whether those who opted out are left out.
//
//   quint8 fax = 0, email = 0;  bool excludeOptedOut = false;
//   if (ShowFaxEmailSelection(fax, email, excludeOptedOut))
//     ...                                  // modes 0 no selection, 1 must have, 2 must not have
//
// The form lives for the run and shows its own last choices, not the caller's.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfFaxEmailSelection;
}

namespace kivo {

class TfFaxEmailSelection : public QDialog {
  Q_OBJECT
public:
  explicit TfFaxEmailSelection(QWidget *parent = nullptr);
  ~TfFaxEmailSelection() override;

  // Shows the form modally; on OK writes the three answers and answers true.
  bool Execute(quint8 &faxMode, quint8 &emailMode, bool &excludeOptedOut);

private:
  std::unique_ptr<Ui::TfFaxEmailSelection> ui;
};

extern QPointer<TfFaxEmailSelection> fFaxEmailSelection;

bool ShowFaxEmailSelection(quint8 &faxMode, quint8 &emailMode, bool &excludeOptedOut);

}  // namespace kivo

// "Add Advertising Insertions": the date, publication and cost of an insertion to be created for
// the chosen listings.
#pragma once

#include "data/listings/AdInsData.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TAddAdIns;
}

namespace kivo {

class TAddAdIns : public QDialog {
  Q_OBJECT
public:
  explicit TAddAdIns(QWidget *parent = nullptr);
  ~TAddAdIns() override;

  // Fills "Paper Code" with every publication's Code (DbError when they cannot be read).
  void fillPaperCodes();
  // The values shown, into `data` (see FillAdInsData).
  void readInto(TAdInsData &insertion);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TAddAdIns> ui;
};

// The form, made on first use and kept: it shows the values of its last use.
extern QPointer<TAddAdIns> AddAdIns;

// Shows the form; on OK `data` takes the date, paper code, description and cost and the answer
// is true. Closed any other way, `data` is left as it was.
bool ShowAddAdIns(TAdInsData &data);

}  // namespace kivo

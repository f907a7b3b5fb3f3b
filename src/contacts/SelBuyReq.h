// The code chooser of the selection screens: the codes of one code list as two lists, what the
// caller's list holds on the right.
//
//   QStringList codes{"A", "C"};
//   if (ShowSelectBuyerReq(codes, "BSTATUS", QString()))
//     use(codes);                       // the chosen codes, in the chosen list's order
//
// The lines show code and description four blanks apart (the code first for LSTAT, BSTATUS and
// CONTTYPE); a chosen line gives its code back by the rules of data/SelectionRules.h, so STYLE
// and LOCATION answer whole lines. The form lives for the run.
#pragma once

#include "ui/DualList.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class TSelectBuyerReq;
}

namespace kivo {

class TSelectBuyerReq : public TDualListDlg {
  Q_OBJECT
public:
  explicit TSelectBuyerReq(QWidget *parent = nullptr);
  ~TSelectBuyerReq() override;

  // Fills the lists from the code list and shows the dialog modally. On OK `codes` holds the
  // chosen codes; otherwise it is left alone. DbError when the code list cannot be read.
  bool Execute(QStringList &codes, const QString &typeId, const QString &buyerReq);

private:
  std::unique_ptr<Ui::TSelectBuyerReq> ui;
};

extern QPointer<TSelectBuyerReq> SelectBuyerReq;

// Runs the chooser; true on OK. A code list that cannot be read is reported and answers false.
bool ShowSelectBuyerReq(QStringList &codes, const QString &typeId, const QString &buyerReq);

}  // namespace kivo

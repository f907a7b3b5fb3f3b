// The code chooser over one code list.
#include "contacts/SelBuyReq.h"

#include "ui_SelBuyReq.h"

#include "common/Dialogs.h"
#include "data/contacts/SelectionRules.h"
#include "db/DbError.h"
#include "ui/UsefulUi.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

// Lets the user move the codes of one code list between a source and a destination list. Execute
// sorts each line to a side by whether the caller's codes hold it, runs the dialog, then turns the
// destination texts back into codes. ShowSelectBuyerReq runs this on a kept form and turns a
// database error into a message and false.
QPointer<TSelectBuyerReq> SelectBuyerReq;

TSelectBuyerReq::TSelectBuyerReq(QWidget *parent) : TDualListDlg(parent), ui(new Ui::TSelectBuyerReq) {
  auto *panel = new QWidget(this);
  ui->setupUi(panel);
  bodyLayout()->insertWidget(buttonsRow(), panel);
  DstLabel()->setText(tr("Selected List:"));
}

TSelectBuyerReq::~TSelectBuyerReq() = default;

bool TSelectBuyerReq::Execute(QStringList &codes, const QString &typeId, const QString &buyerReq) {
  const bool hint = !buyerReq.isEmpty();
  ui->ListBReqTitle->setVisible(hint);
  ui->ListBReq->setVisible(hint);
  ui->ListBReq->setText(buyerReq);
  if (const QString caption = codeChooserCaption(typeId); !caption.isEmpty())
    setWindowTitle(caption);

  // The form is reused, so lines of the previous code list must go before the new ones are added.
  clearLists();
  for (const CodeChoiceLine &line : codeChooserLines(typeId, readCodeChoiceRows(typeId))) {
    if (isLineChosen(typeId, line, codes))
      addDestination(line.line, line.key);
    else
      addSource(line.line, line.key);
  }
  SetButtons();
  if (exec() != QDialog::Accepted)
    return false;
  // Codes are rebuilt from the line texts in list order, and the caller's list is replaced only
  // after OK.
  QStringList chosen;
  for (const QString &line : destinationTexts())
    chosen << codeFromChosenLine(typeId, line);
  codes = chosen;
  return true;
}

bool ShowSelectBuyerReq(QStringList &codes, const QString &typeId, const QString &buyerReq) {
  try {
    return CheckAndCreateForm(SelectBuyerReq)->Execute(codes, typeId, buyerReq);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
  return false;
}

}  // namespace kivo

#include "moc_SelBuyReq.cpp"

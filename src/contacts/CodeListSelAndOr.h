// The code-list "Choices Dialog" with an "And / Or" choice: whether a contact carrying any of the
// chosen labels qualifies, or only one carrying all of them.
//
//   TCodeListDlgWithAndOr dlg(this);
//   QString chosen;  bool anyOf = state.LabelsAnyOf;
//   if (ShowCodeListDlgWithAndOr(dlg, "CONTTYPE", "VIP,INV", chosen, anyOf, true, true))
//     ...                                   // chosen: the new comma list; anyOf as the user set it
//
// The caller creates and frees the form.
#pragma once

#include "ui/codelistSel.h"

#include <memory>

namespace Ui {
class TCodeListDlgWithAndOr;
}

namespace kivo {

class TCodeListDlgWithAndOr : public TCodeListDlg {
  Q_OBJECT
public:
  explicit TCodeListDlgWithAndOr(QWidget *parent = nullptr);
  ~TCodeListDlgWithAndOr() override;

  bool anyOf() const;
  void setAnyOf(bool any);

private:
  std::unique_ptr<Ui::TCodeListDlgWithAndOr> ui;
};

// Runs the chooser on `current`: `chosen` gets the answer (the current list on Cancel), and on
// OK `anyOf` becomes true exactly when "Can be in any of the selected Groups" is chosen. True on
// OK. DbError when the code list cannot be read.
bool ShowCodeListDlgWithAndOr(TCodeListDlgWithAndOr &form, const QString &typeId, const QString &current,
                              QString &chosen, bool &anyOf, bool showGroups, bool showImages);

}  // namespace kivo

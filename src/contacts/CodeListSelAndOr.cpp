// The code-list chooser with the any-of / all-of choice.
#include "contacts/CodeListSelAndOr.h"

#include "ui_CodeListSelAndOr.h"

#include <QBoxLayout>
#include <QGroupBox>

namespace kivo {

TCodeListDlgWithAndOr::TCodeListDlgWithAndOr(QWidget *parent)
    : TCodeListDlg(parent), ui(new Ui::TCodeListDlgWithAndOr) {
  auto *group = new QGroupBox(this);
  ui->setupUi(group);
  // Below the lists, above the buttons; the chooser's fixed size grows by the group's height.
  auto *main = qobject_cast<QBoxLayout *>(layout());
  main->insertWidget(main->count() - 1, group);
  const QSize grown(width(), height() + group->sizeHint().height() + main->spacing());
  setFixedSize(grown);
}

TCodeListDlgWithAndOr::~TCodeListDlgWithAndOr() = default;

bool TCodeListDlgWithAndOr::anyOf() const { return ui->rbAnyOf->isChecked(); }

void TCodeListDlgWithAndOr::setAnyOf(bool any) { (any ? ui->rbAnyOf : ui->rbAllOf)->setChecked(true); }

bool ShowCodeListDlgWithAndOr(TCodeListDlgWithAndOr &form, const QString &typeId, const QString &current,
                              QString &chosen, bool &anyOf, bool showGroups, bool showImages) {
  form.setAnyOf(anyOf);
  chosen = form.Execute(typeId, current, showGroups, showImages);
  if (form.result() != QDialog::Accepted)
    return false;
  anyOf = form.anyOf();
  return true;
}

}  // namespace kivo

#include "moc_CodeListSelAndOr.cpp"

// The main form a second start of Kivo brings to the front.
#include "shell/SingleInstance.h"

#include <QPointer>
#include <QWidget>

namespace kivo {

namespace {

QPointer<QWidget> &mainForm() {
  static QPointer<QWidget> form;
  return form;
}

}  // namespace

void setStartupMainForm(QWidget *form) { mainForm() = form; }

QWidget *startupMainForm() { return mainForm().data(); }

void RaiseStartupMainForm() {
  QWidget *form = mainForm().data();
  if (!form)
    return;
  if (form->isMinimized())
    form->showNormal();
  else
    form->show();
  form->raise();
  form->activateWindow();
}

}  // namespace kivo

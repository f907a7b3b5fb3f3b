// The hourglass cursor and the application's ownership of on-demand forms.
#include "ui/UsefulUi.h"

#include <QCoreApplication>
#include <QCursor>

namespace kivo {

ScopedWaitCursor::ScopedWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

ScopedWaitCursor::~ScopedWaitCursor() { QApplication::restoreOverrideCursor(); }

namespace detail {

void adoptByApplication(QWidget *form) {
  if (auto *app = QCoreApplication::instance())
    // The form is the context: freed earlier, it takes the connection with it.
    QObject::connect(app, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
}

}  // namespace detail

}  // namespace kivo

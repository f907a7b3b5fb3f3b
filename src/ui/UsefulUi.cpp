// The hourglass cursor and the application's ownership of on-demand forms.
#include "ui/UsefulUi.h"

#include "db/Connection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QList>
#include <QPointer>

namespace kivo {

ScopedWaitCursor::ScopedWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

ScopedWaitCursor::~ScopedWaitCursor() { QApplication::restoreOverrideCursor(); }

void EndProgramRun() {
  // Gathered first: freeing one window or module may free others.
  QList<QPointer<QObject>> owned;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (!w->parent())
      owned << w;
  // Ours only: the application's own helpers (event dispatcher, session manager, style) stay.
  if (auto *app = QCoreApplication::instance())
    for (QObject *o : app->children())
      if (!o->isWidgetType() && QByteArray(o->metaObject()->className()).startsWith("kivo::"))
        owned << o;
  for (const QPointer<QObject> &o : std::as_const(owned))
    delete o.data();
  db::closeConnections();
}

namespace detail {

void adoptByApplication(QWidget *form) {
  if (auto *app = QCoreApplication::instance())
    // The form is the context: freed earlier, it takes the connection with it.
    QObject::connect(app, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
}

}  // namespace detail

}  // namespace kivo

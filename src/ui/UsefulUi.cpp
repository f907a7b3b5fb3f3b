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

namespace {

// Gathered first, then freed: freeing one object may free others, which the pointers notice.
void freeAll(const QList<QPointer<QObject>> &owned) {
  for (const QPointer<QObject> &o : owned)
    delete o.data();
}

QList<QPointer<QObject>> windowsNobodyOwns() {
  QList<QPointer<QObject>> owned;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (!w->parent())
      owned << w;
  return owned;
}

}  // namespace

void EndProgramRun(const std::function<void()> &releaseModules) {
  // A window's destructor may still write to its data module (a list telling its module to stop
  // refreshing it): the windows go while the modules live.
  freeAll(windowsNobodyOwns());
  if (releaseModules)
    releaseModules();
  // What the release made or left, then ours of the application's children only: the
  // application's own helpers (event dispatcher, session manager, style) stay.
  QList<QPointer<QObject>> owned = windowsNobodyOwns();
  if (auto *app = QCoreApplication::instance())
    for (QObject *o : app->children())
      if (!o->isWidgetType() && QByteArray(o->metaObject()->className()).startsWith("kivo::"))
        owned << o;
  freeAll(owned);
  db::closeConnections();
}

void disconnectChildrenFrom(QObject *window) {
  for (QObject *child : window->findChildren<QObject *>())
    QObject::disconnect(child, nullptr, window, nullptr);
}

namespace detail {

void adoptByApplication(QWidget *form) {
  if (auto *app = QCoreApplication::instance())
    // The form is the context: freed earlier, it takes the connection with it.
    QObject::connect(app, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
}

}  // namespace detail

}  // namespace kivo

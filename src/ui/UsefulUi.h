// Helpers of the general utilities that need widgets: the on-demand form factory, the hourglass
// cursor and the end of a program's run.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kivo {

// Shows the hourglass while it lives and restores the cursor that was there before, also when
// the work in between throws.
class ScopedWaitCursor {
public:
  ScopedWaitCursor();
  ~ScopedWaitCursor();
  ScopedWaitCursor(const ScopedWaitCursor &) = delete;
  ScopedWaitCursor &operator=(const ScopedWaitCursor &) = delete;
};

// The end of a program's run, once its message loop has returned and while the application still
// exists: the windows nobody owns are freed first, while every data module they use still lives;
// then `releaseModules` frees what the program's start made (its data modules), then this
// program's objects the application owns, and then every database connection of this thread is
// closed, with no statement left on it. A SQLite file so closed keeps no write-ahead log beside
// it, which the next start would take for a crash.
void EndProgramRun(const std::function<void()> &releaseModules = {});

// For a window's destructor, first thing: the widgets it holds call none of its slots any more.
// A window freed while shown hides as its base class goes, which takes the focus from a line
// edit, which then says its editing finished: a slot of the window would run on a window already
// half taken apart.
void disconnectChildrenFrom(QObject *window);

namespace detail {
// The application owns the form from now on: it is freed when the application quits, unless
// someone frees it earlier.
void adoptByApplication(QWidget *form);
}  // namespace detail

// The one way on-demand forms come into being. When `form` already holds a form, that form (with
// all it holds) is returned as it is. Otherwise a new F is built from `args` under the hourglass
// and stored in `form`; when building throws, `form` stays empty and the exception passes on.
// The variable is a QPointer, so it empties itself when the form is freed (by the caller that does
// not keep its form, or at quit) and the next call builds a new one.
template <class F, class... Args>
F *CheckAndCreateForm(QPointer<F> &form, Args &&...args) {
  if (form)
    return form.data();
  ScopedWaitCursor wait;
  F *created = new F(std::forward<Args>(args)...);
  form = created;
  detail::adoptByApplication(created);
  return created;
}

}  // namespace kivo

// Showing an error that stopped a task.
#include "ui/TaskError.h"

#include "common/Dialogs.h"
#include "db/Error.h"

namespace kivo {

// Turns an exception into an error prompt for the dialogs service; the overload without a task
// takes the same path with an empty one.
QString taskErrorText(const QString &task, const std::exception &error) {
  const QString message = errorMessage(error);
  // The two-argument arg() fills both places in one pass, so a "%2" within the task stays as
  // written.
  return task.isEmpty() ? message : QStringLiteral("%1: %2").arg(task, message);
}

void showTaskError(const QString &task, const std::exception &error, const QString &caption) {
  Prompt p;
  p.kind = QStringLiteral("message");
  p.type = MsgType::Error;
  p.caption = caption;
  p.text = taskErrorText(task, error);
  p.buttons = Ok;
  const QString detail = errorDetail(error);
  if (!detail.isEmpty())
    p.fields.insert(QString::fromLatin1(kErrorDetailField), detail);
  dialogs().ask(p);
}

void showTaskError(const std::exception &error) { showTaskError(QString(), error); }

}  // namespace kivo

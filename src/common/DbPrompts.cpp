// Routes the dataset layer's prompts to the dialogs service.
#include "common/DbPrompts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace kivo {

// Carries the locked-counter question from the dataset layer to dialogs() and turns the button
// into the result that layer expects. installDbPrompts registers that function and a cursor
// callback, so neither takes effect before it has run. CreateTransferAlias adds a log line and a
// message to the db function of the same name.
Prompt dataFileCodeErrorPrompt(const QString &alias, const QString &table, const QString &field) {
  Prompt p;
  p.kind = QString::fromLatin1(dataFileCodeErrorKind);
  p.type = MsgType::Custom;
  p.caption = QStringLiteral("Serious Data File Error");
  p.text = QStringLiteral("Alias=%1 Table=%2 Field=%3").arg(alias, table, field);
  p.buttons = Retry | Ok;
  // The fallback service answers with the default, so with no service installed the result is
  // Retry.
  p.defaultButton = Retry;
  p.fields = {{QStringLiteral("alias"), alias}, {QStringLiteral("table"), table}, {QStringLiteral("field"), field}};
  return p;
}

db::CodeErrorResult askDataFileCodeError(const QString &alias, const QString &table, const QString &field) {
  switch (dialogs().ask(dataFileCodeErrorPrompt(alias, table, field)).button) {
  case Ok: return db::CodeErrorResult::Ok;
  case Retry: return db::CodeErrorResult::Retry;
  default: return db::CodeErrorResult::Closed;
  }
}

void installDbPrompts() {
  db::setDataFileCodeErrorHandler(&askDataFileCodeError);
  db::setBusyIndicator([](bool busy) {
    // The hourglass needs a GUI application; a console tool simply goes without.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      return;
    // Qt stacks override cursors, so each busy(true) needs its own busy(false).
    if (busy)
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
      QGuiApplication::restoreOverrideCursor();
  });
}

bool CreateTransferAlias(const QString &dataRoot) {
  QString error;
  if (db::CreateTransferAlias(dataRoot, &error))
    return true;
  // The actual reason goes to the log only; the message text is fixed.
  qWarning("%s", qPrintable(error));
  messageDlg(QStringLiteral("An error occured when creating the BDE alias, terminating opperation"), MsgType::Error, Ok,
             QStringLiteral("Alias Creation Error"));
  return false;
}

}  // namespace kivo

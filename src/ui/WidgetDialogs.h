// The dialogs service shown on screen: message boxes, input boxes, file and folder prompts and custom forms.
#pragma once

#include "common/Dialogs.h"

#include <functional>

class QWidget;

namespace kivo {

// Shows a custom form for a prompt whose kind names it (e.g. "TfDataFileCodeError") and returns
// the user's answer. `parent` is the window the form should sit over (may be null).
using PromptFormHandler = std::function<Answer(const Prompt &prompt, QWidget *parent)>;

// Registers (or with an empty handler removes) the form shown for a custom prompt kind.
// Kinds are matched exactly; the built-in kinds cannot be replaced.
void registerPromptForm(const QString &kind, PromptFormHandler handler);
bool hasPromptForm(const QString &kind);

class WidgetDialogs final : public Dialogs {
public:
  Answer ask(const Prompt &prompt) override;

  // The caption the old message dialogs gave each type when the caller passed none.
  static QString defaultCaption(MsgType type);
  // The button that Enter presses and the one Escape answers when the caller chose none:
  // OK, else Yes, else Retry / Cancel, else No, else OK.
  static DlgButton defaultButtonFor(DlgButtons buttons);
  static DlgButton escapeButtonFor(DlgButtons buttons);
  // Turns an old-style filter ("Text files|*.txt|All files|*.*", patterns split by ";") into
  // Qt's form ("Text files (*.txt);;All files (*.*)"); a filter without "|" is passed through.
  static QString qtFileFilter(const QString &filter);
  // The entry of a Qt filter ("A (*.pdf);;B (*.qrp *.QRP)") whose patterns take `fileName`, in any
  // case, so a proposed "report.pdf" opens with the PDF entry chosen; empty when none does.
  static QString nameFilterFor(const QString &qtFilter, const QString &fileName);

private:
  Answer message(const Prompt &p, QWidget *parent);
  Answer input(const Prompt &p, QWidget *parent, bool password);
  Answer file(const Prompt &p, QWidget *parent);
};

// Makes the on-screen service the one in use; the programs call this once after creating the
// application object. Safe to call again.
void installWidgetDialogs();

}  // namespace kivo

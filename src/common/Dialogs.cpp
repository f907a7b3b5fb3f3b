// The dialogs service's switchboard and the convenience calls over it.
#include "common/Dialogs.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace kivo {

namespace {

// Every question ends in dialogs().ask(): the calls further down only fill in a Prompt and read
// the Answer. The installed service gets it, or else this class, which logs the prompt and answers
// at once. The current service is one pointer shared by the whole program and looked up anew at
// each call, so a change made by setDialogs applies from the next question on.
class FallbackDialogs final : public Dialogs {
public:
  Answer ask(const Prompt &p) override {
    qWarning().noquote() << "Unanswered prompt" << p.kind << p.caption << p.text;
    Answer a;
    // With no default given, the most cautious button offered is taken: Cancel for YesNoCancel, No
    // for YesNo. confirm() sets no default, so it returns false here.
    a.button = p.defaultButton != NoButton ? p.defaultButton
                                           : ((p.buttons & Cancel) ? Cancel
                                              : (p.buttons & No)   ? No
                                                                   : Ok);
    return a;
  }
};

FallbackDialogs g_fallback;
Dialogs *g_service = nullptr;

}  // namespace

Dialogs &dialogs() { return g_service ? *g_service : g_fallback; }

// The result is nullptr when the fallback was in use; passing it back later restores that state.
// The service must stay alive for as long as it is installed.
Dialogs *setDialogs(Dialogs *service) {
  Dialogs *old = g_service;
  g_service = service;
  return old;
}

void showMessage(const QString &text, const QString &caption) { messageDlg(text, MsgType::Information, Ok, caption); }

DlgButton messageDlg(const QString &text, MsgType type, DlgButtons buttons, const QString &caption,
                     DlgButton defaultButton) {
  Prompt p;
  p.kind = QStringLiteral("message");
  p.type = type;
  p.caption = caption;
  p.text = text;
  p.buttons = buttons;
  p.defaultButton = defaultButton;
  return dialogs().ask(p).button;
}

bool confirm(const QString &text, const QString &caption) {
  // Any answer other than Yes, such as a closed box, counts as No.
  return messageDlg(text, MsgType::Confirmation, YesNo, caption) == Yes;
}

bool completeSaveName(QString &file, const QString &extension, const QString &caption, SaveNameCompletion rule) {
  // The extension is appended as given, so it must bring its own dot. "Smith.2024" has the suffix
  // "2024" and stays as it is under WhenNoExtension.
  const bool complete = rule == SaveNameCompletion::WhenNoExtension ? QFileInfo(file).suffix().isEmpty()
                                                                    : !file.endsWith(extension, Qt::CaseInsensitive);
  if (!complete)
    return true;
  file += extension;
  // The file name is already completed when the question is asked, and stays so after a No.
  return !QFileInfo::exists(file) ||
         confirm(QStringLiteral("%1 already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(file)),
                 caption);
}

// Shared by the prompts that return one text. The caller's value goes out as the proposal and is
// overwritten only on Ok.
static bool askText(const QString &kind, const QString &caption, const QString &prompt, QString &value,
                    const QString &filter = QString()) {
  Prompt p;
  p.kind = kind;
  p.caption = caption;
  p.text = prompt;
  p.buttons = OkCancel;
  p.value = value;
  p.filter = filter;
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return false;
  value = a.value;
  return true;
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value) {
  return askText(QStringLiteral("input"), caption, prompt, value);
}

bool passwordQuery(const QString &caption, const QString &prompt, QString &value) {
  // Only the kind sets this apart from inputQuery, so hiding the typed text is up to the service.
  return askText(QStringLiteral("password"), caption, prompt, value);
}

bool selectFolder(const QString &caption, QString &folder) {
  return askText(QStringLiteral("folder"), caption, QString(), folder);
}

bool openFileName(const QString &caption, const QString &filter, QString &file) {
  return askText(QStringLiteral("openFile"), caption, QString(), file, filter);
}

bool saveFileName(const QString &caption, const QString &filter, QString &file) {
  return askText(QStringLiteral("saveFile"), caption, QString(), file, filter);
}

bool openFileNames(const QString &caption, const QString &filter, QStringList &files) {
  Prompt p;
  p.kind = QStringLiteral("openFiles");
  p.caption = caption;
  p.buttons = OkCancel;
  p.filter = filter;
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return false;
  // The choice comes back in values, not value, and replaces the list; earlier entries are not
  // sent as a proposal.
  files = a.values;
  return true;
}

}  // namespace kivo

// The one dialogs service: every message box, question, input and file prompt goes through here,
// so a test can answer them by script and a worker can be kept from touching widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kivo {

enum class MsgType { Information, Warning, Error, Confirmation, Custom };

// Buttons and results, combinable as flags (mbOK, mbYes, ... of the old message dialogs).
enum DlgButton : int {
  NoButton = 0,
  Ok = 0x1,
  Cancel = 0x2,
  Yes = 0x4,
  No = 0x8,
  Abort = 0x10,
  Retry = 0x20,
  Ignore = 0x40,
  All = 0x80,
  YesToAll = 0x100,
  NoToAll = 0x200,
  Close = 0x400,
  Help = 0x800,
};
using DlgButtons = int;

constexpr DlgButtons OkCancel = Ok | Cancel;
constexpr DlgButtons YesNo = Yes | No;
constexpr DlgButtons YesNoCancel = Yes | No | Cancel;
constexpr DlgButtons AbortRetryIgnore = Abort | Retry | Ignore;
constexpr DlgButtons RetryCancel = Retry | Cancel;

// One request to the user. `kind` names what is asked ("message", "input", "password", "folder",
// "openFile", "openFiles", "saveFile", or a form's class name for a custom form such as
// "TfDataFileCodeError"); tests match on it together with caption and text.
struct Prompt {
  QString kind;
  MsgType type = MsgType::Information;
  QString caption;
  QString text;
  DlgButtons buttons = Ok;
  DlgButton defaultButton = NoButton;
  QString value;  // input default, proposed folder or file, file filter in `filter`
  QString filter;
  QVariantMap fields;  // extra values a custom form shows (label texts and the like)
};

// What the user answered: the button, for inputs and prompts the text or files chosen, and for a
// custom form the choices made on it (by the names its prompt's `fields` use).
struct Answer {
  DlgButton button = Cancel;
  QString value;
  QStringList values;
  QVariantMap fields;
};

class Dialogs {
public:
  virtual ~Dialogs() = default;
  // Shows the prompt modally and returns the answer. Implementations never throw.
  virtual Answer ask(const Prompt &prompt) = 0;
};

// The service in use. Until one is installed, a fallback answers every prompt with its default
// (or Cancel) and writes the prompt to the log, so a headless run never blocks.
Dialogs &dialogs();
// Installs a service (not owned); nullptr restores the fallback. Returns the previous one.
Dialogs *setDialogs(Dialogs *service);

// Convenience calls used throughout the program.
void showMessage(const QString &text, const QString &caption = QString());
DlgButton messageDlg(const QString &text, MsgType type, DlgButtons buttons, const QString &caption = QString(),
                     DlgButton defaultButton = NoButton);
bool confirm(const QString &text, const QString &caption = QString());  // Yes/No, true on Yes
// InputQuery: true on OK, `value` changed only then.
bool inputQuery(const QString &caption, const QString &prompt, QString &value);
bool passwordQuery(const QString &caption, const QString &prompt, QString &value);
// Folder and file prompts: true on OK, the reference changed only then.
bool selectFolder(const QString &caption, QString &folder);
bool openFileName(const QString &caption, const QString &filter, QString &file);
bool openFileNames(const QString &caption, const QString &filter, QStringList &files);
bool saveFileName(const QString &caption, const QString &filter, QString &file);
// Which names completeSaveName completes: a name without any extension, or every name that does
// not already end in the extension (any case: "Smith.2024" becomes "Smith.2024.wpf").
enum class SaveNameCompletion { WhenNoExtension, UnlessItEndsSo };
// After saveFileName: a name typed without an extension gets `extension` (".txt"). The prompt asked
// about the name as typed, so when a file of the completed name exists the user is asked "<file>
// already exists. Do you want to replace it?" (the path in the platform's separators). True to go
// on writing `file`; false on No.
bool completeSaveName(QString &file, const QString &extension, const QString &caption = QString(),
                      SaveNameCompletion rule = SaveNameCompletion::WhenNoExtension);

}  // namespace kivo

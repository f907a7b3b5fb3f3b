// The start-up password prompt "Kivora Vendara Password" and ShowPasswordScreen.
#pragma once

#include "shell/Password.h"

#include <QPointer>
#include <QString>

namespace kivo {

// The prompt kind through which ShowPasswordScreen asks the dialogs service; a test answers it
// with the typed password as the answer's value.
inline constexpr const char *passwordScreenKind = "TPasswordScreen";

class TPasswordScreen : public TPasswordDlg {
  Q_OBJECT
public:
  explicit TPasswordScreen(QWidget *parent = nullptr);
};

// The form, created on first use and kept for later calls.
extern QPointer<TPasswordScreen> fPasswordScreen;

// Asks for a password under `caption` (empty edit each time). True on OK, with the typed text in
// `password`; on Cancel `password` is left as it was.
bool ShowPasswordScreen(QString &password, const QString &caption);

// Registers the form with the on-screen dialogs service for the kind above (done on first use).
void registerPasswordScreenForm();

}  // namespace kivo

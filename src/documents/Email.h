// E-mail: the e-mail screens other screens open over the message record they filled in: the
// choice of how to write it, the wizard and the compose window.
#pragma once

#include "common/EmailMetaData.h"

#include <QString>

class QWidget;

namespace kivo {

// "Email Selection": which way to send; Cancelled when closed.
EmailClientChoice SelectEmailClient();
// Walks the user through composing `message` (contact and listing Code, -1 for none). True when
// the caller is to go on to ShowEmailClient; false when cancelled (the message unchanged).
bool ShowEmailWizard(int contactCode, int listingCode, TEmailMetaData &message, int merge, const QString &sender);
// The compose window on a copy of `message`; true (the edited message copied back) when sent.
// With [email] UesOutlook set, the desktop mail program composes it instead and the user says
// whether it was sent.
bool ShowEmailClient(TEmailMetaData &message, QWidget *caller = nullptr);

}  // namespace kivo

// The e-mail entry points.
#include "documents/Email.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "documents/EmailClient.h"
#include "documents/EmailClientSelector.h"
#include "documents/EmailWizard.h"
#include "mail/DesktopMail.h"
#include "mail/MimeMessage.h"

namespace kivo {

// Opens the dialogs for writing an e-mail and reduces their results to a choice or a yes/no, with
// the message record passing through them. The wizard call goes on to ShowEmailWizardForm with the
// merge number turned into a flag. The compose call either gives the record to the desktop mail
// program or runs TfEmailClient on a copy of it.
EmailClientChoice SelectEmailClient() {
  TfEmailClientSelector selector;
  const int choice = selector.exec();
  return choice >= 0 && choice <= int(EmailClientChoice::Wizard) ? EmailClientChoice(choice)
                                                                 : EmailClientChoice::Cancelled;
}

bool ShowEmailWizard(int contactCode, int listingCode, TEmailMetaData &message, int merge, const QString &sender) {
  return ShowEmailWizardForm(contactCode, listingCode, message, merge != 0, sender);
}

bool ShowEmailClient(TEmailMetaData &message, QWidget *) {
  if (kivoIni().ReadCataloguedBool(QStringLiteral("email"), QStringLiteral("UesOutlook"))) {
    // The desktop mail program composes and sends; only the user can say whether it went.
    try {
      OpenInOutLook(message);
    } catch (const MailError &e) {
      messageDlg(e.Text(), MsgType::Error, Ok);
      return false;
    }
    return messageDlg(QStringLiteral("Was the email sent successfully"), MsgType::Confirmation, YesNo) == Yes;
  }
  TfEmailClient window;
  // Copied before LoadRecord, which fills the edits from the window's own record.
  window.Record().Assign(message);
  window.LoadRecord();
  if (window.exec() != QDialog::Accepted)
    return false;
  message.Assign(window.Record());
  return true;
}

}  // namespace kivo

// HTML e-mail that looks like the letter or report on paper: a plain-text fallback and the HTML
// with its pictures inline, referred to by content id.
//
//   multipart/mixed
//     multipart/alternative
//       text/plain        the notice line (and a letter's plain text)
//       multipart/related
//         text/html       pictures referred to as "cid:img1.jpg" ...
//         image/jpeg ...  inline, Content-ID <img1.jpg> ...
#pragma once

#include "mail/MimeMessage.h"

#include <QString>

class QTextDocument;

namespace kivo {

// The plain-text part's first line.
inline constexpr char kHtmlEmailNotice[] =
    "HTML Email viewer recomended to view this message, however follows a plain text version (will not "
    "have photos)";

// Puts a letter of the writer into the message: every picture scaled to the size it is shown at
// and saved as "img%d.jpg" (JPEG quality 70) in a fresh private folder, the HTML referring to
// them by content id. Returns 1. MailError when the work folder cannot be written.
int ConvertWPTools2Email(const QTextDocument &letter, MimeMessage &message);

// Puts an exported HTML report into the message: "IMG SRC=\"" references become content-id
// references, and every "*.jpg" beside the file is attached inline by its name. MailError when the
// file cannot be read.
void EmailHTMLFile(const QString &htmlFileName, MimeMessage &message);

namespace mail {
// The folder the last letter conversion wrote its pictures to.
QString HtmlEmailWorkFolder();
}  // namespace mail

}  // namespace kivo

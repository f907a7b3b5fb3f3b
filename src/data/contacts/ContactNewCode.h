// Contact link codes: the next free code for a prefix (a salesperson's initials and the like).
//
//   QString code = GetNewContactCode("KH");           // "KH000346" after KH0001 and KH0345
//   QString proposal = ContactNewCode::NextCode("KH12");  // the prefix is "KH"
//   QString chosen = ShowNewTenantCode("T");          // the "New Code" dialog; empty when cancelled
//
// Proposals are numbered per prefix and padded with zeros to [ContactEntry] LinkCodeLength of
// "kivo.ini" (8 when missing). Nothing reserves a proposal: two workstations asking at once are
// offered the same code, and the uniqueness test happens when a caller asks for it.
#pragma once

#include <QString>

namespace kivo {

// CONTACT.LinkCode holds at most this many characters.
inline constexpr int kLinkCodeWidth = 10;

// The logic behind the "New Code" dialog; the dialog itself calls these.
struct ContactNewCode {
  // The proposal for a prefix or a code (its trailing digits are dropped first).
  static QString NextCode(const QString &text);
  // Whether a contact has exactly that LinkCode (with regard to case).
  static bool CodeExists(const QString &code);
};

// [ContactEntry] LinkCodeLength, 8 when missing or unreadable, at most kLinkCodeWidth.
int LinkCodeLength();
// The next free code for the prefix, shown nowhere; empty after the error message when the
// proposal is taken already or would not fit the field.
QString GetNewContactCode(const QString &prefix);
// The text without its trailing digits.
QString RemoveTrailingNumbers(const QString &text);

// The prompt kind of the "New Code" dialog (TfContactNewCode), answered on screen by src/ui. The
// prompt's value is the edit's text, its field "NextCode" says whether "Next Code" is pressed at
// once; the answer's value is the code typed.
inline constexpr const char *contactNewCodeKind = "TfContactNewCode";

// The "New Code" dialog: starts on `text` (a prefix or a code, may be empty), proposing the next
// code for it when it is not empty. A code longer than the field, or one another contact holds,
// is refused with a message and the dialog shown again. With `upperCase` the typed code is taken
// in capitals (salespeople's and solicitors' codes) before it is checked. Returns the code, or
// empty when cancelled or left empty.
QString ShowNewTenantCode(const QString &text, bool upperCase = false);

}  // namespace kivo

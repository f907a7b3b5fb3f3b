// Letter files named in the data: smart letters, to-do letters and task templates all keep the
// file of a letter as text. A name chosen under the letters folder ([Setup] WPDir) may be kept
// relative to it, so the folder can move; older data holds Windows names ("Contacts\Thanks.rtf",
// "c:\letters\Contacts\Thanks.rtf"), which still find their file.
//
//   a.field("Description").setAsString(StoredLetterName(chosen, storeRelative));
//   const QString file = ResolveLetterFile(a.field("Description").asString());
//   if (file.isEmpty()) ...   // missing (or no plain name): say so
#pragma once

#include <QString>

namespace kivo {

// The name to store for a chosen file. When `relative` and the file lies in the letters folder
// (compared without regard to case, "\" read as "/"), that beginning is removed and the rest is
// kept with "/" ("Contacts/Thanks.rtf"); otherwise the name as chosen, its "\" turned into "/".
QString StoredLetterName(const QString &chosen, bool relative, const QString &lettersFolder);
// The same with the settings' letters folder.
QString StoredLetterName(const QString &chosen, bool relative);

// Whether a stored name is relative to the letters folder: no leading "/" or "\" and no drive.
bool IsRelativeLetterName(const QString &stored);

// The existing regular file a stored name stands for, or empty. A relative name lies under the
// letters folder; a drive name ("c:\...") is mapped as the settings map folders. Each part is
// matched without regard to case, "\" and "/" both separate parts. A name with a "." or ".."
// part, or an empty one, stands for nothing: data never leads out of the folder it names.
QString ResolveLetterFile(const QString &stored, const QString &lettersFolder);
// The same with the settings' letters folder.
QString ResolveLetterFile(const QString &stored);

}  // namespace kivo

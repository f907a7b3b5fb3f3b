// General helpers both programs call: text and lists, dates, files and folders, version, connection.
#pragma once

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace kivo {

// The old run-time library's error kinds that callers of these helpers catch by type.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Text. Strings are QString; where the old code worked on bytes, a character stands for the
// Windows-1252 byte it encodes (so every byte 0-255 round-trips).

// Replaces the first occurrence of `pattern` in `text`; returns the new text.
QString StrReplace1(const QString &pattern, QString &text, const QString &replacement);
// Replaces every occurrence. After a replacement the search resumes where a new occurrence could
// first begin, so replacements that create the pattern with their neighbours cascade ("  " -> " "
// collapses any run of blanks). A replacement that itself holds the pattern is done in one
// forward pass instead of looping for ever.
QString StrReplace(const QString &pattern, QString &text, const QString &replacement);
// First letter of each word upper case, every other ASCII letter lower case; a word starts at the
// beginning, after a blank or "("; with `mc` also after "Mc" (mcdonald -> McDonald).
void StrCapsFirst(QString &text, bool mc);
// Upper-cases the first character and every character after a blank; the rest stays.
void AutoCaps(QString &text);
// One CSV field: inner double quotes doubled, the whole enclosed in double quotes.
QString DoubleQuoteString(const QString &text);
// Keeps, in order, only the characters that occur in `allowed`.
QString StripOutFromString(const QString &text, const QString &allowed);
// Each byte as two upper-case hexadecimal digits.
QString StringToHexString(const QString &text);
QString StringToHexString(const QByteArray &bytes);
// Pairs of hexadecimal digits back to bytes; an odd last digit is ignored; a pair that is not
// hexadecimal throws EConvertError.
QString HexStringToString(const QString &hex);
QByteArray HexStringToByteArray(const QString &hex);
// left = text before the first `separator`, right = text after it; without the separator left is
// empty and right the whole text. Always true: callers read an empty left part as "no prefix".
bool StringSplit(const QString &text, const QString &separator, QString &left, QString &right);
// The decimal number left-padded with "0" to `length` (after the sign of a negative number).
QString IntToStrLen(qint64 value, int length);
bool IsNumber(QChar c);
// False only for the nine characters Windows refuses in a file name: " * / : < > ? \ |
bool ValidFileNameCharater(QChar c);
// Removes everything up to and including the first "://".
QString StripInternetProtocol(const QString &text);
// A plausible e-mail address: "@" after the first character, a "." inside the domain part that is
// neither its first nor its last character, no "," and no second "@"; with `noBlanks` no blank.
bool CheckEmailFormCorrect(const QString &text, bool noBlanks);
// At least nine of "0123456789+" and beginning with "02" or "+".
bool IsValidMobilePhoneNumber(const QString &text);

// ---------------------------------------------------------------------------------------------
// Lists of text. Items compare without regard to case, as the old string lists did.

// Items joined with ", "; an empty item turns what was gathered into "All".
QString ExtractStringList(const QStringList &list);
// Line `line` (from 0) of a memo text. Line breaks are CR LF or a lone LF (memos edited on this
// platform). A line beyond the last break is empty; the last line is trimmed, others are not.
QString MemoLineToString(const QString &text, int line);
// Items joined with CR LF.
QString StringListToMemo(const QStringList &list);
// Appends the memo's lines to `list`, stopping at the first empty line.
void AddStrings(QStringList &list, const QString &text);
// True when the text is not empty and holds, in upper case, any non-empty item of `list`.
bool CheckInStringsPart(const QStringList &list, const QString &text);
// Items joined as the old string lists' comma text: an item holding a blank, a control character,
// a comma or a double quote (or an empty item) stands in double quotes with its quotes doubled.
QString StringsToCommaText(const QStringList &items);
// The reverse; CommaTextToStrings(StringsToCommaText(x)) == x.
QStringList CommaTextToStrings(const QString &text);
// Clears `list` and adds the pieces between delimiters (quotes removed, pieces trimmed, except the
// last one, which is added untrimmed even when empty). Always true.
bool CommaDelimToStringList(const QString &text, QStringList &list, const QString &delimiter);
// Clears `list` and adds the comma-separated pieces, trimmed, skipping empty pieces and pieces the
// list already holds (compared untrimmed, without regard to case). Always true.
bool CommaSeperatedToStringList(const QString &text, QStringList &list);
// Appends the items as quoted CSV fields to `text`, with a "," after existing text.
void CreateQuotedCSV(const QStringList &list, QString &text);
// How many items of comma list `a` occur in comma list `b`.
int CountCommaSeperatedMatches(const QString &a, const QString &b);
// Items each enclosed in `quote`, joined with `delimiter`, into `text`; an empty list leaves it.
void BuildDelimitedString(const QStringList &list, const QString &delimiter, const QString &quote, QString &text);

// Moves the query to its first row and appends that field's text of every row to `list`; the
// query is left at its end. Works on any dataset of the data layer (first, eof, next, field).
template <class DataSet>
void DataSetToStringList(DataSet &query, const QString &fieldName, QStringList &list) {
  for (query.first(); !query.eof(); query.next())
    list.append(query.field(fieldName).asString());
}

// ---------------------------------------------------------------------------------------------
// Dates and time zones.

// One month on, as a monthly task repeats: days 1-23 keep their number, later days keep their
// distance from the end of the month (31 Jan -> 28/29 Feb, 28 Feb -> 31 Mar).
QDate AddAMonth(const QDate &date);
// Same day and month a year on; 29 February becomes 28 February of a common year.
QDate AddAYear(const QDate &date);
// `months` calendar months before `now` (day clipped to the month); with `firstOfMonth`, midnight
// of the first of that month.
QDateTime MonthsAgo(int months, bool firstOfMonth);
QDateTime MonthsAgo(int months, bool firstOfMonth, const QDateTime &now);
// Minutes to add to local time to get UTC (negative east of Greenwich), daylight saving included.
int TimeZoneBias();
int TimeZoneBias(const QTimeZone &zone, const QDateTime &at);
// "GMT" for a zero bias, else "+hh:mm" east of Greenwich and "-hh:mm" west of it.
QString TimeZoneAdjustment();
QString TimeZoneAdjustment(int bias);
// "yyyy-MM-ddTHH:mm:ss.zzz" followed by TimeZoneAdjustment.
QString DateTimeToTimeInstant(const QDateTime &dt);
QString DateTimeToTimeInstant(const QDateTime &dt, int bias);
// The old engine's quoted date literal 'MM/dd/yyyy', for files and peers that expect that text.
// Our own SQL never takes it: values are bound.
QString DateToSQLDate(const QDate &date);

// ---------------------------------------------------------------------------------------------
// Files, folders and streams. Folders carry a trailing "/"; a name that does not exist as given is
// looked up in its folder without regard to case, as the old file system did.

// The entry of `folder` named `name` without regard to case (the exact spelling first), as
// folder + its name; empty when there is none. `folders` chooses between folders and files.
// Listings are kept by folder while the folder's modification time stands, so a miss in a
// folder of thousands of pictures costs one stat().
QString FindEntryNoCase(const QString &folder, const QString &name, bool folders);

namespace detail {
// A folder's entries by lower-cased name (the first in name order where two differ only in case).
struct FolderNames {
  QHash<QString, QString> files;
  QHash<QString, QString> folders;
};
}  // namespace detail

// Paths resolved part by part without regard to case, each part by FindEntryNoCase's rule: the
// exact spelling first; every part but the last is a folder, the last a file unless
// `lastIsFolder`; from the first part that does not exist on, parts keep their spelling. For
// work on many names at once (a backup, a restore of thousands of files into one folder): each
// folder is listed once for the object's life and the owner notes what it creates, so nothing
// is listed twice. A fresh object, or forget(), sees the folders as they are now.
class PathResolver {
public:
  // `base` is taken as it stands; no trailing "/" on the result.
  QString resolve(const QString &base, const QStringList &parts, bool lastIsFolder = false);
  // An absolute path, from the root.
  QString resolveAbsolute(const QString &path, bool isFolder = false);
  void noteCreated(const QString &folder, const QString &name, bool isFolder);
  void forget() { m_listings.clear(); }

private:
  QHash<QString, detail::FolderNames> m_listings;  // by folder with a trailing "/"
};

// Size in bytes of the first entry the name (wildcards "*" and "?" allowed in its last part)
// finds; 0 for a folder; -1 when nothing is found.
qint64 GetFileSize(const QString &fileName);
// Last-written time in the packed DOS form (local time, two-second steps); -1 when the file does
// not exist or its time lies outside 1980-2107.
qint64 GetFileDate(const QString &fileName);
// The same as a date-time; throws EConvertError when the file does not exist.
QDateTime GetFileDateTime(const QString &fileName);
// "%0.1fM" of megabytes above 8,388,607 bytes, else "%dk" of whole kilobytes.
QString FormatFileSize(qint64 size);
// Lines up to end of file (a last line without break counts); throws EInOutError when the file
// cannot be opened or read.
qint64 CountLinesInFile(const QString &fileName);
// Creates the file empty and returns true when it does not exist; false (file untouched) when it
// does; throws EInOutError when it cannot be created.
bool Touch(const QString &fileName);
// Swaps the names of two files through a temporary name in a's folder and stamps both with the
// current time; true only when all three renames worked. A failed second rename puts `a` back.
bool SwapFiles(const QString &a, const QString &b);
// Files matching any of the ";"-separated masks, in mask order and by name within a mask; with
// `bareNames` the bare names, else the mask's folder plus the name. A valid `since` skips files
// last written before it. True when at least one file was added.
bool GetFileList(const QString &masks, QStringList &list, bool bareNames = false, const QDateTime &since = QDateTime());
// Deletes every file directly in the folder; true when all deletes worked or there is no folder.
bool DeleteAllFilesInDirectory(const QString &folder);
// Deletes each named file, passing over any that cannot be deleted. Always true.
bool DeleteFilesInList(const QStringList &files);
// The same folder and extension around a new base name.
QString ChangeFileName(const QString &fileName, const QString &newBaseName);
// The path with a trailing "/" (an empty path gives "/").
QString CheckAppendBackSlash(const QString &path);
// The folder with a trailing "/"; an empty folder stays empty (it means "no folder").
QString FolderWithSlash(const QString &folder);
// Delphi's Round: halves go to the even neighbour, whatever the floating-point rounding mode.
int RoundHalfEven(double x);
// Folder of the running program with a trailing "/".
QString GetApplicationPath();

// Windows shell folder identifiers the callers name; GetSystemPath maps them to the user's folders
// here and answers "" for those that have no counterpart.
enum Csidl : int {
  CSIDL_DESKTOP = 0x0000,
  CSIDL_PERSONAL = 0x0005,
  CSIDL_MYMUSIC = 0x000d,
  CSIDL_MYVIDEO = 0x000e,
  CSIDL_DESKTOPDIRECTORY = 0x0010,
  CSIDL_FONTS = 0x0014,
  CSIDL_APPDATA = 0x001a,
  CSIDL_LOCAL_APPDATA = 0x001c,
  CSIDL_INTERNET_CACHE = 0x0020,
  CSIDL_COMMON_APPDATA = 0x0023,
  CSIDL_WINDOWS = 0x0024,
  CSIDL_SYSTEM = 0x0025,
  CSIDL_PROGRAM_FILES = 0x0026,
  CSIDL_MYPICTURES = 0x0027,
  CSIDL_PROFILE = 0x0028,
};
QString GetSystemPath(int csidl);
// The temporary folder with a trailing "/": TEMP when set, else the system's (TMPDIR or /tmp).
QString GetWindowsTemporyDirectory();
// Copies a font file into the user's font folder unless a file of that name is there, and makes
// it available to this program at once; true when it was installed now.
bool InstallFont(const QString &fontFile);
// The removable-media folder (the old drive A:) holds a mounted, readable volume.
bool DiskInFloppyDrive(const QString &mediaFolder);
// A new read-write buffer positioned at 0 holding the variant's bytes; null when the variant
// holds no byte array.
std::unique_ptr<QBuffer> OleVariantToMemoryStream(const QVariant &bytes);
// Writes the variant's bytes to the file, replacing it whole; false on any failure.
bool SaveOleVariantToFile(const QVariant &bytes, const QString &fileName);

// ---------------------------------------------------------------------------------------------
// Version, environment and connection.

// The four parts of the running program's version (the application's version, else the version
// it was built as) when `fileName` is empty or names the program; other files carry no version
// here, which gives zeros and false.
bool GetBuildInfo(quint16 &major, quint16 &minor, quint16 &release, quint16 &build,
                  const QString &fileName = QString());
QString GetBuildInfoString(const QString &fileName = QString());
// Splits "a.b.c.d" and converts the parts in order; a failed part stops the work, leaving that
// one and the rest unchanged. True when all four converted.
bool BreakVersionString(const QString &text, int &major, int &minor, int &release, int &build);
// A debugger is attached to this process.
bool IsIDERunning();
// The system reports a network connection.
bool InternetConnectionPresent();
// 0 none, else 3 proxy, 2 local network, 1 modem (tested in that order), 0 when none is reported.
int Internet_Connection_Type();
// "None", "Modem", "Lan" or "Proxy".
QString InternetConnectionString();
QString InternetConnectionString(int type);

// The file system type `path` lies on as the system names it ("ext4", "nfs4", "cifs",
// "fuse.sshfs"), taken from the nearest existing folder when the path does not exist yet; empty
// when it cannot be told.
QString FileSystemTypeOf(const QString &path);
// A file system type (as FileSystemTypeOf names it, without regard to case) that keeps its files
// on another machine: NFS, SMB/CIFS, SSHFS, AFS, Ceph, GlusterFS, WebDAV and the like.
bool IsNetworkFileSystemType(const QString &type);
// `path` lies on a network share: a Windows share name ("\\server\share") or a folder whose
// file system keeps its files on another machine.
bool IsOnNetworkShare(const QString &path);

namespace detail {
// What the connection helpers read from the system, kept apart so the rules can be tested.
struct NetworkState {
  bool connected = false;
  bool proxy = false;
  bool lan = false;
  bool modem = false;
};
NetworkState currentNetworkState();
int connectionType(const NetworkState &state);
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Addresses and names.

// "12A Main Road" -> "12A", "Main Road"; a line not starting with a digit is all street.
void SplitAddress(const QString &line, QString &number, QString &street);
// Where SplitAddress splits the line: the blank after its leading number, or -1 for a line that is
// all street.
qsizetype AddressNumberEnd(QStringView line);
// Split at the last blank; a name without one is all surname.
void SplitFullName(const QString &fullName, QString &firstNames, QString &surname);

}  // namespace kivo

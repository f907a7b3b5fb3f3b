// An INI file with the Windows profile semantics that "kivo.ini", "Screen.ini" and the other
// settings files rely on, plus the 8-bit text codec used at the boundary to legacy files.
#pragma once

#include "common/Windows1252.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

namespace kivo {

// Why these bytes cannot be a settings file, or an empty text when they can. A settings file is
// text: a NUL byte, or a control character other than tab, line feed, carriage return, form feed
// and the old end-of-file mark (Ctrl-Z), means binary data; lines that are neither blank nor
// comments with no section header among them mean something else was saved under the name; more
// than 64 MB is not settings either. An empty file, or one of comments only, is fine.
QString SettingsTextProblem(const QByteArray &bytes);

// A settings file as the Windows profile functions see it:
// - Sections and keys are matched without regard to case; the first match wins, a new key goes to
//   the first section of that name, a new section to the end of the file.
// - Lines the class does not understand, comments (";"), blank lines and the order of everything
//   are kept; a changed key keeps its place and the spelling of its name.
// - Values are text, trimmed; a value in a matching pair of quotes loses them. A value that would
//   not survive that (leading or trailing blanks, or its own surrounding quotes) is written inside
//   quotes, so every value round-trips. "%", "\" and "=" have no special meaning. A line break in
//   a value is written as a blank: it would otherwise start a new line (and could plant a key).
// - Bytes: a line the class does not change is written back byte for byte, whatever its encoding
//   (Windows-1252, bytes of no known encoding) and line end; so is a missing end of the last line
//   and a UTF-8 byte-order mark. Each line is read as UTF-8 when its bytes are valid UTF-8, else as
//   Windows-1252. A changed or added line is UTF-8 in a UTF-8 (or new) file, and in a file that is
//   not UTF-8 as a whole the code page where that holds the text (encode8BitText), so the old
//   programs still read it; either way it reads back as written. Added lines take the line end of
//   the file's first line.
//
// Writes go through to the file at once by default (several programs share "kivo.ini" and each
// read must see the last write of any of them): each change is a read-modify-write of the current
// file under a lock file ("<name>.lock"), written to a temporary file and renamed over the old one,
// so a crash never leaves half a file and no other program's change is lost. Reads re-parse the
// file only when its identity, size or times changed since the last parse, so a getter costs one
// stat(). setAutoFlush(false) defers writes until updateFile(), which replays them on the current
// file; reads in between see them.
//
// Reading never fails: a missing, truncated or unreadable file gives the defaults (whether a file
// can be settings at all is SettingsTextProblem's to say, for callers that must not go on without). A file that
// exists but cannot be read is never overwritten (that would lose it): writes to it fail.
// Write operations return false on failure and leave the reason in lastError().
class IniFile {
public:
  explicit IniFile(const QString &fileName);
  virtual ~IniFile();
  IniFile(const IniFile &) = delete;
  IniFile &operator=(const IniFile &) = delete;

  QString fileName() const;

  QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
  // Decimal, or hexadecimal as "$1F" or "0x1F"; anything else gives the default.
  int readInteger(const QString &section, const QString &key, int def) const;
  // An integer, any value other than 0 being true; text that is not a number gives the default.
  bool readBool(const QString &section, const QString &key, bool def) const;
  double readFloat(const QString &section, const QString &key, double def) const;
  // "dd/MM/yyyy" (one-digit day and month accepted).
  QDate readDate(const QString &section, const QString &key, const QDate &def) const;

  bool writeString(const QString &section, const QString &key, const QString &value);
  bool writeInteger(const QString &section, const QString &key, int value);
  bool writeBool(const QString &section, const QString &key, bool value);  // "1" / "0"
  bool writeFloat(const QString &section, const QString &key, double value);
  bool writeDate(const QString &section, const QString &key, const QDate &value);

  bool sectionExists(const QString &section) const;
  bool valueExists(const QString &section, const QString &key) const;
  QStringList readSection(const QString &section) const;        // the keys, in file order
  QStringList readSections() const;                             // each section name once
  QStringList readSectionValues(const QString &section) const;  // "key=value" lines
  bool eraseSection(const QString &section);
  bool deleteKey(const QString &section, const QString &key);

  // Writes deferred changes; with auto-flush on (the default) there are none and this is a no-op.
  bool updateFile();
  void setAutoFlush(bool on);
  bool autoFlush() const;

  QString lastError() const;

protected:
  // Writes the new content into the temporary file; false aborts the write and the old file stays.
  virtual bool writeContent(QIODevice &out, const QByteArray &content);
  // For files that hold secrets: every file this object writes, new or replacing one with wider
  // permissions (a file made by a set-up script with 0644), is readable and writable by its owner
  // only (0600) from its first byte on. Without it a rewrite keeps the mode of the file it replaces.
  void setOwnerOnly(bool on);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  bool change(int kind, const QString &section, const QString &key, const QString &value);
};

}  // namespace kivo

// INI helpers that pick the file by name or by the running executable, the JPEG settings, and the
// comma-separated field reader of the legacy transfer files.
#pragma once

#include <QString>

class QIODevice;

namespace kivo {

// An INI file named by a bare name ("kivo.ini") lies in the config folder; a path is taken as it
// stands. Either way an existing file whose name differs only in case is used.
QString ResolveIniFileName(const QString &name);

// Opens the named INI file, writes / reads one value, closes it. Write returns false on failure.
bool WriteIniString(const QString &file, const QString &section, const QString &key, const QString &value);
QString ReadIniString(const QString &file, const QString &section, const QString &key, const QString &def);

// The INI file of a sibling edition, chosen by its executable: "talvorex" -> "talvkivo.ini",
// "pellix" -> "pellix.ini", anything else "kivo.ini". The executable's file name is compared
// without regard to case and without a ".exe" ending (the Windows editions tested the path for
// "TALVOREX.EXE" and "PELLIX.EXE").
QString ExeIniFileName(const QString &executablePath);
// The rentals edition (the executable's path contains "rentals", any case) reads every key from
// its own INI file (its path with the extension replaced by ".ini"), and "PicturesDir" as
// [Pictures] PicsDir. Returns the file and sets `section` / `key` to what is read.
QString ExeIniFileForRead(const QString &executablePath, QString &section, QString &key);

bool WriteExeIniString(const QString &section, const QString &key, const QString &value);
QString ReadExeIniString(const QString &section, const QString &key, const QString &def);

// [Setup] JPGQuality of "kivo.ini": 60 when empty, and also when it is not a whole number.
int GetJPGQuality();
// Stored only for 10..100; other values are ignored (false).
bool SetJPGQuality(int quality);
// [setup] IsJPGProgressive: true unless the value is "FALSE" in any case.
bool GetJPGProgressive();
bool SetJPGProgressive(bool progressive);  // "TRUE" / "FALSE"

// Reads up to a comma, CR, LF or the end; the ending character is consumed and not kept, double
// quotes are dropped wherever they stand, there is no escaping. 8-bit text as decode8BitText.
QString ReadCsvField(QIODevice &file);

}  // namespace kivo

// INI helpers that pick the file by name or by the running executable, the JPEG settings, and the
// comma-separated field reader of the legacy transfer files.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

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

// --- The process's date and time formats ---
// How dates and times are written and read as text by the whole program. The main menu fixes
// them at start-up (UseMainMenuFormats) so that stored settings such as [KivoUtil] LastBackup
// read the same on every workstation, whatever the desktop's locale says.
struct TFormatSettings {
  QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
  QString ShortTimeFormat = QStringLiteral("h:mmap");
  QString LongTimeFormat = QStringLiteral("h:mmap");
  QChar DateSeparator = QLatin1Char('/');
  // A two-digit year lies in the hundred years that begin this many years before the current
  // one (0: the current century).
  int TwoDigitYearCenturyWindow = 0;
};

const TFormatSettings &FormatSettings();
void SetFormatSettings(const TFormatSettings &settings);
// Day/month/year with the separator, as fixed by the main menu, and a two-digit year window of 30.
void UseMainMenuFormats();
// Text in the short date order (day, month, year; one-digit day and month accepted; a two-digit
// year placed by the window, relative to `today`); an invalid date when it is no date.
QDate StrToDate(const QString &text, const QDate &today = QDate::currentDate());
QString DateToStr(const QDate &date);
// A time of day typed as "2:30pm", "2:30 pm", "2pm", "14:30" or with seconds; invalid otherwise.
QTime StrToTime(const QString &text);
// A time of day in the short time format ("2:30pm").
QString TimeToStr(const QTime &time);

}  // namespace kivo

// INI helpers by file and by executable, JPEG settings, the comma-separated field reader.
#include "common/Global.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace kivo {

namespace {

// Reads and writes single INI values, either in a named file or in the one that goes with the
// running executable, whose path is found even without an application object. File names pass
// through ResolveIniFileName before an IniFile is opened on them. The JPEG settings sit on top of
// these helpers. Apart from that, the code reads comma-separated fields and keeps one process-wide
// set of date and time formats, which the conversion functions consult on each call.
QString executablePath() {
  return QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                      : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace

QString ResolveIniFileName(const QString &name) {
  const QString path = name.contains(u'/') ? name : ConfigDir() + name;
  // An exact match wins; the folder is searched for a name differing in case only when there is
  // none.
  if (QFileInfo::exists(path))
    return path;
  const QFileInfo info(path);
  const QDir dir = info.dir();
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString &e : entries)
    if (e.compare(info.fileName(), Qt::CaseInsensitive) == 0)
      return dir.filePath(e);
  // With no match the path comes back unchanged, so a write can create the file under the name
  // asked for.
  return path;
}

bool WriteIniString(const QString &file, const QString &section, const QString &key, const QString &value) {
  // IniFile saves on each change unless told otherwise, so the result already tells whether the
  // value reached the disk.
  IniFile ini(ResolveIniFileName(file));
  return ini.writeString(section, key, value);
}

QString ReadIniString(const QString &file, const QString &section, const QString &key, const QString &def) {
  // One reader per file, kept: it re-reads the file only when the file changed (a stat per call),
  // where a fresh reader would read and parse it every time, and settings are read per printed
  // row (the pictures folder).
  static std::mutex mutex;
  static std::unordered_map<QString, std::unique_ptr<const IniFile>> readers;
  // Keyed by the resolved path, so "kivo.ini" and "KIVO.INI" share one reader when they lead to
  // the same file.
  const QString path = ResolveIniFileName(file);
  // The lock also covers the read below, because reading may reload the file and replace the
  // reader's parsed lines.
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<const IniFile> &ini = readers[path];
  if (!ini)
    ini = std::make_unique<const IniFile>(path);
  return ini->readString(section, key, def);
}

QString ExeIniFileName(const QString &exe) {
  QString name = QFileInfo(exe).fileName();
  // "/opt/app/Talvorex.EXE" becomes "Talvorex" here and so selects "talvkivo.ini".
  if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
    name.chop(4);
  if (name.compare(QLatin1String("talvorex"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("talvkivo.ini");
  if (name.compare(QLatin1String("pellix"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("pellix.ini");
  return QStringLiteral("kivo.ini");
}

QString ExeIniFileForRead(const QString &exe, QString &section, QString &key) {
  // The whole path is tested, so a folder named "rentals" is enough. In the other case section and
  // key stay untouched.
  if (!exe.contains(QLatin1String("rentals"), Qt::CaseInsensitive))
    return ExeIniFileName(exe);
  if (key.compare(QLatin1String("PicturesDir"), Qt::CaseInsensitive) == 0) {
    section = QStringLiteral("Pictures");
    key = QStringLiteral("PicsDir");
  }
  const QFileInfo info(exe);
  // Only the last extension goes: "/opt/rentals/app.v2.exe" gives "/opt/rentals/app.v2.ini".
  const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
  return info.dir().filePath(base + QStringLiteral(".ini"));
}

bool WriteExeIniString(const QString &section, const QString &key, const QString &value) {
  return WriteIniString(ExeIniFileName(executablePath()), section, key, value);
}

QString ReadExeIniString(const QString &section, const QString &key, const QString &def) {
  // Copies, because ExeIniFileForRead may rewrite both names.
  QString s = section;
  QString k = key;
  const QString file = ExeIniFileForRead(executablePath(), s, k);
  return ReadIniString(file, s, k, def);
}

int GetJPGQuality() {
  const QString text = kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("JPGQuality")).trimmed();
  bool ok = false;
  const int quality = text.toInt(&ok);
  return ok ? quality : 60;
}

bool SetJPGQuality(int quality) {
  if (quality < 10 || quality > 100)
    return false;
  return WriteExeIniString(QStringLiteral("Setup"), QStringLiteral("JPGQuality"), QString::number(quality));
}

bool GetJPGProgressive() {
  // A missing key reads as empty text, which is not "FALSE", so progressive is the default.
  return ReadExeIniString(QStringLiteral("setup"), QStringLiteral("IsJPGProgressive"), QString()).toUpper() !=
         QLatin1String("FALSE");
}

bool SetJPGProgressive(bool progressive) {
  return WriteExeIniString(QStringLiteral("setup"), QStringLiteral("IsJPGProgressive"),
                           progressive ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

QString ReadCsvField(QIODevice &file) {
  QByteArray raw;
  char c = 0;
  // Each call consumes one ending character. For "a,b" followed by CR LF the calls return "a", "b"
  // and then an empty field, since the LF ends a field of its own.
  while (file.getChar(&c) && c != ',' && c != '\r' && c != '\n')
    raw.append(c);
  // The quotes follow the one comma rule of the system: the field holds no comma, so the comma
  // reader gives it back whole, quotes dropped and (as its last piece) untrimmed.
  QStringList pieces;
  CommaDelimToStringList(decode8BitText(raw), pieces, QStringLiteral(","));
  return pieces.constFirst();
}

namespace {

// Created on first use with the struct's defaults, so the century window is 0 until other settings
// are installed.
TFormatSettings &formatSettings() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace

const TFormatSettings &FormatSettings() { return formatSettings(); }

void SetFormatSettings(const TFormatSettings &settings) { formatSettings() = settings; }

void UseMainMenuFormats() {
  TFormatSettings s;
  s.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
  s.ShortTimeFormat = QStringLiteral("h:mmap");
  s.LongTimeFormat = QStringLiteral("h:mmap");
  s.DateSeparator = QLatin1Char('/');
  s.TwoDigitYearCenturyWindow = 30;
  SetFormatSettings(s);
}

QDate StrToDate(const QString &text, const QDate &today) {
  const TFormatSettings &s = FormatSettings();
  // The order is fixed as day, month, year; of the settings only the separator and the century
  // window matter, not ShortDateFormat.
  const QStringList parts = text.trimmed().split(s.DateSeparator);
  if (parts.size() != 3)
    return {};
  bool okDay = false, okMonth = false, okYear = false;
  const int day = parts[0].trimmed().toInt(&okDay);
  const int month = parts[1].trimmed().toInt(&okMonth);
  int year = parts[2].trimmed().toInt(&okYear);
  if (!okDay || !okMonth || !okYear || parts[2].trimmed().size() > 4 || year < 0)
    return {};
  // The number of characters decides, not the value: "24" gets a century, while "0024" is taken as
  // the year 24.
  if (parts[2].trimmed().size() <= 2) {
    if (s.TwoDigitYearCenturyWindow > 0) {
      // With a window of 30 and today in 2024 the pivot is 1994 and the base 1900. "95" gives 1995
      // and stays; "93" gives 1993, lies before the pivot and becomes 2093.
      const int pivot = today.year() - s.TwoDigitYearCenturyWindow;
      year += pivot - pivot % 100;
      if (year < pivot)
        year += 100;
    } else {
      year += today.year() - today.year() % 100;
    }
  }
  return QDate(year, month, day);  // invalid for a day or month out of range
}

QString DateToStr(const QDate &date) { return date.toString(FormatSettings().ShortDateFormat); }

QTime StrToTime(const QString &text) {
  // Lower case without spaces brings "2:30 PM" to "2:30pm", so the formats need no variants for
  // either.
  QString t = text.toLower();
  t.remove(QLatin1Char(' '));
  // The first format that fits the whole text wins: "2pm" gets as far as "hap" and "14:30" as far
  // as "H:mm". The C locale keeps am and pm independent of the desktop's language.
  for (const char *format : {"h:mmap", "h:mm:ssap", "hap", "H:mm", "H:mm:ss"}) {
    const QTime time = QLocale::c().toTime(t, QLatin1String(format));
    if (time.isValid())
      return time;
  }
  return {};
}

QString TimeToStr(const QTime &time) { return QLocale::c().toString(time, FormatSettings().ShortTimeFormat); }

}  // namespace kivo

// General helpers: text, lists of text, dates and time zones, addresses and names.
#include "common/Useful.h"

#include "common/IniFile.h"

#include <cmath>

namespace kivo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Gives 0 to 15, or -1 for anything but an ASCII hex digit; callers must test for -1 before using
// the value.
int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9')
    return u - '0';
  if (u >= 'A' && u <= 'F')
    return u - 'A' + 10;
  if (u >= 'a' && u <= 'f')
    return u - 'a' + 10;
  return -1;
}

// ASCII only, so StrCapsFirst leaves accented letters as they are.
bool isAsciiLower(QChar c) { return c.unicode() >= 'a' && c.unicode() <= 'z'; }
bool isAsciiUpper(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }

// Line breaks of memo text: CR LF as stored by the old program, or a lone LF as typed here.
// Returns the index of the next break at or after `from` and its length, or -1.
qsizetype nextLineBreak(const QString &text, qsizetype from, int &length) {
  const qsizetype lf = text.indexOf(QLatin1Char('\n'), from);
  if (lf < 0)
    return -1;
  // `lf > from` keeps the look back inside the current line and off index -1 at the start of the
  // text. In "a\r\nb" the LF is at 2, so the break is reported at 1 with length 2.
  if (lf > from && text.at(lf - 1) == QLatin1Char('\r')) {
    length = 2;
    return lf - 1;
  }
  length = 1;
  return lf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text

QString StrReplace1(const QString &pattern, QString &text, const QString &replacement) {
  // An empty pattern would be found at 0 and put the replacement in front of the text. The text is
  // changed in place as well as returned.
  if (pattern.isEmpty())
    return text;
  const qsizetype p = text.indexOf(pattern);
  if (p >= 0)
    text.replace(p, pattern.size(), replacement);
  return text;
}

QString StrReplace(const QString &pattern, QString &text, const QString &replacement) {
  if (pattern.isEmpty())
    return text;
  if (replacement.contains(pattern)) {
    // Searching again from the start would find the replacement's own copy for ever.
    text.replace(pattern, replacement);
    return text;
  }
  // Restarting at the beginning after each replacement finds the first occurrence of the new text;
  // everything before the replaced spot held none, so the search can resume where an occurrence
  // could first overlap the replacement. Same result, without rescanning the front each time.
  // The cap stops a rule whose replacements keep growing the text from running away.
  const qsizetype cap = (text.size() + 1) * 64 + 4096;
  qsizetype from = 0;
  for (qsizetype done = 0; done < cap; ++done) {
    const qsizetype p = text.indexOf(pattern, from);
    if (p < 0)
      break;
    text.replace(p, pattern.size(), replacement);
    // A new occurrence can start at most pattern.size() - 1 characters before the replaced spot.
    // Taking "ab" out of "aabb" first hits at 1 and leaves "ab"; the search resumes at 0 and
    // removes that too.
    from = qMax<qsizetype>(0, p - pattern.size() + 1);
  }
  return text;
}

// Works in place from left to right: a letter at the start or after a blank or "(" is raised, and
// every other ASCII capital is lowered.
void StrCapsFirst(QString &text, bool mc) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    bool start = i == 0;
    if (!start) {
      const QChar prev = text.at(i - 1);
      start = prev == QLatin1Char(' ') || prev == QLatin1Char('(');
    }
    // The two letters before have already been converted, so "MCDONALD" reads "Mc" by the time D
    // is reached and becomes "McDonald".
    if (!start && mc && i >= 2)
      start = text.at(i - 2) == QLatin1Char('M') && text.at(i - 1) == QLatin1Char('c');
    const QChar c = text.at(i);
    if (start && isAsciiLower(c))
      text[i] = QChar(c.unicode() - 'a' + 'A');
    else if (!start && isAsciiUpper(c))
      text[i] = QChar(c.unicode() - 'A' + 'a');
  }
}

// Only raises letters, accented ones included; unlike StrCapsFirst it leaves the rest of each word
// as typed.
void AutoCaps(QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (i == 0 || text.at(i - 1) == QLatin1Char(' '))
      text[i] = text.at(i).toUpper();
}

QString DoubleQuoteString(const QString &text) {
  QString inner = text;
  inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// `allowed` lists the characters that are kept, in their order in the text; all others are
// dropped.
QString StripOutFromString(const QString &text, const QString &allowed) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (allowed.contains(c))
      out.append(c);
  return out;
}

QString StringToHexString(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// The text goes through Windows-1252, one byte to a character, so "é" gives "E9" and not the two
// bytes of UTF-8. HexStringToString reads the same encoding back.
QString StringToHexString(const QString &text) { return StringToHexString(encodeWindows1252(text)); }

QByteArray HexStringToByteArray(const QString &hex) {
  QByteArray out;
  out.reserve(hex.size() / 2);
  // Takes whole pairs only: a single digit left at the end is ignored, so "414" gives the one byte
  // 0x41.
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = hexDigit(hex.at(i));
    const int lo = hexDigit(hex.at(i + 1));
    // A bad digit fails the whole conversion, and the message names the pair: "4G" is reported as
    // '$4G'.
    if (hi < 0 || lo < 0)
      throw EConvertError(
          QStringLiteral("'%1' is not a valid integer value").arg(QStringLiteral("$") + hex.mid(i, 2)).toStdString());
    out.append(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

QString HexStringToString(const QString &hex) { return decodeWindows1252(HexStringToByteArray(hex)); }

// Without a separator in the text, or with an empty one, everything goes to `right`. `left` is
// written before `text` is read again, so the two must not be the same variable. The result is
// true in either case.
bool StringSplit(const QString &text, const QString &separator, QString &left, QString &right) {
  const qsizetype p = separator.isEmpty() ? -1 : text.indexOf(separator);
  if (p < 0) {
    left.clear();
    right = text;
  } else {
    left = text.left(p);
    right = text.mid(p + separator.size());
  }
  return true;
}

QString IntToStrLen(qint64 value, int length) {
  if (value < 0) {
    // The sign leads; the zeros go between it and the digits.
    const QString digits = QString::number(value).mid(1);
    // The sign counts towards the length: -5 at length 4 gives "-005". A number longer than
    // `length` is not cut. Dropping the sign from the text rather than negating also works for the
    // lowest qint64, which has no positive counterpart.
    return QLatin1Char('-') + digits.rightJustified(qMax(0, length - 1), QLatin1Char('0'));
  }
  return QString::number(value).rightJustified(length, QLatin1Char('0'));
}

bool IsNumber(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool ValidFileNameCharater(QChar c) {
  static const QString invalid = QStringLiteral("\"*/:<>?\\|");
  return !invalid.contains(c);
}

QString StripInternetProtocol(const QString &text) {
  const qsizetype p = text.indexOf(QStringLiteral("://"));
  return p < 0 ? text : text.mid(p + 3);
}

bool CheckEmailFormCorrect(const QString &text, bool noBlanks) {
  if (noBlanks && text.contains(QLatin1Char(' ')))
    return false;
  const qsizetype at = text.indexOf(QLatin1Char('@'));
  // Refuses a missing "@" as well as one with nothing before it.
  if (at < 1)
    return false;
  const QString domain = text.mid(at + 1);
  const qsizetype dot = domain.indexOf(QLatin1Char('.'));
  if (dot < 1 || dot == domain.size() - 1)
    return false;
  return !domain.contains(QLatin1Char(',')) && !domain.contains(QLatin1Char('@'));
}

bool IsValidMobilePhoneNumber(const QString &text) {
  // Punctuation is dropped before counting, so "(021) 123-456" becomes "021123456" and just
  // reaches the nine characters. A leading "+" counts as one of them.
  const QString digits = StripOutFromString(text, QStringLiteral("0123456789+"));
  return digits.size() >= 9 && (digits.startsWith(QStringLiteral("02")) || digits.startsWith(QLatin1Char('+')));
}

// ---------------------------------------------------------------------------------------------
// Lists of text

QString ExtractStringList(const QStringList &list) {
  QString out;
  for (const QString &item : list) {
    // An empty item stands for no restriction: it replaces what was gathered before it with "All".
    if (item.isEmpty())
      out = QStringLiteral("All");
    else if (out.isEmpty())
      out = item;
    else
      out += QStringLiteral(", ") + item;
  }
  return out;
}

QString MemoLineToString(const QString &text, int line) {
  qsizetype from = 0;
  int len = 0;
  // Lines count from 0. Running out of breaks before the wanted line gives a null string, the same
  // as empty to a caller that tests isEmpty().
  for (int i = 0; i < line; ++i) {
    const qsizetype p = nextLineBreak(text, from, len);
    if (p < 0)
      return QString();
    from = p + len;
  }
  // Only the last line, which no break ends, is trimmed; earlier ones come back with their blanks.
  const qsizetype p = nextLineBreak(text, from, len);
  if (p < 0)
    return text.mid(from).trimmed();
  return text.mid(from, p - from);
}

QString StringListToMemo(const QStringList &list) { return list.join(kCrLf); }

// Adds to what the list already holds and stops at the first empty line, so "a\n\nb" adds only
// "a". A line of blanks ends it only when it is the last, as only that one is trimmed.
void AddStrings(QStringList &list, const QString &text) {
  // One pass over the text, with the same rule per line as MemoLineToString.
  qsizetype from = 0;
  int len = 0;
  for (;;) {
    const qsizetype p = nextLineBreak(text, from, len);
    const QString line = p < 0 ? text.mid(from).trimmed() : text.mid(from, p - from);
    if (line.isEmpty())
      return;
    list.append(line);
    if (p < 0)
      return;
    from = p + len;
  }
}

bool CheckInStringsPart(const QStringList &list, const QString &text) {
  if (text.isEmpty())
    return false;
  const QString upper = text.toUpper();
  // Looks for each item inside the text, not the text inside the items. Empty items are skipped
  // because every text contains the empty string.
  for (const QString &item : list)
    if (!item.isEmpty() && upper.contains(item.toUpper()))
      return true;
  return false;
}

// Quotes are only removed and do not protect a delimiter: "a,b" in quotes still gives two entries.
// The pieces before the last delimiter are trimmed, the rest after it is not. An empty text gives
// one empty entry.
bool CommaDelimToStringList(const QString &text, QStringList &list, const QString &delimiter) {
  list.clear();
  QString rest = text;
  if (!delimiter.isEmpty()) {
    qsizetype p;
    while ((p = rest.indexOf(delimiter)) >= 0) {
      QString piece = rest.left(p);
      rest.remove(0, p + delimiter.size());
      piece.remove(QLatin1Char('"'));
      list.append(piece.trimmed());
    }
  }
  rest.remove(QLatin1Char('"'));
  list.append(rest);
  return true;
}

bool CommaSeperatedToStringList(const QString &text, QStringList &list) {
  list.clear();
  const QStringList pieces = text.split(QLatin1Char(','));
  for (const QString &piece : pieces) {
    // Empty pieces are skipped, so, unlike CommaDelimToStringList, an empty text gives an empty
    // list.
    if (piece.isEmpty() || list.contains(piece, Qt::CaseInsensitive))
      continue;
    list.append(piece.trimmed());
  }
  return true;
}

// Appends to `text`, with a comma first when it already holds something; start with an empty
// string for a new row.
void CreateQuotedCSV(const QStringList &list, QString &text) {
  for (const QString &item : list) {
    if (!text.isEmpty())
      text += QLatin1Char(',');
    text += DoubleQuoteString(item);
  }
}

// Counts the items of `a` that `b` also holds, whatever their case or order: "x,y,z" against "Z,x"
// gives 2.
int CountCommaSeperatedMatches(const QString &a, const QString &b) {
  QStringList la, lb;
  CommaSeperatedToStringList(a, la);
  CommaSeperatedToStringList(b, lb);
  int count = 0;
  for (const QString &item : la)
    if (lb.contains(item, Qt::CaseInsensitive))
      ++count;
  return count;
}

// An empty list leaves `text` as it was; any other list replaces it.
void BuildDelimitedString(const QStringList &list, const QString &delimiter, const QString &quote, QString &text) {
  if (list.isEmpty())
    return;
  QString out;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0)
      out += delimiter;
    out += quote + list.at(i) + quote;
  }
  text = out;
}

// ---------------------------------------------------------------------------------------------
// Dates and time zones

QDate AddAMonth(const QDate &date) {
  if (!date.isValid())
    return QDate();
  int year = date.year();
  int month = date.month() + 1;
  if (month > 12) {
    month = 1;
    ++year;
  }
  // Up to the 23rd the day number is kept; every month has it.
  if (date.day() <= 23)
    return QDate(year, month, date.day());
  // From the 24th on, the distance to the month's end is kept instead: 30 April becomes 31 May,
  // and 24 January, 7 days from the end, becomes 21 February in a common year. That distance is at
  // most 7, so the day stays valid.
  const int fromEnd = date.daysInMonth() - date.day();
  return QDate(year, month, QDate(year, month, 1).daysInMonth() - fromEnd);
}

QDate AddAYear(const QDate &date) {
  // addYears gives 28 February for 29 February in a common year.
  return date.isValid() ? date.addYears(1) : QDate();
}

QDateTime MonthsAgo(int months, bool firstOfMonth, const QDateTime &now) {
  // addMonths moves to the last day of a shorter month, so one month before 31 March is the end of
  // February.
  const QDateTime back = now.addMonths(-months);
  if (!firstOfMonth)
    return back;
  return QDateTime(QDate(back.date().year(), back.date().month(), 1), QTime(0, 0));
}

QDateTime MonthsAgo(int months, bool firstOfMonth) {
  return MonthsAgo(months, firstOfMonth, QDateTime::currentDateTime());
}

int TimeZoneBias(const QTimeZone &zone, const QDateTime &at) {
  if (!zone.isValid())
    return 0;
  // The sign is that of minutes to add to local time to reach UTC: a zone 12 hours ahead gives
  // -720. Daylight saving in force at `at` is included.
  return -zone.offsetFromUtc(at) / 60;
}

int TimeZoneBias() { return TimeZoneBias(QTimeZone::systemTimeZone(), QDateTime::currentDateTime()); }

QString TimeZoneAdjustment(int bias) {
  if (bias == 0)
    return QStringLiteral("GMT");
  const int minutes = bias < 0 ? -bias : bias;
  // The written offset has the opposite sign to the bias: -330 gives "+05:30" and 300 gives
  // "-05:00".
  return QString::asprintf("%c%02d:%02d", bias < 0 ? '+' : '-', minutes / 60, minutes % 60);
}

QString TimeZoneAdjustment() { return TimeZoneAdjustment(TimeZoneBias()); }

QString DateTimeToTimeInstant(const QDateTime &dt, int bias) {
  // The bias only chooses the suffix; the time is not shifted, so `dt` must already be local to
  // that bias.
  return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + TimeZoneAdjustment(bias);
}

QString DateTimeToTimeInstant(const QDateTime &dt) { return DateTimeToTimeInstant(dt, TimeZoneBias()); }

QString DateToSQLDate(const QDate &date) {
  // Month first, with the quotes included. An invalid date formats as nothing and leaves just the
  // two quotes.
  return QLatin1Char('\'') + date.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('\'');
}

// ---------------------------------------------------------------------------------------------
// Addresses and names

void SplitAddress(const QString &line, QString &number, QString &street) {
  // Both results are cleared before `line` is read, so neither may be the same variable as `line`.
  number.clear();
  street.clear();
  const qsizetype blank = AddressNumberEnd(line);
  if (blank >= 0) {
    number = line.left(blank);
    street = line.mid(blank + 1);
  } else {
    street = line;
  }
}

qsizetype AddressNumberEnd(QStringView line) {
  if (line.isEmpty() || !IsNumber(line.front()))
    return -1;
  // The number runs to the first blank, letters included: "12A High St" gives 3, so SplitAddress
  // returns "12A" and "High St". With no blank this is -1 and the whole line counts as street.
  return line.indexOf(QLatin1Char(' '));
}

void SplitFullName(const QString &fullName, QString &firstNames, QString &surname) {
  // Splits at the last blank: "Anna Maria Smith" gives "Anna Maria" and "Smith". A single word is
  // taken as the surname.
  const qsizetype blank = fullName.lastIndexOf(QLatin1Char(' '));
  if (blank < 0) {
    firstNames.clear();
    surname = fullName;
  } else {
    firstNames = fullName.left(blank);
    surname = fullName.mid(blank + 1);
  }
}

QString StringsToCommaText(const QStringList &items) {
  QStringList parts;
  parts.reserve(items.size());
  for (const QString &item : items) {
    // An empty item must be quoted: a list holding one empty text is then written as two quotes,
    // which CommaTextToStrings can tell from the empty text of an empty list.
    bool quote = item.isEmpty();
    for (QChar c : item)
      if (c <= QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"')) {
        quote = true;
        break;
      }
    if (quote) {
      QString q = item;
      q.replace(QLatin1String("\""), QLatin1String("\"\""));
      parts << QLatin1Char('"') + q + QLatin1Char('"');
    } else {
      parts << item;
    }
  }
  return parts.join(QLatin1Char(','));
}

QStringList CommaTextToStrings(const QString &text) {
  QStringList out;
  if (text.isEmpty())
    return out;
  int i = 0;
  const int n = int(text.size());
  while (true) {
    QString item;
    if (i < n && text[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (text[i] == QLatin1Char('"')) {
          // A doubled quote inside a quoted item stands for one quote; a single one ends the item.
          if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      // Whatever stands between the closing quote and the next comma is dropped.
      while (i < n && text[i] != QLatin1Char(','))
        ++i;
    } else {
      while (i < n && text[i] != QLatin1Char(','))
        item += text[i++];
    }
    out << item;
    // Tested before stepping over the comma, so a comma at the very end still yields a last empty
    // item: "a," gives "a" and "".
    if (i >= n)
      break;
    ++i;  // the comma
  }
  return out;
}

int RoundHalfEven(double x) {
  const double lower = std::floor(x);
  const double diff = x - lower;
  if (diff > 0.5)
    return int(lower) + 1;
  if (diff < 0.5)
    return int(lower);
  // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, with floor -3,
  // gives -2. The rounded value must fit an int.
  return std::fmod(lower, 2.0) == 0.0 ? int(lower) : int(lower) + 1;
}

}  // namespace kivo

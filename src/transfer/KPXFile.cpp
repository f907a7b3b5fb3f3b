// The KPX export's records and photo addresses.
#include "transfer/KPXFile.h"

#include <QRegularExpression>
#include <QUrl>

namespace kivo {

// Turns the export's raw text into field names and records, and turns a listing reference into the
// addresses its photos may have. The number of names from the header is the column count by which
// the record reader decides where a record ends, so the header has to be parsed first. The address
// builder takes its folder from the split of the reference into leading letters and the rest. The
// functions share no state; results travel through return values and reference parameters.
int CountCommas(const QString &text) { return int(text.count(QLatin1Char(','))); }

QStringList KPXHeaderNames(const QString &line) {
  QStringList names;
  QString current;
  bool quoted = false, any = false;
  const auto flush = [&] {
    if (any)
      names << current;
    current.clear();
    any = false;
  };
  for (const QChar c : line) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      // A quote marks a name as begun, so a bare "" still gives an empty name and holds its
      // column.
      any = true;
    } else if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      if (c == QLatin1Char(',') && !any)
        names << QString();  // an empty name between two commas keeps its place
      flush();
    } else if (c != QLatin1Char('\r')) {
      current += c;
      any = true;
    }
  }
  flush();
  return names;
}

QList<KPXRecord> ReadKPXRecords(const QString &text, int columns, int firstLine) {
  QList<KPXRecord> records;
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // the line break that ends the file
  const int needed = qMax(0, columns - 1);
  int i = 0;
  while (i < lines.size()) {
    KPXRecord r;
    r.firstLine = firstLine + i;
    r.joined = lines.at(i++);
    r.lines = 1;
    // Commas inside quotes count too. With three columns, "1,a" followed by "b,c" joins to
    // "1,a|||b,c" and gives the values 1, a|||b and c.
    while (CountCommas(r.joined) < needed && i < lines.size()) {
      r.joined += QStringLiteral("|||") + lines.at(i++);
      ++r.lines;
    }
    r.cutShort = CountCommas(r.joined) < needed;
    const QStringList parts = r.joined.split(QLatin1Char(','));
    for (int p = 0; p < parts.size(); ++p) {
      QString v = parts.at(p);
      v.remove(QLatin1Char('"'));
      r.values << (p + 1 < parts.size() ? v.trimmed() : v);
    }
    records << r;
    if (r.cutShort)
      break;  // nothing follows a record the file cut short
  }
  return records;
}

int DecomposeKPXRef(const QString &ref, QString &prefix, QString &two) {
  int n = 0;
  while (n < ref.size() && ((ref.at(n) >= QLatin1Char('A') && ref.at(n) <= QLatin1Char('Z')) ||
                            (ref.at(n) >= QLatin1Char('a') && ref.at(n) <= QLatin1Char('z'))))
    ++n;
  prefix = ref.left(n);
  const int after = int(ref.size()) - n;
  two = after >= 2 ? ref.mid(n, 2) : QString();
  return after;
}

QString KPXPhotoFolder(const QString &ref) {
  QString prefix, two;
  // ABC12345 has five characters after its letters and goes to ABC/12; ABC1234 has four and goes
  // to ABC/other.
  if (DecomposeKPXRef(ref, prefix, two) > 4)
    return prefix + QLatin1Char('/') + two;
  return prefix + QStringLiteral("/other");
}

QStringList KPXPhotoUrls(const QString &host, const QString &ref, bool custom) {
  // The slash is exempt from encoding so that it still separates the folders.
  const QString folder = QString::fromUtf8(QUrl::toPercentEncoding(KPXPhotoFolder(ref), "/"));
  const QString name = QString::fromUtf8(QUrl::toPercentEncoding(ref));
  const QString suffix = custom ? QStringLiteral("_custom") : QString();
  QStringList urls;
  urls << QStringLiteral("%1/%2/%3%4.jpg").arg(host, folder, name, suffix);
  // The first photo carries no number; the others run from _2 to _5, before any _custom.
  for (int n = 2; n <= 5; ++n)
    urls << QStringLiteral("%1/%2/%3_%4%5.jpg").arg(host, folder, name).arg(n).arg(suffix);
  return urls;
}

}  // namespace kivo

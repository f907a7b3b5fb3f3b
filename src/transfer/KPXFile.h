// The KPX's mail-merge export ("mergedata.txt") read as records, and the folders of its listing
// photos on the franchise's photo host. No database and no widgets: the read-in writes the records.
//
//   const QStringList names = KPXHeaderNames(firstLine);
//   const QList<KPXRecord> records = ReadKPXRecords(restOfFile, int(names.size()), 2);
//   for (const KPXRecord &r : records) if (r.cutShort || r.values.size() != names.size()) ...
//   const QStringList urls = KPXPhotoUrls(QStringLiteral("https://photos.example"), "ABC12345", true);
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

// Every comma of the text.
int CountCommas(const QString &text);

// The header line as comma text: a name may stand in double quotes, and outside quotes a blank
// also separates names.
QStringList KPXHeaderNames(const QString &line);

struct KPXRecord {
  int firstLine = 0;      // the file's line the record starts on
  int lines = 0;          // how many lines it took
  QString joined;         // its lines joined with "|||"
  QStringList values;     // split at every comma, quotes removed, all but the last trimmed
  bool cutShort = false;  // the file ended before the record had its commas
};

// The records after the header: lines are joined with "|||" until the joined text holds at
// least `columns` - 1 commas. A record the end of the file cuts short ends the read at once and is
// the last one, marked `cutShort`. `firstLine` is the file's line number of `text`'s first line.
QList<KPXRecord> ReadKPXRecords(const QString &text, int columns, int firstLine);

// The reference's leading letters in `prefix` and the two characters after them in `two` (empty
// when fewer than two follow); the answer is the number of characters after the prefix.
int DecomposeKPXRef(const QString &ref, QString &prefix, QString &two);
// The host folder of a reference's photos: prefix "/" two characters when more than four follow
// the prefix, else prefix "/other".
QString KPXPhotoFolder(const QString &ref);
// The five photo addresses of a reference on `host` ("https://host", no trailing "/"), the
// "_custom" ones when asked; the reference percent-encoded.
QStringList KPXPhotoUrls(const QString &host, const QString &ref, bool custom);

}  // namespace kivo

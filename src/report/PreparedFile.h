// The prepared-report file (".qrp"): a report's prepared pages kept for later, so it can be shown,
// printed or exported again without its data. A zip container of our own (docs/prepared-report-file.md):
// a manifest, one entry per page and each distinct picture once.
//
// Files come from outside (mail, shared folders), so the reader trusts nothing: every size and
// count is checked against a cap before anything is allocated for it, every entry is read to its
// declared size and no further, and any fault refuses the whole file with a message naming it.
#pragma once

#include "report/PreparedPages.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace kivo::report {

// What the reader accepts at most; anything larger is refused before it is read.
struct PreparedFileLimits {
  qint64 fileBytes = qint64(2) << 30;
  int pages = 100000;
  int images = 100000;
  int elementsPerPage = 100000;
  qint64 manifestBytes = 1 << 20;
  qint64 pageBytes = 16 << 20;
  qint64 imageBytes = 64 << 20;
  int imageSide = 16384;                  // pixels, either way
  qint64 imagePixels = qint64(64) << 20;  // width times height
  qint64 totalBytes = qint64(4) << 30;    // all entries unpacked
};

constexpr int kPreparedFileVersion = 1;

struct PreparedFileRead {
  bool ok = false;
  PreparedReport report;
  QString error;  // names the file and what is wrong with it
};

// Writes `report` to `fileName`: the archive is built beside it and renamed into place only once
// complete, so a failure leaves a previous file as it was. False with `error` naming the file.
bool writePreparedReportFile(const PreparedReport &report, const QString &fileName, QString *error);

// Reads a file `writePreparedReportFile` wrote (this version or an older one).
PreparedFileRead readPreparedReportFile(const QString &fileName, const PreparedFileLimits &limits = {});

// One page's elements as the file stores them, pictures by number through the callbacks;
// `imageOf` answers false for a number the file does not hold.
QJsonObject pageToJson(const PreparedPage &page, const std::function<int(const QImage &)> &imageNumber);
bool pageFromJson(const QJsonObject &json, PreparedPage &page, int maxElements,
                  const std::function<bool(int, QImage &)> &imageOf, QString *why);

}  // namespace kivo::report

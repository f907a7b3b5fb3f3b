// The ".qr2" report file: our own versioned XML (docs/report-format.md). Report files come from
// outside (downloads, ".bnd" sets, other offices), so the reader is strict: no DTD, no entities
// beyond XML's five, capped size, depth and counts, every element and attribute known, every
// number in range. The writer replaces the file atomically.
#pragma once

#include "report/ReportDefinition.h"

#include <QByteArray>
#include <QString>

namespace kivo::report {

// The format version this build writes and the newest it reads.
inline constexpr int kReportFormatVersion = 1;
// Larger files are refused before they are read.
inline constexpr qint64 kMaxReportFileBytes = 16 * 1024 * 1024;

struct ReportReadResult {
  bool ok = false;
  QString error;  // names the file; empty when ok
  ReportDefinition definition;
};

// Reads `bytes` as the content of `fileName` (named in every message).
ReportReadResult readReportDefinition(const QByteArray &bytes, const QString &fileName);
// Reads the file; a missing file, an old binary report or a newer version says so by name.
ReportReadResult loadReportDefinition(const QString &fileName);

QByteArray reportDefinitionXml(const ReportDefinition &definition);
// Writes through a temporary file renamed over `fileName`: a failed save leaves the old file.
bool saveReportDefinition(const ReportDefinition &definition, const QString &fileName, QString *error);

}  // namespace kivo::report

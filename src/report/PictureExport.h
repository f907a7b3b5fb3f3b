// Per-page picture exports of a prepared report: one JPEG (quality 75), BMP or PNG file a page,
// named with a four-digit page number before the extension ("Export4Email0001.jpg").
#pragma once

#include "report/PreparedPages.h"

#include <QString>
#include <QStringList>

namespace kivo::report {

struct PictureExportOptions {
  int dotsPerInch = 150;
  int jpegQuality = 75;
};

// Writes every page of `report` as a picture of the kind the extension of `outputName` names (JPEG
// for ".jpg"/".jpeg", BMP, PNG for ".png" and ".gif"). Answers the files written in page order;
// on a failure the files written so far are removed and `error` names the page's file.
QStringList exportReportToPictures(const PreparedReport &report, const QString &outputName, QString *error,
                                   const PictureExportOptions &options = {});

}  // namespace kivo::report

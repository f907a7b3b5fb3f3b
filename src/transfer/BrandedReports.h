// Installing a branded report set (".bnd" or ".zip": report files, pictures, thumbnails and fonts)
// into the branded report folder, without widgets.
//
//   TBrandedInstall in{archive, folders, companyName, quiet, ask};
//   const TBrandedResult r = InstallBrandedReportSet(in);
//   if (!r.Error.isEmpty()) showMessage(r.Error);
//
// Entries are written only inside the branded folder: an absolute name, "..", a drive or a link
// is refused by name and the rest installs. The old set's reports and pictures are wiped first,
// but never from a folder that is, or holds, the root, the home, the data, pictures or report
// folder.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

struct TBrandingFolders {
  QString Branded;        // [setup] ReportsDirFirst
  QString Pictures;       // [setup] PicturesDir
  QString Reports;        // [setup] ReportsDir
  QStringList Protected;  // further folders never wiped nor held by the branded folder (data)
};

struct TBrandedInstall {
  QString Archive;
  TBrandingFolders Folders;
  QString CompanyName;  // SYSTEM.CompanyName: "<name>.bmp" is the logo when the set has it
  bool Quiet = false;   // no questions
  // Yes/No questions ("..., overwrite?", "Update Logofile?"); true for Yes.
  std::function<bool(const QString &question)> Ask;
  // Makes a font available (copied into the user's fonts unless there); true when installed now.
  std::function<bool(const QString &fontFile)> InstallFont;
};

struct TBrandedResult {
  bool Stopped = false;   // a question was answered No: the install ended there, silently
  QString Error;          // why the install failed; empty when it did not
  QStringList Installed;  // files written into the branded folder
  QStringList Refused;    // entries refused, each with its reason
  QStringList Fonts;      // fonts installed now
  QString Logo;           // the logo copied into the pictures folder ("branding" + extension); "" if none
};

// The name of a franchise's set on the maker's server: SYSTEM.Franchise lower-cased without
// blanks, then ".bnd" ("Acme Homes " -> "acmehomes.bnd"); "" for no franchise.
QString BrandedSetName(const QString &franchise);

// Whether `branded` may be wiped and written: "" when it may, else why not.
QString BrandedFolderProblem(const TBrandingFolders &folders);

TBrandedResult InstallBrandedReportSet(const TBrandedInstall &install);

}  // namespace kivo

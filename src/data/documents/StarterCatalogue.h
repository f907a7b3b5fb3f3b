// The starter report catalogue a new office begins with: the RPTS rows listed in every
// "catalogue*.csv" of the shipped reports folder (read in name order), the ".qr2" files beside them
// and the grid pictures (".jpg", named by each row's Picture).
//
//   const StarterInstall done = InstallStarterCatalogue(ShippedDataFolder() + "reports/", true);
//   if (!done.error.isEmpty()) showMessage(done.error);
//
// A csv's first line names the RPTS fields its columns hold (Code, Description, LongDescription,
// Heading, EditHeading, Main, RptList, RptProg, Picture, DateOptions, MaxWords, Residential, Rural,
// Commercial, display); fields are separated by "," and may be quoted with '"' (a doubled quote is
// one quote). The whole catalogue is checked before anything is installed: one bad line refuses
// the lot, with a message naming its file and line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kivo {

struct StarterReport {
  QString file;        // the csv it came from
  int line = 0;        // its line there (1 is the header)
  QVariantMap values;  // RPTS field name -> value, typed for the table (text, integer, boolean)

  QString code() const { return values.value(QStringLiteral("Code")).toString(); }
  QString main() const { return values.value(QStringLiteral("Main")).toString(); }
  QString picture() const { return values.value(QStringLiteral("Picture")).toString(); }
  QString category() const { return values.value(QStringLiteral("RptList")).toString(); }
};

struct StarterCatalogue {
  QList<StarterReport> rows;  // in file order, files in name order
  QString error;              // why the catalogue was refused; empty when it is sound
  bool ok() const { return error.isEmpty(); }
};

// The RPTS field names a catalogue file may name, in the table's order.
QStringList StarterCatalogueFields();

// Reads every "catalogue*.csv" of `folder`. Refused (rows empty, `error` naming the file and line)
// when a line has the wrong number of fields, a value too long for its field or not of its type,
// an empty Code, a Code listed twice (in any file), a Main that is no plain file name or has no
// ".qr2" beside the csv. A folder without catalogue files gives no rows and no error.
StarterCatalogue ReadStarterCatalogue(const QString &folder);

struct StarterInstall {
  QStringList rowsAdded;       // codes
  QStringList reportsCopied;   // file names, into the report folder
  QStringList picturesCopied;  // file names, into the grid picture folder
  QString error;               // why nothing (or, after a failed copy, not everything) was installed
};

// Installs the catalogue of `shippedReports`: the ".qr2" files the report folder ([Setup]
// ReportsDir) lacks and the ".jpg" pictures the grid picture folder ([Setup] ButtonsDir) lacks, in
// any case of their names (a file there is never replaced: the office may have changed it); with
// `addRows`, the rows whose Code RPTS lacks, all in one transaction. A refused catalogue installs
// nothing. Running it again adds nothing twice.
StarterInstall InstallStarterCatalogue(const QString &shippedReports, bool addRows);

// The shipped catalogue (ShippedDataFolder()'s "reports/"), rows included: what a new data folder
// gets at start-up and what "install missing starter reports" does for an older one.
StarterInstall InstallMissingStarterReports();

}  // namespace kivo

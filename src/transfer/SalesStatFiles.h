// Sales statistics from outside bodies and two contact lists, for the Read in Data hub: the
// institute's residential ("*.1") and rural ("*.dat") statistics, its College of SalesPeople CSV,
// the valuation service's Valpak-3 file, Realty Data Systems files (the last two naming suburbs
// by roll number through "vnzroll.txt"), RPNZ names and streets, and Palm Desktop CSV exports.
//
//   StatSaleFile f = ParseREINZResidential(bytes, "AKL0307.1", "AKL03");   // no database
//   if (!f.ok()) return log.Refused({f.name, f.errorLine}, f.error);
//   TSalesStatWriter writer(Create_dmRead(), log);
//   writer.DuplicateWindow = true;                  // ±20 days at the same property
//   writer.Write(f);                                // one transaction per sale
//
// Every sale reader skips, and counts, a sale equal in source, date, price, number, street and
// suburb (without regard to case) to one present when the read began, so a second read of one
// file adds nothing.
#pragma once

#include "transfer/ReadInLog.h"

#include "common/Progress.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace kivo {

class T__dmRead;

// One sale as read: SALES and PROPERTY field names to values.
struct StatSaleRecord {
  int line = 0;
  QVariantMap sale;
  QVariantMap property;
  // Whether the suburb control is asked, and about which suburb (the district for rural sales).
  bool control = false;
  QString controlSuburb;
  // VNZ and Realty Data: the roll number named no suburb.
  bool withoutSuburb = false;
  QString problem;  // why the line cannot be read; empty when it can
};

struct StatSaleFile {
  QString name;
  QList<StatSaleRecord> records;
  QString proposedRef;   // VNZ: "VN" and the header's columns 36-41
  bool headerOk = true;  // VNZ: the header names a Valpak-3 2.0 file
  QString error;
  int errorLine = 0;
  bool ok() const { return error.isEmpty(); }
};

// A statistics date: day/month/year (a time after it ignored) or year-month-day.
QDate StatDate(const QString &text);

// Suburb names by roll number (1 to 40000) from "vnzroll.txt": "roll,suburb" lines. Lines whose
// roll number is outside that range or no number are left out.
QList<QPair<int, QString>> ParseVnzRolls(const QByteArray &bytes);

// REINZ residential: one sale a line, fields split at commas, Source "R", Ref `ref`; the suburb
// control asks about the suburb.
StatSaleFile ParseREINZResidential(const QByteArray &bytes, const QString &name, const QString &ref);
// REINZ rural: the first 18 fields of each line; the suburb control asks about the district.
StatSaleFile ParseREINZRural(const QByteArray &bytes, const QString &name, const QString &ref);
// College of SalesPeople: CSV whose first line names the columns (found by name, any order, with
// or without quotes); Ref "REINZ", Source "R", no suburb control.
StatSaleFile ParseREINZCoSP(const QByteArray &bytes, const QString &name);
// Valpak-3: the header, then a sale a line up to "[end]". `roll` gives a roll number's suburb.
// With `control` the suburb control asks about the suburb found.
StatSaleFile ParseVNZ(const QByteArray &bytes, const QString &name, const QString &ref,
                      const std::function<QString(int)> &roll, bool control);
// The header's reference proposal ("VN" + columns 36-41) and whether it is a Valpak-3 2.0 header.
QString VNZProposedRef(const QByteArray &bytes, bool &headerOk);
// Realty Data Systems: a sale a line, Source "R", Ref from the file name.
StatSaleFile ParseRealtyData(const QByteArray &bytes, const QString &name, const std::function<QString(int)> &roll);
// "RD" + the name from its 7th character on without the second of those + its 5th and 6th.
QString RealtyDataRef(const QString &fileName);
// The reference proposed for a residential file: upper-cased, extension removed, then the 7th
// and 8th characters removed.
QString REINZResidentialRef(const QString &fileName);

// Contacts of a list: CONTACT field names to values, by file line.
struct StatContactRecord {
  int line = 0;
  QVariantMap values;
  QString problem;
};

struct StatContactFile {
  QString name;
  QList<StatContactRecord> records;
  QString error;
  int errorLine = 0;
  bool ok() const { return error.isEmpty(); }
};

// RPNZ names and streets: a header line, then a contact a line; Status "RPNZ".
StatContactFile ParseRPNZ(const QByteArray &bytes, const QString &name);
// Palm Desktop CSV: a record not ending with a double quote continues on the next line.
StatContactFile ParsePalmDesktop(const QByteArray &bytes, const QString &name);

class TSalesStatWriter {
public:
  TSalesStatWriter(T__dmRead &dm, TReadInLog &log);

  // A sale at a matching property within 20 days either side of one there is skipped.
  bool DuplicateWindow = false;
  // Writes the sales; a line that fails is logged and dropped. Before each record the records
  // done of the file's are reported; a cancel stops the read there. False when a Cancel stopped it.
  bool Write(const StatSaleFile &file, ProgressSink &progress = NullProgress::instance());
  int SkippedPresent() const { return m_present; }
  // Sales added, and among them those whose roll number named no suburb.
  int Read() const { return m_read; }
  int WithoutSuburb() const { return m_withoutSuburb; }

private:
  void loadPresent();
  void writeSale(const ReadInPlace &place, const StatSaleRecord &r);

  T__dmRead &m_dm;
  TReadInLog &m_log;
  TReadInRecords m_records;
  QSet<QString> m_presentKeys;
  bool m_loaded = false;
  int m_present = 0;
  int m_read = 0;
  int m_withoutSuburb = 0;
  bool m_added = false;
};

// Writes contacts of a list. RPNZ contacts match on surname and address, Palm Desktop contacts on
// surname, greeting and initials, without regard to case; a match another salesperson's filter
// hides is logged and skipped, never added twice.
class TStatContactWriter {
public:
  enum class Match { SurnameAndAddress, SurnameGreetingInitials };
  TStatContactWriter(T__dmRead &dm, TReadInLog &log, Match match);
  bool Write(const StatContactFile &file);

private:
  void writeContact(const ReadInPlace &place, const StatContactRecord &r);

  T__dmRead &m_dm;
  TReadInLog &m_log;
  TReadInRecords m_records;
  Match m_match;
};

}  // namespace kivo

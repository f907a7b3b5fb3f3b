// Comma-separated files as RFC 4180 writes them: fields in double quotes may hold separators, line
// breaks and "" for one quote; records end at CRLF, LF or CR. Every file the system reads as CSV
// (the shipped report catalogues, the TradeMe suburb list, the read-ins' statistics and contact
// files) goes through this one reader.
//
//   CsvOptions options;                  // strict by default: a broken quote refuses the file
//   const CsvTable csv = ReadCsv(decode8BitText(bytes), options);
//   if (!csv.ok()) return refuse(csv.errorLine, csv.error);
//   for (const CsvRecord &r : csv.records) use(r.line, r.fields);
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kivo {

struct CsvOptions {
  QChar separator = u',';
  // Blanks around each field's text are dropped (inside quotes too).
  bool trim = false;
  // A quote left open at the end of the text, or text between a closing quote and the next
  // separator, refuses the file naming the line. Otherwise such a quote is taken as it comes: one
  // never closed runs to the end of its own line, and text after a closing one joins the field.
  bool strict = true;
  // Records whose line is empty (or blanks only) are left out; otherwise one is one empty field.
  bool skipBlankLines = true;
};

struct CsvRecord {
  int line = 0;  // the line (from 1) on which the record starts
  QStringList fields;
};

struct CsvTable {
  QList<CsvRecord> records;  // as far as read when refused
  QString error;             // empty when the whole text was read
  int errorLine = 0;
  bool ok() const { return error.isEmpty(); }
};

// The records of `text`. A byte-order mark at its start is dropped.
CsvTable ReadCsv(QStringView text, const CsvOptions &options = {});

}  // namespace kivo

// The legacy office system's transfer files ("*.trn"): listings one value per line, then the
// alterations made to listings, then the activities of listings and contacts.
//
//   QFile file(path);                                      // opened for reading
//   TrnFile trn;
//   if (!ParseTrnStream(file, "kivovd.trn", trn, {}))      // the whole file checked, no database
//     return log.Refused({trn.name, trn.errorLine}, trn.error);
//   TTrnReader reader(Create_dmRead(), log);
//   reader.ReadAlterations = hubSwitch;
//   reader.Read(file, trn);                                // read again, one transaction per record
//
// A file that cannot be parsed (a header date that is not a date, a line count N that is not a
// number from 1 up, a record cut short) is refused naming its line before anything is written.
// The office's last-transfer date moves only when the file was read to its end. The file is read
// a block at a time and each record handed on as it is parsed, so that a file of any size is read
// in the same memory.
#pragma once

#include "transfer/ReadInLog.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace kivo {

class T__dmRead;

// A listing record: its head line and its value lines, trimmed (value line 1 at index 0).
struct TrnListing {
  int line = 0;
  QStringList values;
  QString value(int lineNo) const { return values.value(lineNo - 1); }
};

struct TrnAlteration {
  int line = 0;
  QString code;
  QString dateText;
  QString ref;
  QString oldValue;
  QString newValue;
  // "ADP": the advert block.
  QString heading, text, features;
};

struct TrnActivity {
  int line = 0;
  QString ref;
  QString linkCode;
  QString dateText;
  QString type;
  QString description;
};

struct TrnFile {
  QString name;
  QDate transferDate;
  bool tenCharacterDates = false;
  int n = 0;
  QList<TrnListing> listings;
  QList<TrnAlteration> alterations;
  QList<TrnActivity> activities;
  QString error;  // why the file was refused
  int errorLine = 0;
  // Found on the file's first look at every byte, which a second parse of it needs not repeat.
  bool bytesChecked = false;
  bool utf8 = false;
};

// The values of a record past this line are read and ignored.
inline constexpr int kTrnValueLines = 130;

// What is done with each record as it is parsed; false stops the parse there. A record without a
// handler is parsed and dropped.
struct TrnRecordHandlers {
  std::function<bool(const TrnFile &, const TrnListing &)> listing;
  std::function<bool(const TrnFile &, const TrnAlteration &)> alteration;
  std::function<bool(const TrnFile &, const TrnActivity &)> activity;
};

// Parses the file from its start, `trn` taking its header and none of its records (without
// handlers the records are only checked, not decoded); false with
// trn.error and trn.errorLine when it is refused, or with no error when a handler stopped it. The
// file's code page (UTF-8 or Windows-1252) and its refusal for bytes no text holds are decided on
// the whole file before the first record is handed on, unless `checked` holds what an earlier
// parse of the same file found. `block`: the bytes read at a time.
bool ParseTrnStream(QIODevice &in, const QString &name, TrnFile &trn, const TrnRecordHandlers &handlers,
                    const TrnFile *checked = nullptr, qsizetype block = 1 << 20);
// The same for a file in memory, every record kept in `trn`.
bool ParseTrnFile(const QByteArray &bytes, const QString &name, TrnFile &trn);

// A transfer file's date: day/month/year with a four- or two-digit year; invalid otherwise.
QDate TrnDate(const QString &text);
// Money text: "$450,000 NEW" reads 450000, "TBA" 0.
double TrnMoney(const QString &text);
// "12 main st" -> "12 Main Street".
QString TrnStreet(const QString &text);
// The comments and features texts of a listing record's advert.
QString TrnCommentsText(const TrnListing &l, const QStringList &exLabels);
QString TrnFeaturesText(const TrnListing &l, const QStringList &exLabels);

class TTrnReader {
public:
  TTrnReader(T__dmRead &dm, TReadInLog &log);

  // Alteration records other than adverts are applied only while this is on.
  bool ReadAlterations = false;

  // Writes the file's records; false when an error or a Cancel stopped it (logged). SYSTEM
  // LastTransfer is set to the file's date only when every record was read.
  bool Read(const TrnFile &trn);
  // The same for a file ParseTrnStream accepted into `checked`, parsed again from its start as it
  // is written.
  bool Read(QIODevice &in, const TrnFile &checked);
  TReadInRecords &Records() { return m_records; }

private:
  bool readListing(const TrnFile &trn, const TrnListing &l, const QStringList &exLabels);
  bool readAlteration(const TrnFile &trn, const TrnAlteration &a);
  bool readActivity(const TrnFile &trn, const TrnActivity &a);
  bool finish(const TrnFile &trn);
  bool stopped(const ReadInPlace &place);
  void writeListing(const TrnFile &trn, const TrnListing &l, const QStringList &exLabels);
  void writeAlteration(const TrnFile &trn, const TrnAlteration &a);
  void writeActivity(const TrnFile &trn, const TrnActivity &a);

  T__dmRead &m_dm;
  TReadInLog &m_log;
  TReadInRecords m_records;
};

}  // namespace kivo

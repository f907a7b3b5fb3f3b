// The legacy office system's plain text files: salespeople "sper.txt", solicitors "sol.txt",
// suburbs "sub.txt", buyers "kivobuy.txt" (also read for the listings they purchased) and sales
// history "SaleHist.txt". One value per line, a fixed number of lines per record.
//
//   QFile file(path);                                   // opened for reading
//   LegacyTextFile f;
//   if (!ParseLegacyTextStream(file, "kivobuy.txt", LegacyFileKind::Buyers, f, {}))  // no database
//     return log.Refused({f.name, f.errorLine}, f.error);
//   TLegacyTextReader reader(Create_dmRead(), log);
//   reader.Read(file, f, LegacyRead::Buyers, progress); // read again, one transaction per record
//
// A record holding a value that cannot be read (a date that is not a date, a price that is not a
// number, no key) is dropped and logged with its line; the other records are read. Records are
// matched by their key, so a second read of one file adds nothing. The file is read a block at a
// time and each record handed on as it is parsed, so that a file of any size is read in the same
// memory (a UTF-16 file, which the legacy system never wrote, is converted whole first).
#pragma once

#include "transfer/ReadInLog.h"
#include "transfer/ReadInText.h"

#include "common/Progress.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace kivo {

class T__dmRead;

enum class LegacyFileKind { Spers, Solicitors, Suburbs, Buyers, SalesHistory };

// Lines per record: 5, 9, 2, 34 and 19.
int LegacyRecordLines(LegacyFileKind kind);
// "sper.txt", "sol.txt", "sub.txt", "kivobuy.txt", "salehist.txt".
QString LegacyFixedName(LegacyFileKind kind);

struct LegacyRecord {
  int line = 0;        // the file line of the record's first value
  QStringList values;  // value line 1 at index 0; buyers and sales history trimmed
  // Why the record cannot be read, and the file line that says so; empty when it can.
  QString problem;
  int problemLine = 0;
  QString value(int n) const { return values.value(n - 1); }
  int lineOf(int n) const { return line + n - 1; }
};

struct LegacyTextFile {
  QString name;
  LegacyFileKind kind = LegacyFileKind::Spers;
  QList<LegacyRecord> records;
  QString error;  // why the file was refused
  int errorLine = 0;
  int count = 0;  // the records parsed
  // Found on the file's first look at every byte, which a second parse of it needs not repeat.
  bool bytesChecked = false;
  ReadInEncoding encoding = ReadInEncoding::Ascii;
  bool bom = false;
  bool ok() const { return error.isEmpty(); }
};

// Parses the file from its start, handing each record to `each` (false stops the parse there;
// without one the records are only counted, not decoded): text
// in UTF-8 or Windows-1252, lines ending CR LF (or LF), a short last record filled with empty
// lines. A file holding bytes no text file holds is refused naming its line, before any record is
// handed on; values that cannot be read mark their record's problem. False with out.error when the
// file is refused, with no error when `each` stopped it; out.records stays empty. `checked`: what
// an earlier parse of the same file found, so that its bytes are not looked at again.
bool ParseLegacyTextStream(QIODevice &in, const QString &name, LegacyFileKind kind, LegacyTextFile &out,
                           const std::function<bool(const LegacyRecord &)> &each,
                           const LegacyTextFile *checked = nullptr, qsizetype block = 1 << 20);
// The same for a file in memory, every record kept in out.records.
bool ParseLegacyTextFile(const QByteArray &bytes, const QString &name, LegacyFileKind kind, LegacyTextFile &out);

// A date as the legacy files write it: day/month/year, the year of four or two digits, a time
// after a blank ignored; invalid otherwise.
QDate LegacyDate(const QString &text);
// A number with "$" and thousands commas allowed; empty reads 0. False when it is no number.
bool LegacyNumber(const QString &text, double &value);
// `code` added to a contact's comma list of types when it is not one of them already (whole
// codes compared); doubled and leading commas folded away.
QString LegacyAddType(const QString &types, const QString &code);
// The extra comments of a buyer: "Land Area: ", "Floor Area: " and "Occupation: " items of lines
// 14, 15 and 31, an item whose value is empty or "0" left out, joined by ",  ".
QString LegacyBuyerExtraComments(const LegacyRecord &r);
// Source letter of a sales-history seller code: "REINZ" gives "R", "VNZSAL" "V", else "O".
QString LegacySaleSource(const QString &soldBy);

// What a read does with a parsed file: the buyer file is read for its contacts or for the listings
// they purchased.
enum class LegacyRead { Spers, Solicitors, Suburbs, Buyers, Purchases, SalesHistory };

class TLegacyTextReader {
public:
  TLegacyTextReader(T__dmRead &dm, TReadInLog &log);

  // Suburbs: FromREINZ and FromListingTransfers of every suburb read ("Y" or "N").
  QString SuburbDefault = QStringLiteral("Y");
  // Buyers and purchases: a contact found by its link code is left as it is.
  bool DontUpdateContacts = false;
  // Writes the file's records, each in a transaction of its own; a record that fails is logged
  // and dropped, the read going on. Before each record the records done of the file's are
  // reported; a cancel stops the read there. False when a Cancel stopped it (logged).
  bool Read(const LegacyTextFile &file, LegacyRead what, ProgressSink &progress = NullProgress::instance());
  // The same for a file ParseLegacyTextStream accepted into `checked`, parsed again from its start
  // as it is written.
  bool Read(QIODevice &in, const LegacyTextFile &checked, LegacyRead what,
            ProgressSink &progress = NullProgress::instance());

private:
  using RecordSource = std::function<bool(const std::function<bool(const LegacyRecord &)> &each)>;
  bool readRecords(const QString &name, LegacyRead what, qint64 total, ProgressSink &progress,
                   const RecordSource &records);
  void writeSper(const ReadInPlace &place, const LegacyRecord &r);
  void writeSol(const ReadInPlace &place, const LegacyRecord &r);
  void writeSuburb(const ReadInPlace &place, const LegacyRecord &r);
  void writeBuyer(const ReadInPlace &place, const LegacyRecord &r, bool purchase);
  void writeSaleHistory(const ReadInPlace &place, const LegacyRecord &r);

  T__dmRead &m_dm;
  TReadInLog &m_log;
  TReadInRecords m_records;
};

}  // namespace kivo

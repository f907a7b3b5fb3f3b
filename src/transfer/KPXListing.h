// The KPX's mail-merge export read into listings: each record's columns, looked up by name, become
// a listing, its property, its vendor and its primary advert, with the yes/no and free-text
// columns gathered into the advert's features and comments; sold listings get their sale. The
// whole file is read and checked before anything is written; each record is then written in its
// own transaction through the shared listing writer.
//
//   KPXReadInOptions options = KPXReadInOptionsFromIni();
//   TReadInLog log(QStringLiteral("Read In KPX Data"));
//   KPXReadHooks hooks;  hooks.showRecord = ...;  hooks.cancelled = ...;
//   KPXReadResult r = ReadKPXFile(fileName, Create_dmRead(), log, options, hooks, &photoRefs);
//   if (r.refused) showMessage(r.error);       // nothing was written
#pragma once

#include "transfer/ListingImport.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

class T__dmRead;
class TReadInLog;

// The options of "Read In KPX Data", kept in "kivo.ini" [Transfers].
struct KPXReadInOptions {
  bool useAgentCodes = true;        // KPX_UseAgentCodes: the consultant's code is the lister
  bool noOverwriteVendor = true;    // KPX_NoOverwriteVendor: an existing vendor keeps name and address
  bool amendCase = true;            // KPX_AmmendCase: suburbs in capitals get a capital per word
  int overwrite = 1;                // KPX_OverwriteListing: 0 all, 1 not the office's own, 2 none
  bool noOverwriteAdverts = false;  // KPX_NoOverwriteAdverts: an advert with text keeps it
};
KPXReadInOptions KPXReadInOptionsFromIni();
void SaveKPXReadInOptions(const KPXReadInOptions &options);

// A record's values by the header's names. The first name equal to the asked one (case matters)
// gives the value, with each "#" turned into an apostrophe; a name the header lacks gives an empty
// value and is remembered as missing; a name asked for is marked as used.
class KPXValues {
public:
  explicit KPXValues(const QStringList &names);
  void SetRecord(const QStringList &values) { m_values = values; }
  QString Value(const QString &name);
  const QStringList &Names() const { return m_names; }
  QStringList Unused() const;
  const QStringList &Missing() const { return m_missing; }

private:
  QStringList m_names;
  QHash<QString, int> m_positions;
  QStringList m_values;
  QSet<int> m_used;
  QStringList m_missing;
};

// What the read needs of the listing that is already there.
struct KPXListingNow {
  bool exists = false;
  QString buyerReq;  // its buyer-requirement codes as comma text
  bool hasListPrice = false;
};

// The text as a date with an optional time, day first; invalid when it is none.
QDateTime ConvertKPXDate(const QString &text);
// "Available" A, "Under Offer" C, "Sold" S, "Withdrawn" W; empty for any other text.
QString KPXStatusCode(const QString &status);
// The price of a "Price" value: its digits, or the mean of a "low - high" range.
int KPXPrice(const QString &value);
// A vendor address cut into number, street and two more lines at runs of two blanks.
void SplitAddressFull(const QString &value, QString &stNo, QString &street, QString &add2, QString &add3);
// Up to three phone numbers separated by two blanks.
QStringList SplitPhoneNumber(const QString &value);

// One full record (ten columns or more) as a listing record, by the column map.
ListingImportRecord KPXListingRecord(KPXValues &values, const KPXReadInOptions &options, const KPXListingNow &now,
                                     const ReadInPlace &place);
// One record of a status update (fewer than ten columns): the listing's status and its sale.
ListingImportRecord KPXStatusRecord(KPXValues &values, const ReadInPlace &place);

struct KPXReadHooks {
  std::function<bool()> cancelled;  // polled before each record
  // A record that cannot be read: the header's names, the record's values and why.
  std::function<void(const QStringList &names, const QStringList &values, const QString &message)> showRecord;
  // After each record: the lines it used and the seconds it took.
  std::function<void(int lines, double seconds)> step;
};

struct KPXReadResult {
  bool refused = false;  // the file could not be read: nothing was written
  QString error;
  int records = 0;        // records handled
  int shown = 0;          // records shown as unreadable and not written
  bool cutShort = false;  // the file ended inside its last record
  bool cancelled = false;
  int added = 0;
  int updated = 0;
  int sales = 0;
  QStringList unused;   // header names never looked up
  QStringList missing;  // names looked up that the header lacks
  QString summary;      // the writer's counts
  QDateTime fileTime;   // the file's modification time, recorded as the last transfer
};

// Reads the KPX file into the listings and records its date as the office's last transfer.
// References of written listings that are current or under offer and have no picture 1 yet are
// added to `photoRefs` (when given), each once.
KPXReadResult ReadKPXFile(const QString &fileName, T__dmRead &dm, TReadInLog &log, const KPXReadInOptions &options,
                          const KPXReadHooks &hooks = {}, QStringList *photoRefs = nullptr);

// The five photo downloads of each reference from the franchise's photo host (`host`: a domain, or
// an address with its own scheme), the "_custom" ones when asked, each target once. References the
// picture layer refuses as names and hosts that are no web address queue nothing and are named in
// `problems`.
ListingPhotoQueue KPXPhotoQueue(const QStringList &refs, const QString &host, bool custom, QStringList &problems);

}  // namespace kivo

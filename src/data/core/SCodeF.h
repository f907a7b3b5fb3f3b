// TCodeFunc: the pick lists of CODEDATA by list identifier, their descriptions, and the numbering of new code rows.
//
//   QString d = CodeFunc().DescribeCodes("CONTTYPE", "VEND,BUY", ", ");   // "Vendor, Buyer"
//   QString r = CodeFunc().GetGroupReturn("LSTAT");                       // "S" or "D"
//   db::Table &codes = CodeFunc().CodeData();    // editors add rows here; codes come from the counter
//
// Lists are matched by TypeID exactly (with regard to case). A code list is a comma-separated
// text of short codes; DescribeCodes matches whole codes, so "VEND" does not also describe "VE".
// New rows take their Code from the record-code counters (table "CodeData", field "Code"), so
// two workstations adding codes at once get different numbers; a row posted with a Code that
// exists already still fails with the engine's key-violation error.
#pragma once

#include "db/Table.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo {

class TCodeFunc : public QObject {
  Q_OBJECT
public:
  explicit TCodeFunc(QObject *parent = nullptr);
  ~TCodeFunc() override;

  // The Descriptions of the list's codes named in `codes` (comma-separated, blanks around a code
  // ignored), in the list's own order (group, then description), joined by `separator`.
  QString DescribeCodes(const QString &typeId, const QString &codes, const QString &separator);
  // The Description of that code; empty when the list has no such code (case counts).
  QString GetCodeDescription(const QString &typeId, const QString &shortCode);
  // Appends the list's Shorts and Descriptions pair by pair, in description order.
  void GetCodeLists(const QString &typeId, QStringList &shorts, QStringList &descriptions);
  // Appends the list's Descriptions in description order.
  void AddDescriptions(const QString &typeId, QStringList &descriptions);
  // "D" when coded fields store the Description, "S" when they store the Short; empty for a list
  // without a head row.
  QString GetGroupReturn(const QString &typeId);

  // The CODEDATA table (opened on first use) with the numbering rule as its BeforePost.
  db::Table &CodeData();
  // The numbering rule: a row whose Code is 0 or empty gets the next code of the counter.
  static void CodeDataBeforePost(db::Dataset &row);

  // Drops the code lists and list heads kept, so the next one is read from the tables.
  void ForgetCachedCodes();

private:
  // CodeData on the index, restricted to the list.
  db::Table &codeRange(const QString &index, const QString &typeId);
  // The list's Shorts and Descriptions in the index's order (group-then-description or
  // description), kept between calls: a listing walk asks for the same few lists on every row, and
  // a screen's code boxes for the same list each.
  struct CodeRow {
    QString shortCode;
    QString description;
  };
  const QList<CodeRow> &keptList(const QString &index, const QString &typeId, QList<CodeRow> &uncached);
  const QList<CodeRow> &groupDescList(const QString &typeId, QList<CodeRow> &uncached) {
    return keptList(QStringLiteral("GroupDescIdx"), typeId, uncached);
  }
  // Whether what is kept may be used and kept: drops it once too old or read on another
  // connection, and starts the age of what is kept from here on; false inside a transaction.
  bool mayKeep();
  // The list head's Return as CODEHEAD holds it now.
  QString readGroupReturn(const QString &typeId);

  std::unique_ptr<db::Table> m_codeData;
  std::unique_ptr<db::Table> m_codeHead;
  QHash<QString, QList<CodeRow>> m_groupDescLists;  // by index and TypeID
  QHash<QString, QString> m_groupReturns;           // by TypeID
  QElapsedTimer m_groupDescAge;                     // since the kept lists were first read
  QString m_groupDescConnection;                    // the connection they were read on
  QMetaObject::Connection m_codesChanged;
};

// The one instance, created on first use (start-up creates it early); FreeCodeFunc ends it.
TCodeFunc &CodeFunc();
void FreeCodeFunc();

}  // namespace kivo

// The to-do list's tables and rules.
#include "data/contacts/ToDoDS.h"

#include "data/contacts/LetterFile.h"
#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"

#include "services/DocumentServices.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

namespace kivo {

using fields::setText;
using fields::text;

namespace ToDoDS {

const QString kSysNo = QStringLiteral("Sys_no");
const QString kLetterToSend = QStringLiteral("Letter to Send:");

// A text as a literal of the layer's filter expressions: quotes doubled, read back as the value.
QString filterLiteral(const QString &value) {
  QString v = value;
  v.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QPointer<T__dmToDo> instance;

}  // namespace ToDoDS

TToDoWindow ToDoDateWindow(ToDoTab tab, const QDate &start, bool includeEarlier) {
  TToDoWindow w;
  switch (tab) {
  case ToDoTab::Next7Days:
    // Nine days, both ends counted: more, never less, than the caption says.
    w = {start, start.addDays(8)};
    break;
  case ToDoTab::Next30Days: w = {start, start.addDays(30)}; break;
  case ToDoTab::Today:
  case ToDoTab::ADate: w = {start, start}; break;
  case ToDoTab::Tomorrow: w = {start.addDays(1), start.addDays(1)}; break;
  case ToDoTab::All: w = {start, QDate(2999, 12, 31)}; break;
  }
  if (includeEarlier)
    w.First = QDate();
  return w;
}

QString ToDoFilterText(const TToDoFilter &filter) {
  QStringList parts;
  if (!filter.ShowCompleted)
    parts << QStringLiteral("Completed <> 'Y'");
  QStringList types;
  for (QChar letter : ToDoTypeLetters) {
    if (!filter.Types.contains(letter))
      continue;
    types << (types.isEmpty() ? QStringLiteral("TypeID = ") : QStringLiteral("typeID = ")) +
                 ToDoDS::filterLiteral(QString(letter));
  }
  if (!types.isEmpty())
    parts << QLatin1Char('(') + types.join(QStringLiteral(" or ")) + QLatin1Char(')');
  if (filter.MyActivityOnly)
    parts << QStringLiteral("sper = ") + ToDoDS::filterLiteral(filter.Sper);
  return parts.join(QStringLiteral(" and "));
}

QString ToDoTypeDescription(const QString &typeId) {
  static const QHash<QString, QString> names{
      {QStringLiteral("L"), QStringLiteral("Letter")},      {QStringLiteral("N"), QStringLiteral("Note / Phone call")},
      {QStringLiteral("A"), QStringLiteral("Advertising")}, {QStringLiteral("T"), QStringLiteral("Task")},
      {QStringLiteral("O"), QStringLiteral("Open Home")},   {QStringLiteral("V"), QStringLiteral("Visit / Inspection")},
      {QStringLiteral("M"), QStringLiteral("Meeting")},     {QStringLiteral("F"), QStringLiteral("Alteration")}};
  return names.value(typeId.trimmed().toUpper(), typeId);
}

QString ToDoSelectionCaption(const QStringList &typeCaptions, const QString &tabCaption) {
  return typeCaptions.join(QStringLiteral(", ")) + QStringLiteral(" for ") + tabCaption;
}

T__dmToDo::T__dmToDo(QObject *parent) : QObject(parent) {
  setObjectName(QStringLiteral("__dmToDo"));
  Activity.setIndexName(QStringLiteral("Completed_Order"));
  Activity.addCalculatedField(QStringLiteral("TypeDesc"), db::FieldType::Alpha, 20);
  Activity.onCalcFields = [this](db::Dataset &ds) { ActivityCalcFields(ds); };
  Activity.onFetchWindow = [this](db::Dataset &ds, const QList<db::Row> &rows) { ActivityFetchWindow(ds, rows); };
  Activity.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
}

T__dmToDo::~T__dmToDo() {
  if (ToDoDS::instance == this)
    ToDoDS::instance = nullptr;
}

void T__dmToDo::ApplyRange(int listing, int contact, const TToDoWindow &window) {
  QString index;
  QVariantList lo, hi;
  if (listing > 0) {
    // Newest first: from the window's last day back to its first (or every earlier date and the
    // undated rows, which that index puts last).
    index = QStringLiteral("Listing_Date_Idx");
    lo = {listing, window.Last};
    hi = {listing};
    if (window.First.isValid())
      hi << window.First;
  } else if (contact > 0) {
    // Every activity of the contact: the window changes only the caption.
    index = QStringLiteral("Cont_Idx");
    lo = {contact};
    hi = {contact};
  } else {
    index = QStringLiteral("Completed_Order");
    lo = {QStringLiteral("N")};
    hi = {QStringLiteral("N"), window.Last};
  }
  // Without a lower bound the undated rows come too: they sort before every date.
  if (listing <= 0 && contact <= 0) {
    if (window.First.isValid())
      lo << window.First;
  }
  // The grid counts and reads again on every change of the rows: it hears of the steps below
  // once, when the new range is in place, so nothing is counted over rows outside it.
  Activity.disableControls();
  const auto tell =
      qScopeGuard([this] { db::restoreAfterScope(Activity, false, [this] { Activity.enableControls(); }); });
  if (!Activity.isActive()) {
    // The first opening reads the head of the index unfiltered (a few rows, at once), then the
    // range, then the filter: a filtered read before the range would pass over the whole table
    // when few rows match, as "My Activity Only" for a salesperson with few activities does.
    const bool filtered = Activity.filtered();
    Activity.setFiltered(false);
    Activity.setIndexName(index);
    try {
      Activity.open();
    } catch (...) {
      Activity.setFiltered(filtered);  // the next showing tries again with the filter in force
      throw;
    }
    Activity.setRange(lo, hi);
    Activity.setFiltered(filtered);
    return;
  }
  if (Activity.indexName() != index) {
    // The old range's values belong to the old index's keys ("N" is no contact code).
    Activity.cancelRange();
    Activity.setIndexName(index);
  }
  // Setting the range reads its first rows afresh: what another workstation changed shows.
  Activity.setRange(lo, hi);
}

void T__dmToDo::ReleaseList() {
  if (!Activity.isActive())
    return;
  if ((Activity.state() == db::DatasetState::Edit || Activity.state() == db::DatasetState::Insert) && !Activity.post())
    return;  // the edit stays, and the list with it
  Activity.close();
}

void T__dmToDo::ApplyFilter(const TToDoFilter &filter) {
  m_filterText = ToDoFilterText(filter);
  Activity.setFilter(m_filterText);
  Activity.setFiltered(!m_filterText.isEmpty());
}

void T__dmToDo::ActivityFetchWindow(db::Dataset &ds, const QList<db::Row> &rows) {
  m_windowContacts.clear();
  m_windowListings.clear();
  // Only what ActivityCalcFields will read: rows browsed with the calculation on.
  if (rows.isEmpty() || !ds.autoCalcFields() || ds.controlsDisabled() || ds.state() != db::DatasetState::Browse)
    return;
  const auto codes = [&](const QString &field) {
    QList<qint64> keys;
    for (qint64 key : db::WindowLookup::codesOf(ds, rows, field))
      if (key > 0)
        keys << key;
    return keys;
  };
  try {
    m_windowContacts.load(codes(QStringLiteral("Contact")));
    m_windowListings.load(codes(QStringLiteral("Listing")));
  } catch (const db::DbError &) {
    // Each row then looks itself up, and that look-up reports what goes wrong.
    m_windowContacts.clear();
    m_windowListings.clear();
  }
}

void T__dmToDo::ActivityCalcFields(db::Dataset &ds) {
  using db::FieldType;
  QString contactName, vendor, details, address, listCode;
  QDate lastContact;
  const int contact = ds.field(QStringLiteral("Contact")).asInteger();
  if (contact > 0) {
    if (const db::WindowLookup::Rows *found = m_windowContacts.find(contact)) {
      if (!found->isEmpty()) {
        const QVariantList &c = found->first();
        contactName =
            db::valueToText(FieldType::Alpha, c.at(0)) + QLatin1Char(' ') + db::valueToText(FieldType::Alpha, c.at(1));
        lastContact = c.at(2).toDate();
      }
    } else {
      if (!contactLU.isActive())
        contactLU.open();
      if (contactLU.locate(fields::kCode, contact)) {
        contactName = text(contactLU, "Tit_Init") + QLatin1Char(' ') + text(contactLU, "Surname");
        lastContact = contactLU.field(QStringLiteral("LastContact")).asDate();
      }
    }
  }
  const int listing = ds.field(QStringLiteral("Listing")).asInteger();
  if (listing > 0) {
    if (const db::WindowLookup::Rows *found = m_windowListings.find(listing)) {
      if (!found->isEmpty()) {
        const QVariantList &l = found->first();
        const auto value = [&l](int column, FieldType type) { return db::valueToText(type, l.at(column)); };
        listCode = value(0, FieldType::Alpha);
        details = value(1, FieldType::Alpha) + QLatin1Char(' ') + value(2, FieldType::Number) + QLatin1Char(' ') +
                  value(3, FieldType::Alpha);
        // The property's and vendor's codes are NULL when they were not found.
        if (!l.at(4).isNull())
          address = value(5, FieldType::Alpha) + QLatin1Char(' ') + value(6, FieldType::Alpha);
        if (!l.at(7).isNull())
          vendor = value(8, FieldType::Alpha) + QLatin1Char(' ') + value(9, FieldType::Alpha);
      }
    } else {
      if (!ListingsLU.isActive())
        ListingsLU.open();
      if (ListingsLU.locate(fields::kCode, listing)) {
        listCode = text(ListingsLU, "Ref");
        details = text(ListingsLU, "Status") + QLatin1Char(' ') + text(ListingsLU, "CurrPrice") + QLatin1Char(' ') +
                  text(ListingsLU, "ListType");
        if (!PropLU.isActive())
          PropLU.open();
        const int property = ListingsLU.field(QStringLiteral("Property")).asInteger();
        if (property > 0 && PropLU.locate(fields::kCode, property))
          address = text(PropLU, "St_No") + QLatin1Char(' ') + text(PropLU, "Street");
        const int vendorCode = ListingsLU.field(QStringLiteral("Vendor")).asInteger();
        if (!contactLU.isActive())
          contactLU.open();
        if (vendorCode > 0 && contactLU.locate(fields::kCode, vendorCode))
          vendor = text(contactLU, "Tit_Init") + QLatin1Char(' ') + text(contactLU, "Surname");
      }
    }
  }
  if (contactName.trimmed().isEmpty())
    contactName = vendor;
  setText(ds, "TypeDesc", ToDoTypeDescription(ds.field(QStringLiteral("TypeID")).asString()));
  setText(ds, "ContactName", contactName);
  setText(ds, "Vendor", vendor);
  setText(ds, "ListDetails", details);
  setText(ds, "ListCode", listCode);
  setText(ds, "Address", address);
  if (lastContact.isValid())
    ds.field(QStringLiteral("LastContDate")).setAsDate(lastContact);
  else
    ds.field(QStringLiteral("LastContDate")).clear();
}

TReportFields T__dmToDo::TempRecord(qint64 subGroup, qint64 item, const QString &type) {
  TReportFields f;
  f.GroupId = 1;
  f.SubGroup = subGroup;
  f.Item = item;
  f.TypeID = type;
  f.Listing = int(Activity.field(QStringLiteral("Listing")).asInteger());
  f.Contact = int(Activity.field(QStringLiteral("Contact")).asInteger());
  f.Activity = Activity.field(fields::kCode).asInteger();
  f.Sys_No = Activity.field(ToDoDS::kSysNo).asInteger();
  QString listBy;
  if (f.Listing > 0) {
    if (!ListingsLU.isActive())
      ListingsLU.open();
    if (ListingsLU.locate(fields::kCode, f.Listing)) {
      f.Prop = int(ListingsLU.field(QStringLiteral("Property")).asInteger());
      listBy = text(ListingsLU, "ListBy");
    }
  }
  if (f.Contact > 0) {
    if (!contactLU.isActive())
      contactLU.open();
    if (contactLU.locate(fields::kCode, f.Contact))
      f.SperLinkCode = text(contactLU, "Sper");
  } else if (f.Listing > 0) {
    f.SperLinkCode = listBy;
  }
  return f;
}

TActivityKey T__dmToDo::CurrentKey() const {
  if (!Activity.isActive() || Activity.isEmpty())
    return {};
  auto &a = const_cast<db::Table &>(Activity);
  return {a.field(ToDoDS::kSysNo).asInteger(), a.field(fields::kCode).asInteger()};
}

QString T__dmToDo::rowName() {
  return Activity.field(QStringLiteral("Date_")).asDate().toString(QStringLiteral("d/MM/yyyy")) + QLatin1Char(' ') +
         text(Activity, "TypeID") + QLatin1Char(' ') + text(Activity, "Description");
}

bool T__dmToDo::ForEachSelected(const QList<TActivityKey> &keys, const QString &operation, const QString &letterFile,
                                TReportRows *rows, ProgressSink &progress) {
  m_skipped.clear();
  if (operation == ToDoOp::Tmp) {
    if (!rows)
      rows = ReportDS();
    if (!rows)
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("The report rows are not available"));
    rows->ClearTmp();
  }
  const TActivityKey remembered = CurrentKey();
  int printChoice = 0;
  bool completed = true;
  Activity.disableControls();
  qint64 done = 0;
  progress.report(done, keys.size());
  const auto restore = [&] {
    if (operation == ToDoOp::Del || operation == ToDoOp::Com) {
      Activity.refresh();
      Activity.first();
    } else if (remembered.Code != 0) {
      Activity.locate({ToDoDS::kSysNo, fields::kCode}, {remembered.SysNo, remembered.Code});
    }
    Activity.enableControls();
  };
  try {
    for (int i = int(keys.size()) - 1; i >= 0; --i) {
      if (progress.cancelled()) {
        completed = false;
        break;
      }
      const TActivityKey &key = keys.at(i);
      if (Activity.locate({ToDoDS::kSysNo, fields::kCode}, {key.SysNo, key.Code})) {
        try {
          runStep(operation, letterFile, i, rows, printChoice);
        } catch (const db::DbError &e) {
          if (Activity.state() == db::DatasetState::Edit || Activity.state() == db::DatasetState::Insert)
            Activity.cancel();
          m_skipped << rowName() + QStringLiteral(": ") + e.message();
        }
      }
      progress.report(++done, keys.size());
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return completed;
}

void T__dmToDo::runStep(const QString &operation, const QString &letterFile, int item, TReportRows *rows,
                        int &printChoice) {
  if (operation == ToDoOp::Tmp) {
    SaveTempRecord(*rows, 1, item, QStringLiteral("1"));
  } else if (operation == ToDoOp::Del) {
    db::Transaction tx;
    Activity.deleteRecord();
    tx.commit();
  } else if (operation == ToDoOp::Com) {
    CompletedActivity(printChoice);
  } else if (operation == ToDoOp::Let) {
    DoLetter(letterFile, printChoice);
  } else {
    throw std::invalid_argument("unknown to-do operation");
  }
}

void T__dmToDo::CompletedActivity(int &printChoice) {
  if (text(Activity, "TypeID") == QLatin1String("L")) {
    DoLetter(text(Activity, "Description"), printChoice);
    return;
  }
  const int contact = Activity.field(QStringLiteral("Contact")).asInteger();
  if (!Contact.isActive())
    Contact.open();
  const bool found = contact > 0 && Contact.locate(fields::kCode, contact);
  // The repeat copy, the contact's last contact and the completion stand or fall together.
  db::Transaction tx;
  CompleteActivity(Activity, found ? &Contact : nullptr);
  tx.commit();
}

QString T__dmToDo::LetterFileOf(const QString &description, const QString &letterFile) {
  const int at = description.indexOf(ToDoDS::kLetterToSend);
  if (at >= 0)
    return description.mid(at + ToDoDS::kLetterToSend.size()).trimmed();
  return letterFile.trimmed();
}

T__dmToDo::LetterResult T__dmToDo::DoLetter(const QString &letterFile, int &printChoice) {
  const QString named = LetterFileOf(text(Activity, "Description"), letterFile);
  // Only ever read: an existing regular file, as named or under the letters folder.
  QString file;
  const QFileInfo direct(named);
  if (!named.isEmpty() && direct.isAbsolute() && direct.isFile())
    file = direct.absoluteFilePath();
  else
    file = ResolveLetterFile(named);
  // A letter that is not a rich-text file cannot be merged: said like a missing one, not passed
  // over in silence.
  if (file.isEmpty() || !file.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)) {
    messageDlg(QStringLiteral("Could Not Find Letter:\n") + named, MsgType::Error, Ok);
    return LetterResult::Missing;
  }
  if (printChoice == 5)
    return LetterResult::Skipped;
  bool preview = false;
  if (printChoice != 3) {
    Prompt p;
    p.kind = QString::fromLatin1(ToDoPrintOptionKind);
    p.type = MsgType::Custom;
    p.caption = QStringLiteral("Smart Letter Print");
    p.text = QFileInfo(file).fileName();
    p.buttons = OkCancel;
    p.fields = {{QStringLiteral("fileName"), file}};
    const Answer a = dialogs().ask(p);
    printChoice = a.button == Cancel ? 0 : a.fields.value(QStringLiteral("answer")).toInt();
    if (printChoice != 1 && printChoice != 2 && printChoice != 3)
      return LetterResult::Skipped;
    preview = printChoice == 2;
  }
  if (!printLetter(file, preview))
    return LetterResult::NotPrinted;
  // The letter writer records the letter it sent; the smart-letter task is done.
  db::Transaction tx;
  Activity.deleteRecord();
  tx.commit();
  return LetterResult::Printed;
}

bool T__dmToDo::printLetter(const QString &file, bool preview) {
  CreateAndInitialiseReportsStuff(QStringLiteral("T"));
  TReportDS &report = *ReportDS();
  report.ClearTmp();
  SaveTempRecord(report, 1, 0, QStringLiteral("1"));
  return documentServices().ShowWordVendaraProcessor(file, true, !preview);
}

QDate T__dmToDo::OldestUncompletedActivityDate() {
  QDate oldest;
  const auto take = [&](const QString &where, const QVariant &value) {
    db::Query q(QStringLiteral("KIVO"));
    q.setSql(QStringLiteral("SELECT min(date_) AS Oldest FROM activity WHERE ") + where);
    q.declareField(QStringLiteral("Oldest"), db::FieldType::Date);
    if (value.isValid())
      q.setParam(QStringLiteral("completed"), value);
    q.open();
    const QDate d = q.field(QStringLiteral("Oldest")).asDate();
    if (d.isValid() && (!oldest.isValid() || d < oldest))
      oldest = d;
  };
  // Each an equality on the index's first column: a seek, whatever the table holds.
  take(QStringLiteral("completed = :completed"), QStringLiteral("N"));
  take(QStringLiteral("completed = :completed"), QStringLiteral(""));
  take(QStringLiteral("completed IS NULL"), QVariant());
  return oldest;
}

T__dmToDo *dmToDo() { return ToDoDS::instance; }

T__dmToDo &Create_dmToDo() {
  if (!ToDoDS::instance)
    ToDoDS::instance = new T__dmToDo(QCoreApplication::instance());
  return *ToDoDS::instance;
}

void Free_dmToDo() { delete ToDoDS::instance.data(); }

}  // namespace kivo

#include "moc_ToDoDS.cpp"

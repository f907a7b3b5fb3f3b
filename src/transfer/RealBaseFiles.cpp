// RealBase's Contacts rows mapped to contact fields.
#include "transfer/RealBaseFiles.h"

#include "common/Useful.h"

namespace kivo {

const QStringList &RealBaseContactColumns() {
  static const QStringList columns = {
      QStringLiteral("Contact Name"),    QStringLiteral("Selection Name"),  QStringLiteral("Company Name"),
      QStringLiteral("Address Line 1a"), QStringLiteral("Address Line 1b"), QStringLiteral("Address Line 2"),
      QStringLiteral("Address Line 3"),  QStringLiteral("Notes"),           QStringLiteral("Phone No"),
      QStringLiteral("Fax No"),          QStringLiteral("Staff Code"),      QStringLiteral("First Name"),
      QStringLiteral("Title"),           QStringLiteral("MinBeds"),         QStringLiteral("PriceFrom"),
      QStringLiteral("PriceTo"),         QStringLiteral("Suburb1"),         QStringLiteral("PhoneHm"),
      QStringLiteral("PhoneWk"),         QStringLiteral("mobile"),          QStringLiteral("Email"),
      QStringLiteral("ContactIDCode")};
  return columns;
}

QString RealBaseContactPrice(qint64 from, qint64 to) {
  constexpr qint64 kNoLimit = 9999999;
  if (from != 0)
    return QString::number(to == kNoLimit ? from : (from + to) / 2);
  if (to != 0 && to != kNoLimit)
    return QString::number(to);
  return QString();
}

ContactImportFile RealBaseContacts(const AccessTable &table, const QString &fileName) {
  ContactImportFile f;
  f.file = fileName;
  QHash<QString, int> at;
  for (const QString &c : RealBaseContactColumns()) {
    const int i = table.column(c);
    if (i < 0) {
      f.error = QStringLiteral("%1: the table Contacts has no column \"%2\"; it is not RealBase's contact table")
                    .arg(fileName, c);
      return f;
    }
    at.insert(c, i);
  }
  for (qsizetype n = 0; n < table.rows.size(); ++n) {
    const QStringList &row = table.rows[n];
    const auto v = [&](const char *column) { return row.value(at.value(QLatin1String(column))).trimmed(); };
    ContactImportRecord r;
    const auto put = [&](const char *field, const QString &value) { r.values.insert(QLatin1String(field), value); };
    put("FormalGreeting", v("Contact Name"));
    put("Surname", v("Selection Name").isEmpty() ? v("Company Name") : v("Selection Name"));
    put("Company", v("Company Name"));
    if (!v("Address Line 1a").isEmpty()) {
      put("StNo", v("Address Line 1a"));
      put("Street", v("Address Line 1b"));
    } else {
      QString number, street;
      SplitAddress(v("Address Line 1b"), number, street);
      put("StNo", number);
      put("Street", street);
    }
    put("Add2", v("Address Line 2"));
    put("Add3", v("Address Line 3"));
    put("ExtraComments", row.value(at.value(QStringLiteral("Notes"))));
    put("Ph1", v("Phone No"));
    put("Fax", v("Fax No"));
    put("Sper", v("Staff Code").toUpper());
    put("Greeting", v("First Name"));
    put("Tit_Init", v("Title"));
    bool ok = false;
    const QString beds = v("MinBeds");
    const int minBeds = beds.isEmpty() ? 0 : int(beds.toDouble(&ok));
    if (!beds.isEmpty() && !ok)
      put("BedCmt", beds);
    else if (minBeds != 0)
      put("Bedrooms", QString::number(minBeds));
    const qint64 from = qint64(v("PriceFrom").toDouble());
    const qint64 to = qint64(v("PriceTo").toDouble());
    const QString price = RealBaseContactPrice(from, to);
    if (!price.isEmpty())
      put("Price", price);
    put("Location", v("Suburb1"));
    put("Ph2", v("PhoneHm"));
    if (!v("PhoneHm").isEmpty())
      put("Ph2Type", QStringLiteral("H"));
    put("Ph3", v("PhoneWk"));
    if (!v("PhoneWk").isEmpty())
      put("Ph3Type", QStringLiteral("W"));
    if (v("Phone No").isEmpty() && !v("mobile").isEmpty()) {
      put("Ph1", v("mobile"));
      put("Ph1Type", QStringLiteral("M"));
    }
    put("EMail", v("Email"));
    put("Status", QStringLiteral("A"));
    r.linkCode = v("ContactIDCode");
    if (!r.linkCode.isEmpty())
      put("LinkCode", r.linkCode);
    r.place = {fileName, int(n) + 1, r.values.value(QStringLiteral("Surname"))};
    if (r.values.value(QStringLiteral("Surname")).isEmpty()) {
      f.problems << QStringLiteral("%1, row %2: no surname or company; not read").arg(fileName).arg(n + 1);
      continue;
    }
    f.records << r;
  }
  return f;
}

}  // namespace kivo

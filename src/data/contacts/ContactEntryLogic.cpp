// The contact entry screen's decisions without a window or a database.
#include "data/contacts/ContactEntryLogic.h"

#include "data/core/StdCalcFields.h"

#include "common/Useful.h"

#include <QLocale>

#include <cmath>

namespace kivo {

// ---- Next contact

bool ActivityIsDone(const QString &completed) {
  if (completed.isEmpty())
    return false;
  // Only the first character counts, so "Yes" and "true" are done, while "N" or a Y behind a
  // leading space leaves the activity open.
  const QChar c = completed.at(0).toUpper();
  return c == QLatin1Char('Y') || c == QLatin1Char('T');
}

std::optional<QDate> NextContactDate(const QList<TActivityDue> &activities, const QDate &today) {
  std::optional<QDate> next;
  for (const TActivityDue &a : activities) {
    // An activity dated today still counts; only earlier days drop out. With today 10 March, an
    // open one on the 8th, a done one on the 15th and open ones on the 25th and 20th give the
    // 20th.
    if (!a.date.isValid() || a.date < today || ActivityIsDone(a.completed))
      continue;
    if (!next || a.date < *next)
      next = a.date;
  }
  return next;
}

QString NextContactText(const QList<TActivityDue> &activities, const QDate &today) {
  const std::optional<QDate> next = NextContactDate(activities, today);
  return next ? next->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("None");
}

// ---- Quick follow-ups

QDate QuickFollowUpDate(const QDate &today, int count, bool months) {
  // QDate::addMonths keeps the day of the month and clamps it to the month's last day.
  return months ? today.addMonths(count) : today.addDays(count);
}

// ---- Last contact

std::optional<QDate> LastContactAfterActivity(const QDate &lastContact, const QDate &activityDate,
                                              const QString &completed) {
  // Only an exact capital "Y" moves LastContact; this test is narrower than ActivityIsDone, which
  // also takes "y" and "T".
  if (completed != QLatin1String("Y") || !activityDate.isValid())
    return std::nullopt;
  // An equal date returns nullopt too, so a second activity on the same day gives the caller
  // nothing to write.
  if (lastContact.isValid() && lastContact >= activityDate)
    return std::nullopt;
  return activityDate;
}

// ---- Activity filter

QStringList ActivityCompletedTabs() {
  // The positions are the completedTab values, and the trailing space in "All " is carried into
  // the caption.
  return {QStringLiteral("All "), QStringLiteral("Scheduled"), QStringLiteral("Completed")};
}

QStringList ActivityTypeTabs() {
  // ActivityFilterText passes the caption itself to ActivityType to get the type letter, so
  // rewording or reordering an entry here also affects the filter.
  return {QStringLiteral("All"),     QStringLiteral("Visits"),  QStringLiteral("Opens"),
          QStringLiteral("Adverts"), QStringLiteral("Letters"), QStringLiteral("Meetings"),
          QStringLiteral("Notes"),   QStringLiteral("Tasks"),   QStringLiteral("Alterations")};
}

QString ActivityFilterText(int completedTab, int typeTab) {
  QStringList parts;
  const QString completed = ActivityCompleted(completedTab);
  if (!completed.isEmpty())
    parts << completed;
  const QStringList types = ActivityTypeTabs();
  // Tab 0 and an index outside the list add no type condition, so the rows of every type stay in.
  if (typeTab > 0 && typeTab < types.size()) {
    const QString letter = ActivityType(types.at(typeTab));
    if (!letter.isEmpty())
      parts << QStringLiteral("TypeID = '%1'").arg(letter);
  }
  return parts.join(QStringLiteral(" and "));
}

QString ActivityFilterCaption(int completedTab, int typeTab) {
  const QStringList upper = ActivityCompletedTabs();
  const QStringList lower = ActivityTypeTabs();
  if (completedTab <= 0 && typeTab <= 0)
    return QString();
  // Indexes are clamped to the list, so tabs -1 and 2 give "All " and "Opens". Both rows at or
  // below 0 have already returned an empty caption.
  const QString u = upper.value(qBound(0, completedTab, int(upper.size()) - 1));
  const QString l = lower.value(qBound(0, typeTab, int(lower.size()) - 1));
  return u + QStringLiteral(" - ") + l;
}

// ---- Input warnings

bool PhoneNeedsWarning(const QString &phoneType, const QString &number) {
  return phoneType == QLatin1String("M") && !IsValidMobilePhoneNumber(number);
}

bool EmailNeedsWarning(const QString &email) { return !email.isEmpty() && !CheckEmailFormCorrect(email, true); }

// ---- Post-code finder

QUrl PostCodeFinderUrl(const QString &host) {
  QString h = host.trimmed();
  if (h.isEmpty())
    h = kPostCodeFinderDefaultHost;
  // Without a scheme QUrl would read a bare host name as a path and leave host() empty, which the
  // check below refuses.
  if (!h.contains(QLatin1String("://")))
    h.prepend(QStringLiteral("https://"));
  QUrl url(h, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return QUrl();
  // Path, query and fragment of the configured address are replaced; its scheme, host and port are
  // kept.
  url.setPath(QStringLiteral("/Cultures/en-NZ/OnlineTools/PostCodeFinder/"));
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

// ---- Invoices

double InvoiceBalance(const QList<TInvoiceAmount> &rows) {
  double sum = 0;
  // Every type other than "R" is added: an "I" of 100 and an "R" of 40 give 60.
  for (const TInvoiceAmount &r : rows)
    sum += r.invoiceType == QLatin1String("R") ? -r.amount : r.amount;
  return sum;
}

QString FormatInvoiceBalance(double balance) {
  // The office's own number format: "," between thousands, "." before the cents.
  const QLocale locale(QLocale::English, QLocale::NewZealand);
  // A tiny negative remainder such as -0.004 would otherwise be shown as "-0.00".
  const double rounded = std::abs(balance) < 0.005 ? 0.0 : balance;
  return locale.toString(rounded, 'f', 2);
}

bool InvoiceUnpaid(const TInvoicePayment &row) {
  if (row.invoiceType.trimmed() != QLatin1String("I"))
    return false;
  const auto cents = [](const std::optional<double> &v) { return std::llround(v.value_or(0.0) * 100.0); };
  // Each side is rounded to whole cents before comparing: 100.00 plus 15.00 against 114.99 paid is
  // 11500 against 11499, so unpaid.
  return std::llround((row.amount.value_or(0.0) + row.amountGst.value_or(0.0)) * 100.0) != cents(row.amountPaid);
}

// ---- Group buttons

QList<TGroupButton> GroupButtons(const QList<TGroupCodeRow> &rows) {
  QList<TGroupButton> buttons;
  bool any = false;
  int lastGroup = 0;
  for (const TGroupCodeRow &row : rows) {
    // Only neighbouring rows are merged, so the rows must come sorted by group. `any` keeps a
    // first group numbered 0 from matching the initial lastGroup.
    if (any && row.groupId == lastGroup) {
      // A second row of the group: the button selects the whole group.
      if (!buttons.isEmpty())
        buttons.last().code = QStringLiteral("Group:%1").arg(row.groupId);
      continue;
    }
    any = true;
    lastGroup = row.groupId;
    // Tested only when a new group starts, so further rows of the ninth group still turn its
    // button into "Group:" and its number.
    if (buttons.size() == kGroupButtonCount)
      break;  // only nine buttons exist: later groups have none
    buttons.append({row.description, row.shortCode, row.picture});
  }
  return buttons;
}

// ---- Hiding the form

TContactHidePlan PlanContactHide(const TContactHideState &s) {
  const bool blank =
      QString(s.surname + s.titInit).trimmed().isEmpty() && QString(s.typeDesc + s.greeting).trimmed().isEmpty();
  // Unlike `blank`, this ignores typeDesc: a contact with groups but no surname, title or greeting
  // is neither blank nor named.
  const bool named = !QString(s.surname + s.titInit + s.greeting).trimmed().isEmpty();
  TContactHidePlan plan;
  switch (s.state) {
  case db::DatasetState::Insert:
    if (named)
      plan.step = ContactHideStep::Post;
    else if (!s.entered)
      plan.step = ContactHideStep::Cancel;
    else
      plan = {true, ContactHideStep::Post, ContactHideStep::Cancel};
    break;
  case db::DatasetState::Edit:
    if (blank)
      plan = {true, ContactHideStep::Post, ContactHideStep::CancelAndDelete};
    else
      plan.step = ContactHideStep::Post;
    break;
  default:
    // Without rows there is nothing to delete, so the plan stays at Nothing and no question is
    // asked.
    if (blank && s.hasRows)
      plan = {true, ContactHideStep::Nothing, ContactHideStep::Delete};
    break;
  }
  return plan;
}

}  // namespace kivo

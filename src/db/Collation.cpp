// The layer's text order through ICU, and its registration on SQLite connections.
#include "db/Collation.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVarLengthArray>
#include <QVariant>

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kivo::db {

namespace {

struct CollatorClose {
  void operator()(UCollator *c) const { ucol_close(c); }
};

// One collator per thread: comparing needs no lock, and PostgreSQL's "und" ICU collation is the
// same root collation with the same (default) strength.
UCollator *collator() {
  thread_local std::unique_ptr<UCollator, CollatorClose> c = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> made(ucol_open("", &status));
    if (U_FAILURE(status))
      qFatal("The ICU root collation cannot be opened: %s", u_errorName(status));
    return made;
  }();
  return c.get();
}

const UChar *uchars(QStringView s) { return reinterpret_cast<const UChar *>(s.utf16()); }

int sqliteCollate(void *, int lengthA, const void *a, int lengthB, const void *b) {
  return compareText(QStringView(static_cast<const char16_t *>(a), lengthA / 2),
                     QStringView(static_cast<const char16_t *>(b), lengthB / 2));
}

// The same order on texts as the engine stores them (UTF-8), so a comparison costs the engine no
// conversion of both sides into UTF-16 first. An index scan compares every entry with its bound
// key, and mostly they are the same text: equal bytes are equal texts, no collator asked.
int sqliteCollateUtf8(void *, int lengthA, const void *a, int lengthB, const void *b) {
  if (lengthA == lengthB && (lengthA == 0 || std::memcmp(a, b, size_t(lengthA)) == 0))
    return 0;
  const auto *pa = static_cast<const unsigned char *>(a), *pb = static_cast<const unsigned char *>(b);
  const bool ascii = std::all_of(pa, pa + lengthA, [](unsigned char c) { return c < 0x80; }) &&
                     std::all_of(pb, pb + lengthB, [](unsigned char c) { return c < 0x80; });
  if (ascii) {
    QVarLengthArray<char16_t, 128> wa(lengthA), wb(lengthB);
    std::copy(pa, pa + lengthA, wa.begin());
    std::copy(pb, pb + lengthB, wb.begin());
    return compareText(QStringView(wa.constData(), lengthA), QStringView(wb.constData(), lengthB));
  }
  return compareText(QString::fromUtf8(static_cast<const char *>(a), lengthA),
                     QString::fromUtf8(static_cast<const char *>(b), lengthB));
}

void sqliteLower(sqlite3_context *context, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
  const int bytes = sqlite3_value_bytes16(argv[0]);
  const QString lowered = lowerText(QStringView(text, bytes / 2).toString());
  sqlite3_result_text16(context, lowered.utf16(), int(lowered.size() * 2), SQLITE_TRANSIENT);
}

// lower() on UTF-8 text. Unicode lower case of text that is all ASCII folds A to Z only (the
// root locale has no special rules there), done here without a conversion; other text goes
// through lowerText.
void sqliteLowerUtf8(sqlite3_context *context, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto *text = sqlite3_value_text(argv[0]);
  const int bytes = sqlite3_value_bytes(argv[0]);
  if (!text) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (std::all_of(text, text + bytes, [](unsigned char c) { return c < 0x80; })) {
    QVarLengthArray<char, 128> lowered(bytes);
    std::transform(text, text + bytes, lowered.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    sqlite3_result_text(context, lowered.constData(), bytes, SQLITE_TRANSIENT);
    return;
  }
  const QByteArray lowered = lowerText(QString::fromUtf8(reinterpret_cast<const char *>(text), bytes)).toUtf8();
  sqlite3_result_text(context, lowered.constData(), int(lowered.size()), SQLITE_TRANSIENT);
}

// upper() likewise: ASCII text folds a to z only, other text goes through upperText.
void sqliteUpper(sqlite3_context *context, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
  const int bytes = sqlite3_value_bytes16(argv[0]);
  const QString raised = upperText(QStringView(text, bytes / 2).toString());
  sqlite3_result_text16(context, raised.utf16(), int(raised.size() * 2), SQLITE_TRANSIENT);
}

void sqliteUpperUtf8(sqlite3_context *context, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto *text = sqlite3_value_text(argv[0]);
  const int bytes = sqlite3_value_bytes(argv[0]);
  if (!text) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (std::all_of(text, text + bytes, [](unsigned char c) { return c < 0x80; })) {
    QVarLengthArray<char, 128> raised(bytes);
    std::transform(text, text + bytes, raised.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); });
    sqlite3_result_text(context, raised.constData(), bytes, SQLITE_TRANSIENT);
    return;
  }
  const QByteArray raised = upperText(QString::fromUtf8(reinterpret_cast<const char *>(text), bytes)).toUtf8();
  sqlite3_result_text(context, raised.constData(), int(raised.size()), SQLITE_TRANSIENT);
}

}  // namespace

int compareText(QStringView a, QStringView b) {
  const UCollationResult r = ucol_strcoll(collator(), uchars(a), int32_t(a.size()), uchars(b), int32_t(b.size()));
  if (r != UCOL_EQUAL)
    return r == UCOL_LESS ? -1 : 1;
  // Texts ICU calls equal but that differ: code point order, as PostgreSQL breaks such ties.
  const int32_t c = u_strCompare(uchars(a), int32_t(a.size()), uchars(b), int32_t(b.size()), true);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QByteArray textSortKey(QStringView text) {
  QByteArray key(64, Qt::Uninitialized);
  int32_t n = ucol_getSortKey(collator(), uchars(text), int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                              int32_t(key.size()));
  if (n > key.size()) {
    key.resize(n);
    n = ucol_getSortKey(collator(), uchars(text), int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()),
                        int32_t(key.size()));
  }
  key.resize(n > 0 ? n - 1 : 0);  // without the terminating zero
  return key;
}

QString lowerText(const QString &text) {
  if (text.isEmpty())
    return text;
  QString out(text.size(), Qt::Uninitialized);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), uchars(text),
                           int32_t(text.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {  // a few characters grow when lowered
    out.resize(n);
    status = U_ZERO_ERROR;
    n = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), uchars(text), int32_t(text.size()), "",
                     &status);
  }
  if (U_FAILURE(status))
    return text.toLower();
  out.resize(n);
  return out;
}

QString upperText(const QString &text) {
  if (text.isEmpty())
    return text;
  QString out(text.size(), Qt::Uninitialized);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToUpper(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), uchars(text),
                           int32_t(text.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {  // "ß" becomes "SS"
    out.resize(n);
    status = U_ZERO_ERROR;
    n = u_strToUpper(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), uchars(text), int32_t(text.size()), "",
                     &status);
  }
  if (U_FAILURE(status))
    return text.toUpper();
  out.resize(n);
  return out;
}

namespace detail {

bool installSqliteText(const QSqlDatabase &db, QString *error) {
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  sqlite3 *h = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
  if (!h) {
    if (error)
      *error = QStringLiteral("no SQLite handle");
    return false;
  }
  // Each in both encodings: the engine takes the one of the database's own encoding (UTF-8 for the
  // files the layer makes) and converts for the other.
  int rc = sqlite3_create_collation_v2(h, textCollationName, SQLITE_UTF16_ALIGNED, nullptr, sqliteCollate, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_collation_v2(h, textCollationName, SQLITE_UTF8, nullptr, sqliteCollateUtf8, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(h, "lower", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, sqliteLower, nullptr,
                                    nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(h, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqliteLowerUtf8,
                                    nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(h, "upper", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, sqliteUpper, nullptr,
                                    nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(h, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqliteUpperUtf8,
                                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && error)
    *error = QString::fromUtf8(sqlite3_errmsg(h));
  return rc == SQLITE_OK;
}

}  // namespace detail

}  // namespace kivo::db

// A compact way to write table descriptions in the words of the old layouts (text n, integer, memo n).
//
//   TableBuilder t("NOTES");
//   t.integer("Code").memo("Note", 30).key({"Code"});
//   return t.def();
//
// Only the schema files use it; everyone else reads the finished db::TableDef.
#pragma once

#include "db/Schema.h"

#include <initializer_list>

namespace kivo::schema {

class TableBuilder {
public:
  explicit TableBuilder(const char *name, const QString &alias = QStringLiteral("KIVO"))
      : m_def(QString::fromLatin1(name), alias) {}

  // Stored fields.
  TableBuilder &text(const char *name, int width) { return add(name, db::FieldType::Alpha, width); }
  TableBuilder &memo(const char *name, int inRow = 0) { return add(name, db::FieldType::Memo, inRow); }
  TableBuilder &integer(const char *name) { return add(name, db::FieldType::Long); }
  TableBuilder &smallInt(const char *name) { return add(name, db::FieldType::Short); }
  TableBuilder &number(const char *name) { return add(name, db::FieldType::Number); }
  TableBuilder &money(const char *name) { return add(name, db::FieldType::Money); }
  TableBuilder &date(const char *name) { return add(name, db::FieldType::Date); }
  TableBuilder &time(const char *name) { return add(name, db::FieldType::Time); }
  TableBuilder &dateTime(const char *name) { return add(name, db::FieldType::Timestamp); }
  TableBuilder &logical(const char *name) { return add(name, db::FieldType::Logical); }
  TableBuilder &autoInc(const char *name) { return add(name, db::FieldType::AutoInc); }

  // Several fields of one type: texts({"Ph1", "Ph2", "Ph3"}, 20).
  TableBuilder &texts(std::initializer_list<const char *> names, int width) {
    for (const char *n : names)
      text(n, width);
    return *this;
  }
  // Numbered fields "<stem><from>" to "<stem><to>" ("Other1" to "Other5"), text of a width.
  TableBuilder &numberedTexts(const char *stem, int from, int to, int width, const char *suffix = "") {
    for (int i = from; i <= to; ++i)
      m_def.field(numbered(stem, i, suffix), db::FieldType::Alpha, width);
    return *this;
  }
  TableBuilder &numbered(const char *stem, int from, int to, db::FieldType type, const char *suffix = "") {
    for (int i = from; i <= to; ++i)
      m_def.field(numbered(stem, i, suffix), type);
    return *this;
  }

  // Calculated fields: declared for the datasets that fill them, never columns.
  // A calculated field holding a whole picture path: the old widths (60 to 100) were sized for
  // short paths like "c:\kivo\pics\..."; a path under a desktop's data root is longer, and a
  // path cut to a width names no file. Never stored, so the width changes no layout.
  static constexpr int kPicturePathWidth = 1024;
  TableBuilder &calcText(const char *name, int width) {
    m_def.calculated(QString::fromLatin1(name), db::FieldType::Alpha, width);
    return *this;
  }
  TableBuilder &calcTexts(std::initializer_list<const char *> names, int width) {
    for (const char *n : names)
      calcText(n, width);
    return *this;
  }
  TableBuilder &calcNumberedTexts(const char *stem, int from, int to, int width, const char *suffix = "") {
    for (int i = from; i <= to; ++i)
      m_def.calculated(numbered(stem, i, suffix), db::FieldType::Alpha, width);
    return *this;
  }
  TableBuilder &calc(const char *name, db::FieldType type) {
    m_def.calculated(QString::fromLatin1(name), type);
    return *this;
  }

  TableBuilder &key(std::initializer_list<const char *> fields) {
    m_def.primaryKey(list(fields));
    return *this;
  }
  TableBuilder &index(const char *name, std::initializer_list<const char *> fields, bool caseInsensitive = false) {
    m_def.index(QString::fromLatin1(name), list(fields), false, false, caseInsensitive);
    return *this;
  }

  // Text fields keyed as `coalesce(lower(field), '')` (db::lowerOrEmpty): the order of a list that
  // reads a blank as the empty text, without regard to case.
  TableBuilder &lowerOrEmptyIndex(const char *name, std::initializer_list<const char *> fields) {
    m_def.index(QString::fromLatin1(name), list(fields), false, false, true, true);
    return *this;
  }

  // Every field in descending order (a history read newest first).
  TableBuilder &descendingIndex(const char *name, std::initializer_list<const char *> fields) {
    m_def.index(QString::fromLatin1(name), list(fields), false, true, false);
    return *this;
  }

  const db::TableDef &def() const { return m_def; }

private:
  TableBuilder &add(const char *name, db::FieldType type, int size = 0) {
    m_def.field(QString::fromLatin1(name), type, size);
    return *this;
  }
  static QString numbered(const char *stem, int i, const char *suffix) {
    return QString::fromLatin1(stem) + QString::number(i) + QString::fromLatin1(suffix);
  }
  static QStringList list(std::initializer_list<const char *> names) {
    QStringList out;
    for (const char *n : names)
      out << QString::fromLatin1(n);
    return out;
  }

  db::TableDef m_def;
};

}  // namespace kivo::schema

// The Windows-semantics INI file: parsing, lookups, write-through with atomic replace.
#include "common/IniFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace kivo {

namespace {

enum class LineKind { Other, Section, Key };

struct Line {
  LineKind kind = LineKind::Other;
  QString raw;       // the line's text, decoded
  QByteArray bytes;  // the line as it stands in the file, without its end; written back unchanged
  QByteArray end;    // "\n", "\r\n", or empty for a last line without one
  QString name;      // section or key name, trimmed
  QString value;     // key value, trimmed and unquoted
};

struct Model {
  std::vector<Line> lines;
  QByteArray eol = "\n";  // for lines this class adds: the end of the file's first line
  bool bom = false;
  bool legacy = false;  // the file is not UTF-8 as a whole: new text goes in the code page where it can
};

enum OpKind { OpWrite, OpDeleteKey, OpEraseSection };

struct Op {
  int kind;
  QString section, key, value;
};

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString unquote(const QString &v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.mid(1, v.size() - 2);
  return v;
}

// The stored form of a value: read back through trim and unquote it gives `value` again.
QString quoteForFile(QString value) {
  value.replace(QLatin1String("\r\n"), QLatin1String(" "));
  value.replace(u'\r', u' ');
  value.replace(u'\n', u' ');
  if (value.isEmpty())
    return value;
  const bool padded = value.front().isSpace() || value.back().isSpace();
  if (padded || unquote(value) != value)
    return u'"' + value + u'"';
  return value;
}

Line parseLine(const QString &raw) {
  Line l;
  l.raw = raw;
  const QString t = raw.trimmed();
  if (t.startsWith(u'[')) {
    const qsizetype close = t.indexOf(u']');
    l.kind = LineKind::Section;
    l.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return l;
  }
  if (t.startsWith(u';'))
    return l;
  const qsizetype eq = t.indexOf(u'=');
  if (eq <= 0)
    return l;
  l.kind = LineKind::Key;
  l.name = t.left(eq).trimmed();
  l.value = unquote(t.mid(eq + 1).trimmed());
  if (l.name.isEmpty())
    l.kind = LineKind::Other;
  return l;
}

// Each line is decoded on its own (UTF-8 when its bytes are, else Windows-1252), so a line this
// class added to a legacy file in UTF-8 reads back as written, and the bytes of every line are kept
// to be written back as they came.
Model parse(const QByteArray &bytes) {
  Model m;
  m.bom = bytes.startsWith("\xEF\xBB\xBF");
  const QByteArray body = m.bom ? bytes.mid(3) : bytes;
  m.legacy = !isValidUtf8(body);
  const qsizetype firstLf = body.indexOf('\n');
  if (firstLf > 0 && body.at(firstLf - 1) == '\r')
    m.eol = "\r\n";
  qsizetype start = 0;
  while (start < body.size()) {
    qsizetype end = body.indexOf('\n', start);
    qsizetype next = end + 1;
    if (end < 0)
      end = next = body.size();
    qsizetype stop = end;
    if (stop > start && body.at(stop - 1) == '\r' && end < body.size())
      --stop;
    const QByteArray lineBytes = body.mid(start, stop - start);
    Line l = parseLine(decode8BitText(lineBytes));
    l.bytes = lineBytes;
    l.end = body.mid(stop, next - stop);
    m.lines.push_back(std::move(l));
    start = next;
  }
  return m;
}

QByteArray serialise(const Model &m) {
  QByteArray out;
  if (m.bom)
    out += "\xEF\xBB\xBF";
  for (size_t i = 0; i < m.lines.size(); ++i) {
    const Line &l = m.lines[i];
    out += l.bytes;
    // A last line without an end gets one when lines follow it now.
    out += l.end.isEmpty() && i + 1 < m.lines.size() ? m.eol : l.end;
  }
  return out;
}

// A line this class writes: UTF-8 in a UTF-8 (or new) file; in a legacy file the code page where
// it holds the text, so the file stays readable to the programs that wrote it (see encode8BitText;
// decoding the line on its own gives the text back either way).
void setLineText(Line &l, const Model &m, const QString &text) {
  l.raw = text;
  l.bytes = m.legacy ? encode8BitText(text) : text.toUtf8();
  if (l.end.isEmpty())
    l.end = m.eol;
}

// Index ranges [header, end) of every section named `section`, in file order.
std::vector<std::pair<size_t, size_t>> sectionRanges(const Model &m, const QString &section) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < m.lines.size(); ++i) {
    if (m.lines[i].kind != LineKind::Section || !same(m.lines[i].name, section))
      continue;
    size_t end = i + 1;
    while (end < m.lines.size() && m.lines[end].kind != LineKind::Section)
      ++end;
    out.emplace_back(i, end);
    i = end - 1;
  }
  return out;
}

const Line *findKey(const Model &m, const QString &section, const QString &key) {
  for (auto [b, e] : sectionRanges(m, section))
    for (size_t i = b + 1; i < e; ++i)
      if (m.lines[i].kind == LineKind::Key && same(m.lines[i].name, key))
        return &m.lines[i];
  return nullptr;
}

void apply(Model &m, const Op &op) {
  if (op.kind == OpEraseSection) {
    auto ranges = sectionRanges(m, op.section);
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
      m.lines.erase(m.lines.begin() + it->first, m.lines.begin() + it->second);
    return;
  }
  if (op.kind == OpDeleteKey) {
    auto ranges = sectionRanges(m, op.section);
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
      for (size_t i = it->second; i-- > it->first + 1;)
        if (m.lines[i].kind == LineKind::Key && same(m.lines[i].name, op.key))
          m.lines.erase(m.lines.begin() + i);
    return;
  }
  auto ranges = sectionRanges(m, op.section);
  for (auto [b, e] : ranges) {
    for (size_t i = b + 1; i < e; ++i) {
      Line &l = m.lines[i];
      if (l.kind == LineKind::Key && same(l.name, op.key)) {
        l.value = op.value;
        setLineText(l, m, l.name + u'=' + quoteForFile(op.value));
        return;
      }
    }
  }
  Line nl;
  nl.kind = LineKind::Key;
  nl.name = op.key;
  nl.value = op.value;
  setLineText(nl, m, op.key + u'=' + quoteForFile(op.value));
  if (!ranges.empty()) {
    // After the section's last non-blank line, so a blank separator before the next one stays.
    auto [b, e] = ranges.front();
    size_t at = e;
    while (at > b + 1 && m.lines[at - 1].raw.trimmed().isEmpty())
      --at;
    m.lines.insert(m.lines.begin() + at, nl);
    return;
  }
  if (!m.lines.empty() && !m.lines.back().raw.trimmed().isEmpty()) {
    Line blank;
    setLineText(blank, m, QString());
    m.lines.push_back(blank);
  }
  Line header;
  header.kind = LineKind::Section;
  header.name = op.section;
  setLineText(header, m, u'[' + op.section + u']');
  m.lines.push_back(header);
  m.lines.push_back(nl);
}

// What identifies one version of the file on disk. Every write replaces the file by rename, so
// the inode changes too; sizes and nanosecond times catch in-place editors.
struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamp stampOf(const QString &fileName) {
  Stamp s;
  struct stat st {};
  if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
    return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

// A settings file is a few kilobytes; anything past this is not one and is not loaded.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

}  // namespace

QString SettingsTextProblem(const QByteArray &bytes) {
  if (bytes.size() > kMaxFileSize)
    return QStringLiteral("it is too large to be a settings file");
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0)
      return QStringLiteral("it holds binary data (NUL bytes)");
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A)
      return QStringLiteral("it holds binary data (control characters)");
  }
  bool text = false;
  for (const Line &l : parse(bytes).lines) {
    if (l.kind == LineKind::Section)
      return QString();
    const QString t = l.raw.trimmed();
    if (!t.isEmpty() && !t.startsWith(u';') && t != QLatin1String("\x1A"))
      text = true;
  }
  return text ? QStringLiteral("it has no [section] of settings") : QString();
}

struct IniFile::Impl {
  QString fileName;
  bool autoFlush = true;
  bool ownerOnly = false;
  QString lastError;
  std::optional<Stamp> stamp;  // of the parsed disk version; empty before the first parse
  Model disk;
  bool unreadable = false;
  std::vector<Op> pending;
  Model view;  // disk with the pending changes applied

  void refresh() {
    const Stamp now = stampOf(fileName);
    if (stamp && *stamp == now)
      return;
    stamp = now;
    disk = Model{};
    unreadable = false;
    if (now.exists) {
      QFile f(fileName);
      if (now.size > kMaxFileSize || !f.open(QIODevice::ReadOnly)) {
        unreadable = true;
        qWarning().noquote() << "Settings file cannot be read, defaults used:" << fileName;
      } else {
        // readAll, not read(kMaxFileSize + 1): that would reserve the whole limit on every read,
        // and settings are read often (the pictures folder for each printed row).
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
          unreadable = true;
          qWarning().noquote() << "Settings file cannot be read, defaults used:" << fileName;
        } else {
          disk = parse(bytes);
        }
      }
    }
    rebuildView();
  }

  void rebuildView() {
    if (pending.empty())
      return;
    view = disk;
    for (const Op &op : pending)
      apply(view, op);
  }

  const Model &current() {
    refresh();
    return pending.empty() ? disk : view;
  }
};

IniFile::IniFile(const QString &fileName) : d(std::make_unique<Impl>()) { d->fileName = fileName; }

IniFile::~IniFile() {
  if (!d->pending.empty() && !updateFile())
    qWarning().noquote() << "Settings not saved:" << d->fileName << d->lastError;
}

QString IniFile::fileName() const { return d->fileName; }

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const {
  const Line *l = findKey(d->current(), section, key);
  return l ? l->value : def;
}

namespace {

std::optional<qlonglong> toInteger(const QString &text) {
  const QString t = text.trimmed();
  bool ok = false;
  qlonglong v = 0;
  if (t.startsWith(u'$'))
    v = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = t.mid(2).toLongLong(&ok, 16);
  else
    v = t.toLongLong(&ok, 10);
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return std::nullopt;
  return v;
}

}  // namespace

int IniFile::readInteger(const QString &section, const QString &key, int def) const {
  const auto v = toInteger(readString(section, key));
  return v ? static_cast<int>(*v) : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const {
  bool ok = false;
  const double v = readString(section, key).trimmed().toDouble(&ok);
  return ok ? v : def;
}

QDate IniFile::readDate(const QString &section, const QString &key, const QDate &def) const {
  const QString t = readString(section, key).trimmed();
  QDate date = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!date.isValid())
    date = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
  return date.isValid() ? date : def;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value) {
  return change(OpWrite, section, key, value);
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value) {
  return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value) {
  return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString &section, const QString &key, double value) {
  return writeString(section, key, QString::number(value, 'g', 15));
}

bool IniFile::writeDate(const QString &section, const QString &key, const QDate &value) {
  return writeString(section, key, value.toString(QStringLiteral("dd/MM/yyyy")));
}

bool IniFile::sectionExists(const QString &section) const { return !sectionRanges(d->current(), section).empty(); }

bool IniFile::valueExists(const QString &section, const QString &key) const {
  return findKey(d->current(), section, key) != nullptr;
}

QStringList IniFile::readSection(const QString &section) const {
  const Model &m = d->current();
  QStringList keys;
  for (auto [b, e] : sectionRanges(m, section))
    for (size_t i = b + 1; i < e; ++i)
      if (m.lines[i].kind == LineKind::Key)
        keys << m.lines[i].name;
  return keys;
}

QStringList IniFile::readSections() const {
  QStringList names;
  for (const Line &l : d->current().lines)
    if (l.kind == LineKind::Section && !names.contains(l.name, Qt::CaseInsensitive))
      names << l.name;
  return names;
}

QStringList IniFile::readSectionValues(const QString &section) const {
  const Model &m = d->current();
  QStringList out;
  for (auto [b, e] : sectionRanges(m, section))
    for (size_t i = b + 1; i < e; ++i)
      if (m.lines[i].kind == LineKind::Key)
        out << m.lines[i].name + u'=' + m.lines[i].value;
  return out;
}

bool IniFile::eraseSection(const QString &section) { return change(OpEraseSection, section, {}, {}); }

bool IniFile::deleteKey(const QString &section, const QString &key) { return change(OpDeleteKey, section, key, {}); }

void IniFile::setAutoFlush(bool on) {
  d->autoFlush = on;
  if (on)
    updateFile();
}

bool IniFile::autoFlush() const { return d->autoFlush; }

void IniFile::setOwnerOnly(bool on) { d->ownerOnly = on; }

QString IniFile::lastError() const { return d->lastError; }

bool IniFile::writeContent(QIODevice &out, const QByteArray &content) { return out.write(content) == content.size(); }

bool IniFile::change(int kind, const QString &section, const QString &key, const QString &value) {
  // Names that the file format cannot hold would come back as other lines or other keys.
  const QString s = section.trimmed();
  const QString k = key.trimmed();
  const auto hasBreak = [](const QString &t) { return t.contains(u'\n') || t.contains(u'\r'); };
  if (s.isEmpty() || s.contains(u']') || hasBreak(s)) {
    d->lastError = QStringLiteral("Invalid section name \"%1\"").arg(section);
    return false;
  }
  if (kind != OpEraseSection &&
      (k.isEmpty() || k.contains(u'=') || k.startsWith(u'[') || k.startsWith(u';') || hasBreak(k))) {
    d->lastError = QStringLiteral("Invalid key name \"%1\"").arg(key);
    return false;
  }
  d->refresh();
  // A value the file already holds is not written again: the file would be rewritten and synced
  // to disk for nothing (the main menu records its data folders at every start).
  if (kind == OpWrite)
    if (const Line *l = findKey(d->current(), s, k); l && l->value == value)
      return true;
  d->pending.push_back(Op{kind, s, k, value});
  d->rebuildView();
  return d->autoFlush ? updateFile() : true;
}

bool IniFile::updateFile() {
  if (d->pending.empty())
    return true;
  const auto fail = [this](const QString &why) {
    d->lastError = why;
    d->pending.clear();
    qWarning().noquote() << "Settings not saved:" << d->fileName << why;
    return false;
  };
  const QFileInfo info(d->fileName);
  if (!QDir().mkpath(info.absolutePath()))
    return fail(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
  QLockFile lock(d->fileName + QStringLiteral(".lock"));
  if (!lock.tryLock(5000))
    return fail(QStringLiteral("The settings file is locked by another program"));
  d->stamp.reset();  // another program may have written since the last read
  d->refresh();
  if (d->unreadable)
    return fail(QStringLiteral("The existing settings file cannot be read, so it is not overwritten"));
  Model next = d->disk;
  for (const Op &op : d->pending)
    apply(next, op);
  // QSaveFile gives the temporary file the mode of the file it replaces before anything is written;
  // a private file narrows that to its owner before the first byte, whatever the old file allowed.
  QSaveFile out(d->fileName);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly))
    return fail(out.errorString());
  const auto abandon = [&out] {
    out.cancelWriting();
    out.commit();
  };
  if (d->ownerOnly && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    abandon();
    return fail(QStringLiteral("Cannot make the new settings file private: %1").arg(out.errorString()));
  }
  if (!writeContent(out, serialise(next))) {
    abandon();
    return fail(QStringLiteral("Writing the settings file failed"));
  }
  if (!out.commit())
    return fail(out.errorString());
  d->disk = std::move(next);
  d->pending.clear();
  d->stamp = stampOf(d->fileName);
  d->lastError.clear();
  return true;
}

}  // namespace kivo

// A small RTF reader that keeps the body text of a document and drops its formatting.
#include "richtext/RichText2PlainText.h"

#include "richtext/RtfCodePages.h"

#include "common/Windows1252.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <utility>

namespace kivo {

namespace richtext2plaintext {

using namespace rtfcodepages;

// Destinations whose group holds no body text: tables, document information, pictures, headers
// and footers, footnotes, index and table-of-contents entries, an embedded object's own data (its
// \result shows). Any "{\*\..." group is skipped as well.
bool isSkippedDestination(QStringView word) {
  static const char *const kWords[] = {
      "colortbl",     "stylesheet",   "info",      "pict",     "header",     "headerl",    "headerr",
      "headerf",      "footer",       "footerl",   "footerr",  "footerf",    "listtable",  "listoverridetable",
      "revtbl",       "rsidtbl",      "generator", "xmlnstbl", "filetbl",    "themedata",  "colorschememapping",
      "datastore",    "latentstyles", "fldinst",   "footnote", "annotation", "atnid",      "atnauthor",
      "private",      "objdata",      "objclass",  "objname",  "objalias",   "objsect",    "objitem",
      "objtopic",     "objtime",      "bkmkstart", "bkmkend",  "template",   "nonshppict", "shppict",
      "nonesttables",  // a plain copy of a nested table for old readers
      "xe",           "tc",           "tcn",       "pn"};
  for (const char *w : kWords)
    if (word == QLatin1StringView(w))
      return true;
  return false;
}

// A character for a simple control word, or a null QChar when the word writes nothing.
QChar characterWord(QStringView word) {
  static const struct {
    const char *word;
    char16_t character;
  } kCharacters[] = {{"par", u'\n'},       {"line", u'\n'},    {"sect", u'\n'},    {"page", u'\n'},
                     {"column", u'\n'},    {"tab", u'\t'},     {"emdash", 0x2014}, {"endash", 0x2013},
                     {"bullet", 0x2022},   {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C},
                     {"rdblquote", 0x201D}};
  for (const auto &c : kCharacters)
    if (word == QLatin1StringView(c.word))
      return QChar(c.character);
  return QChar();
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9')
    return u - '0';
  if (u >= 'a' && u <= 'f')
    return u - 'a' + 10;
  if (u >= 'A' && u <= 'F')
    return u - 'A' + 10;
  return -1;
}

bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A font of the document's font table, as far as decoding its text needs.
struct Font {
  qint64 charset = -1;
  int codePage = 0;  // \cpgN, which wins over the character set
  QString name;
  bool nameDone = false;  // the name's ";" has been read
  bool symbol = false;    // the Symbol font, which has its own encoding
};

constexpr int kMaxFonts = 1024;  // a bound for hostile font tables
constexpr int kMaxFontName = 64;

// Reads one document. Every step moves forward by at least one character, so any input ends;
// braces that do not balance only end groups early or are ignored.
class RtfReader {
public:
  explicit RtfReader(const QString &text) : m_text(text) {}

  QString read() {
    const qsizetype n = m_text.size();
    while (m_pos < n) {
      const QChar c = m_text.at(m_pos);
      if (c == QLatin1Char('{')) {
        ++m_pos;
        flushBytes();
        m_fallback = 0;
        m_groups.append(m_state);
      } else if (c == QLatin1Char('}')) {
        ++m_pos;
        flushBytes();
        m_fallback = 0;
        if (m_groups.isEmpty())
          break;  // a stray closing brace: the document has ended
        m_state = m_groups.takeLast();
        if (m_groups.isEmpty())
          break;  // the document's own group is closed; what follows is not part of it
      } else if (c == QLatin1Char('\\')) {
        ++m_pos;
        readControl();
      } else {
        ++m_pos;
        // Line ends in the source are only layout of the file, never text.
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
          putText(c);
      }
    }
    flushBytes();
    if (m_out.endsWith(QLatin1Char('\n')))
      m_out.chop(1);  // the last paragraph mark shows no empty line after it
    return m_out;
  }

private:
  enum class Destination : quint8 { Body, FontTable };

  struct State {
    bool skip = false;
    bool hidden = false;  // \v
    Destination destination = Destination::Body;
    int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
    qint64 font = -1;     // \fN; -1: the document's default font
  };

  bool shows() const { return !m_state.skip && !m_state.hidden && m_state.destination == Destination::Body; }

  // Consumes one stand-in character of the last \uN; true when this one was such a character.
  bool takeFallback() {
    if (m_fallback <= 0)
      return false;
    --m_fallback;
    return true;
  }

  // A character of the source text (or an escaped "\", "{" or "}").
  void putText(QChar c) {
    if (takeFallback())
      return;
    if (m_state.skip)
      return;
    if (m_state.destination == Destination::FontTable) {
      addToFontName(c);
      return;
    }
    if (m_state.hidden)
      return;
    const int codePage = currentCodePage();
    if (!m_bytes.isEmpty() && c.unicode() < 0x80 && awaitsTrailByte()) {
      // Double-byte code pages may write a character's second byte as a plain ASCII one.
      m_bytes.append(char(c.unicode()));
      return;
    }
    if (codePage == kSymbolCodePage || (codePage != 1252 && c.unicode() >= 0x80)) {
      // A raw 8-bit character: the text was read as Windows-1252, so it stands for that byte of
      // the font's code page. A character that page cannot hold was never a byte; it stays.
      bool ok = false;
      const QByteArray b = encodeWindows1252(QString(c), &ok);
      if (ok && b.size() == 1) {
        addByte(static_cast<unsigned char>(b.at(0)), codePage);
        return;
      }
    }
    write(c);
  }

  // A byte written as \'hh.
  void putByte(unsigned char b) {
    if (takeFallback())
      return;
    if (m_state.skip)
      return;
    if (m_state.destination == Destination::FontTable) {
      addToFontName(decodeWindows1252(QByteArray(1, char(b))).at(0));
      return;
    }
    if (m_state.hidden)
      return;
    addByte(b, currentCodePage());
  }

  // A character a control word writes (paragraph marks, tabs, typographic characters).
  void putWord(QChar c) {
    flushBytes();
    if (takeFallback())
      return;
    if (shows())
      write(c);
  }

  void write(QChar c) {
    flushBytes();
    if (m_cellEnded) {
      m_out.append(QLatin1Char('\t'));
      m_cellEnded = false;
    }
    m_out.append(c);
  }

  void addByte(unsigned char b, int codePage) {
    if (codePage == kSymbolCodePage) {
      flushBytes();
      if (const char16_t u = symbolCharacter(b))
        write(QChar(u));
      return;
    }
    if (!m_bytes.isEmpty() && codePage != m_bytesCodePage)
      flushBytes();
    m_bytesCodePage = codePage;
    m_bytes.append(char(b));
  }

  // Whether the bytes held end in the first byte of a double-byte character.
  bool awaitsTrailByte() const {
    qsizetype i = 0;
    while (i < m_bytes.size())
      i += isLeadByte(m_bytesCodePage, static_cast<unsigned char>(m_bytes.at(i))) ? 2 : 1;
    return i > m_bytes.size();
  }

  // Decodes the bytes held together, so that a double-byte character's two escapes make one.
  void flushBytes() {
    if (m_bytes.isEmpty())
      return;
    const QByteArray bytes = std::exchange(m_bytes, QByteArray());
    const QString text = decode(m_bytesCodePage, bytes);
    for (const QChar c : text)
      write(c);
  }

  QString decode(int codePage, const QByteArray &bytes) { return m_decoder.decode(codePage, bytes); }

  int currentCodePage() const {
    const qint64 id = m_state.font >= 0 ? m_state.font : m_defaultFont;
    const auto it = m_fonts.constFind(id);
    if (it == m_fonts.cend())
      return m_documentCodePage;
    if (it->symbol)
      return kSymbolCodePage;
    if (it->codePage > 0)
      return it->codePage;
    if (const int fromCharset = codePageOfCharset(it->charset))
      return fromCharset;
    return m_documentCodePage;
  }

  void addToFontName(QChar c) {
    Font *font = fontInTable();
    if (!font || font->nameDone)
      return;
    if (c == QLatin1Char(';')) {
      font->nameDone = true;
    } else if (font->name.size() < kMaxFontName) {
      font->name.append(c);
      font->symbol = font->name.trimmed().compare(QLatin1StringView("Symbol"), Qt::CaseInsensitive) == 0;
    }
  }

  Font *fontInTable() {
    if (!m_fonts.contains(m_fontInTable))
      return nullptr;
    return &m_fonts[m_fontInTable];
  }

  void readControl() {
    const qsizetype n = m_text.size();
    if (m_pos >= n)
      return;
    const QChar c = m_text.at(m_pos);
    if (isAsciiLetter(c)) {
      flushBytes();
      readWord();
      return;
    }
    ++m_pos;
    switch (c.unicode()) {
    case '\\':
    case '{':
    case '}': putText(c); break;
    case '~': putWord(QChar(0x00A0)); break;
    case '_': putWord(QLatin1Char('-')); break;
    case '-':  // optional hyphen: shown only where a line breaks
      break;
    case '*': m_state.skip = true; break;
    case '\'': {
      const int hi = m_pos < n ? hexValue(m_text.at(m_pos)) : -1;
      const int lo = m_pos + 1 < n ? hexValue(m_text.at(m_pos + 1)) : -1;
      if (hi < 0 || lo < 0) {
        // A truncated escape: skip what hex digits there are, write nothing.
        if (hi >= 0)
          ++m_pos;
        break;
      }
      m_pos += 2;
      putByte(static_cast<unsigned char>(hi * 16 + lo));
      break;
    }
    case '\r':
    case '\n':
      putWord(QLatin1Char('\n'));  // a backslash before a line end is a paragraph mark
      break;
    default: break;
    }
  }

  void readWord() {
    const qsizetype n = m_text.size();
    const qsizetype start = m_pos;
    while (m_pos < n && isAsciiLetter(m_text.at(m_pos)) && m_pos - start < 32)
      ++m_pos;
    const QStringView word = QStringView(m_text).mid(start, m_pos - start);
    bool hasParam = false;
    bool negative = false;
    qint64 param = 0;
    if (m_pos < n && m_text.at(m_pos) == QLatin1Char('-') && m_pos + 1 < n && isAsciiDigit(m_text.at(m_pos + 1))) {
      negative = true;
      ++m_pos;
    }
    for (int digits = 0; m_pos < n && isAsciiDigit(m_text.at(m_pos)); ++m_pos, ++digits) {
      hasParam = true;
      if (digits < 10)
        param = param * 10 + (m_text.at(m_pos).unicode() - '0');
    }
    if (negative)
      param = -param;
    if (m_pos < n && m_text.at(m_pos) == QLatin1Char(' '))
      ++m_pos;  // the delimiting blank belongs to the control word

    if (word == u"bin") {
      // Raw data of the given length follows; it may hold braces and backslashes.
      m_pos += qMin<qint64>(qMax<qint64>(param, 0), n - m_pos);
      return;
    }
    if (word == u"u") {
      if (!hasParam)
        return;
      qint64 code = param;
      if (code < 0)
        code += 65536;  // a signed 16-bit value
      if (code < 0 || code > 0xFFFF)
        return;
      putUnicode(char16_t(code));
      return;
    }
    if (word == u"uc") {
      m_state.unicodeSkip = int(qBound(qint64(0), param, qint64(16)));
      return;
    }
    if (readFontWord(word, hasParam, param))
      return;
    if (word == u"v") {
      m_state.hidden = !hasParam || param != 0;
      return;
    }
    if (word == u"plain") {
      // Back to the default character formatting: the default font, nothing hidden.
      m_state.hidden = false;
      m_state.font = -1;
      return;
    }
    if (word == u"cell" || word == u"nestcell") {
      // A tab goes between two cells; the row's end writes a line break instead.
      if (takeFallback() || !shows())
        return;
      flushBytes();
      if (m_cellEnded)
        m_out.append(QLatin1Char('\t'));  // the cell before was empty
      m_cellEnded = true;
      return;
    }
    if (word == u"row" || word == u"nestrow") {
      if (takeFallback() || !shows())
        return;
      m_cellEnded = false;
      write(QLatin1Char('\n'));
      return;
    }
    if (word == u"nesttableprops") {
      // Marked "ignorable" for old readers, but it holds the end of each nested row.
      m_state.skip = m_groups.isEmpty() ? false : m_groups.constLast().skip;
      return;
    }
    if (word == u"chftn") {
      // A footnote's automatic mark: its number in the body; nothing in the note itself, whose
      // group is not text here.
      if (takeFallback() || !shows())
        return;
      const QString number = QString::number(m_footnoteNumber++);
      for (const QChar d : number)
        write(d);
      return;
    }
    if (word == u"ftnstart") {
      m_footnoteNumber = qBound(qint64(0), param, qint64(1000000));
      return;
    }
    if (isSkippedDestination(word)) {
      m_state.skip = true;
      return;
    }
    if (const QChar ch = characterWord(word); !ch.isNull())
      putWord(ch);
  }

  // The font table and the words that choose code pages. True when the word was one of them.
  bool readFontWord(QStringView word, bool hasParam, qint64 param) {
    if (word == u"fonttbl") {
      m_state.destination = Destination::FontTable;
      return true;
    }
    if (word == u"f") {
      if (m_state.destination == Destination::FontTable) {
        m_fontInTable = param;
        if (!m_fonts.contains(param) && m_fonts.size() < kMaxFonts)
          m_fonts.insert(param, Font());
        else if (Font *font = fontInTable())
          *font = Font();  // a font defined twice: the later definition holds
      } else if (hasParam) {
        m_state.font = param;
      }
      return true;
    }
    if (word == u"fcharset") {
      if (Font *font = m_state.destination == Destination::FontTable ? fontInTable() : nullptr)
        font->charset = param;
      return true;
    }
    if (word == u"cpg") {
      if (Font *font = m_state.destination == Destination::FontTable ? fontInTable() : nullptr)
        font->codePage = int(qBound(qint64(0), param, qint64(65535)));
      return true;
    }
    if (word == u"deff") {
      m_defaultFont = param;
      return true;
    }
    if (word == u"ansicpg") {
      if (param > 0 && param <= 65535)
        m_documentCodePage = int(param);
      return true;
    }
    if (word == u"mac" || word == u"pc" || word == u"pca") {
      m_documentCodePage = word == u"mac" ? 10000 : word == u"pc" ? 437 : 850;
      return true;
    }
    return false;
  }

  void putUnicode(char16_t code) {
    flushBytes();
    m_fallback = 0;
    if (!m_state.skip && m_state.destination == Destination::FontTable) {
      addToFontName(QChar(code));
    } else if (shows()) {
      // The Symbol font's own characters are also written as private-use characters F020 to F0FF.
      if (code >= 0xF020 && code <= 0xF0FF && currentCodePage() == kSymbolCodePage) {
        if (const char16_t u = symbolCharacter(code - 0xF000))
          write(QChar(u));
      } else {
        write(QChar(code));
      }
    }
    m_fallback = m_state.unicodeSkip;
  }

  const QString &m_text;
  qsizetype m_pos = 0;
  QString m_out;
  State m_state;
  QList<State> m_groups;
  int m_fallback = 0;  // fallback characters of the last \uN still to skip

  int m_documentCodePage = 1252;
  qint64 m_defaultFont = 0;
  QHash<qint64, Font> m_fonts;
  qint64 m_fontInTable = -1;
  QByteArray m_bytes;  // bytes of \'hh escapes and raw 8-bit characters not yet decoded
  int m_bytesCodePage = 1252;
  CodePageDecoder m_decoder;

  bool m_cellEnded = false;  // a \cell was read; its tab is written when the row goes on
  qint64 m_footnoteNumber = 1;
};

}  // namespace richtext2plaintext

QString RichTextToPlainText(const QString &richText) {
  if (!richText.startsWith(QLatin1StringView("{\\rtf")))
    return richText;
  return richtext2plaintext::RtfReader(richText).read();
}

}  // namespace kivo

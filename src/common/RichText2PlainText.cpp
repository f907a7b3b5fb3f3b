// A small RTF reader that keeps the body text of a document and drops its formatting.
#include "common/RichText2PlainText.h"

#include "common/IniFile.h"

#include <QByteArray>
#include <QList>

namespace kivo {

namespace {

// Destinations whose group holds no body text: tables, document information, pictures,
// embedded objects, headers and footers. Any "{\*\..." group is skipped as well.
bool isSkippedDestination(QStringView word) {
  static const char *const kWords[] = {"fonttbl",
                                       "colortbl",
                                       "stylesheet",
                                       "info",
                                       "pict",
                                       "object",
                                       "header",
                                       "headerl",
                                       "headerr",
                                       "headerf",
                                       "footer",
                                       "footerl",
                                       "footerr",
                                       "footerf",
                                       "listtable",
                                       "listoverridetable",
                                       "revtbl",
                                       "rsidtbl",
                                       "generator",
                                       "xmlnstbl",
                                       "filetbl",
                                       "themedata",
                                       "colorschememapping",
                                       "datastore",
                                       "latentstyles",
                                       "fldinst",
                                       "footnote",
                                       "annotation",
                                       "atnid",
                                       "atnauthor",
                                       "private",
                                       "objdata",
                                       "bkmkstart",
                                       "bkmkend",
                                       "template",
                                       "nonshppict",
                                       "shppict",
                                       "pn",
                                       "pntext"};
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
  } kCharacters[] = {{"par", u'\n'},     {"line", u'\n'},    {"sect", u'\n'},       {"page", u'\n'},
                     {"tab", u'\t'},     {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},
                     {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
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
        m_fallback = 0;
        m_groups.append(m_state);
      } else if (c == QLatin1Char('}')) {
        ++m_pos;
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
          put(c);
      }
    }
    if (m_out.endsWith(QLatin1Char('\n')))
      m_out.chop(1);  // the last paragraph mark shows no empty line after it
    return m_out;
  }

private:
  struct State {
    bool skip = false;
    int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
  };

  void put(QChar c) {
    if (m_fallback > 0) {
      --m_fallback;
      return;
    }
    if (!m_state.skip)
      m_out.append(c);
  }

  void readControl() {
    const qsizetype n = m_text.size();
    if (m_pos >= n)
      return;
    const QChar c = m_text.at(m_pos);
    if (isAsciiLetter(c)) {
      readWord();
      return;
    }
    ++m_pos;
    switch (c.unicode()) {
    case '\\':
    case '{':
    case '}': put(c); break;
    case '~': put(QChar(0x00A0)); break;
    case '_': put(QLatin1Char('-')); break;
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
      put(decodeWindows1252(QByteArray(1, char(hi * 16 + lo))).at(0));
      break;
    }
    case '\r':
    case '\n':
      put(QLatin1Char('\n'));  // a backslash before a line end is a paragraph mark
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
      putUnicode(QChar(char16_t(code)));
      return;
    }
    if (word == u"uc") {
      m_state.unicodeSkip = int(qBound(qint64(0), param, qint64(16)));
      return;
    }
    if (isSkippedDestination(word)) {
      m_state.skip = true;
      return;
    }
    if (const QChar ch = characterWord(word); !ch.isNull())
      put(ch);
  }

  void putUnicode(QChar c) {
    m_fallback = 0;
    put(c);
    m_fallback = m_state.unicodeSkip;
  }

  const QString &m_text;
  qsizetype m_pos = 0;
  QString m_out;
  State m_state;
  QList<State> m_groups;
  int m_fallback = 0;  // fallback characters of the last \uN still to skip
};

}  // namespace

QString RichTextToPlainText(const QString &richText) {
  if (!richText.startsWith(QLatin1StringView("{\\rtf")))
    return richText;
  return RtfReader(richText).read();
}

}  // namespace kivo

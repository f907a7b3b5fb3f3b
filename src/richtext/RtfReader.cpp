// The RTF reader: one pass over the bytes with a stack of group states, paragraphs gathered and
// put into the Qt text documents as they end, tables gathered row by row and laid out on a grid of
// their cell edges when they end.
#include "richtext/RtfReader.h"

#include "richtext/ParagraphBorders.h"

#include "richtext/MergeFields.h"
#include "richtext/Pictures.h"
#include "richtext/RtfCodePages.h"

#include "common/Windows1252.h"

#include <QFile>
#include <QHash>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kivo {

namespace rtfreader {

using namespace rtfcodepages;

// Turns RTF bytes into a RichDocument, routing each piece of text by the destination of its group:
// into body runs, or into fonts, colours, styles, lists, field instructions and picture data.
// Control words change the current State, which a closing brace restores, so whatever a group has
// gathered is taken over in endGroup(). Runs become a block at a paragraph end; blocks inside a
// table wait as rows until a paragraph outside the table, or the end of that part, lays them out.
// The body and each header or footer have their own Target. Damaged input throws a Damage, which
// ReadRtf() turns into a line, a column and a message.
struct Damage {
  QString what;
  qint64 offset;
};

// The destination is part of State, so a closing brace brings back the outer one. endGroup()
// finishes an entry only where the two differ; a plain group nested inside a picture or a list
// level therefore ends nothing.
enum class Dest : quint8 {
  Body,
  FontTable,
  ColourTable,
  StyleSheet,
  ListTable,
  List,
  ListLevel,
  LevelText,
  ListOverrideTable,
  ListOverride,
  Pict,
  PicProp,
  Shape,
  ShapeProp,
  ShapeName,
  ShapeValue,
  FieldInst,
  Pn,
  PnTextBefore,
  PnTextAfter,
  Ignored,  // a group whose text means nothing to us but whose words we still read (\listname)
};

// \pard replaces the whole struct, so list membership, table membership and a tab kind not yet
// used all go back to their defaults together. Tab kind and leader only wait here for the next
// \tx.
struct ParaState {
  QTextBlockFormat format;
  bool inTable = false;
  // listOf() takes only numbers above 0 as a list, so \ls0 means none, just like the default.
  int listOverride = -1;  // \lsN
  int listLevel = 0;      // \ilvlN
  bool hasPn = false;
  OutlineLevel pn;
  int pnLevel = 0;  // 0 body, 10 bullet, 1 to 9 an outline level
  QTextOption::TabType tabType = QTextOption::LeftTab;
  QChar tabLeader = u' ';
};

// openGroup() pushes a copy and closeGroup() puts it back, so whatever a group changes here ends
// with it. Anything that must outlive its group has to be moved out in endGroup() or kept in a
// member of the reader.
struct State {
  Dest dest = Dest::Body;
  // Nested groups inherit it, so a whole subtree is dropped. Only \bin is still obeyed inside,
  // because its raw bytes may look like braces.
  bool skip = false;
  bool hidden = false;
  // Set for a group that is one style's entry in the style sheet; its closing brace then stores
  // the style.
  bool styleEntry = false;
  int uc = 1;
  int font = -1;
  // An index into m_targets, where 0 is the body.
  int target = 0;
  // An index into m_fields, -1 outside a field. Groups inside the field inherit it, and the field
  // ends where the outer state holds another value.
  int field = -1;
  int pnSection = 0;  // the \pnseclvlN group's N
  QTextCharFormat chr;
  ParaState para;
};

// Neighbouring text of one format shares a run. An object replacement character gets a run to
// itself, because its format carries the picture or the merge field.
struct Run {
  QString text;
  QTextCharFormat format;
};

// One finished paragraph, held apart from the Qt document so that a table's cells can wait until
// the grid of the whole table is known. An empty listKey means the paragraph is in no list.
struct BlockOut {
  QTextBlockFormat format;
  QTextCharFormat charFormat;
  QList<Run> runs;
  QString listKey;
  QTextListFormat listFormat;
};

// Filled by the \cl words and copied into the row when \cellx closes it, so a cell's properties
// come before its right edge.
struct CellDef {
  int right = 0;
  bool hMergeFirst = false;
  bool hMerge = false;
  bool vMergeFirst = false;
  bool vMerge = false;
  std::optional<QColor> background;
  // Naming a side sets it to 0, and only a side at 0 or more takes a width from \brdrw afterwards.
  int borders[4] = {-1, -1, -1, -1};  // top, left, bottom, right; width in twips, -1 none
  int verticalAlign = 0;              // 0 top, 1 centre, 2 bottom
};

// The definition stays in the Target after \row, so a following row without a \trowd of its own
// uses it again.
struct RowDef {
  QList<CellDef> cells;
  int left = 0;
  // -1 means \trgaph was not given, and the table then gets no cell padding.
  int gap = -1;
  Qt::Alignment align = Qt::AlignLeft;
  bool header = false;
};

// The two lists may differ in length, as a row can hold more cells than it defines or fewer;
// flushTable() goes by the longer.
struct RowOut {
  RowDef def;
  QList<QList<BlockOut>> cells;
};

// Everything gathered for one part of the document. Keeping it apart lets a header be read in the
// middle of a body paragraph without disturbing the runs and rows that wait there.
struct Target {
  QTextDocument *doc = nullptr;
  QTextCursor cursor;
  bool fresh = true;  // the cursor's block is empty and not yet given to a paragraph
  QList<Run> runs;
  QList<RowOut> rows;
  QList<QList<BlockOut>> rowCells;  // the row being read; the last is the cell being read
  RowDef rowDef;
  CellDef cellDef;
  // Lists by their key from listOf(). They are kept per target because a QTextList belongs to a
  // single QTextDocument.
  QHash<QString, QTextList *> lists;
};

// The text is kept raw: its first character is a length, and characters 0 to 8 after it mark the
// places of level numbers. listOf() takes it apart.
struct ListLevelDef {
  int nfc = 0;
  int start = 1;
  QString text;
};

struct ListDef {
  QList<ListLevelDef> levels;
};

// The instruction is gathered from its own group and judged when the result starts, or at the
// field's end when there is no result. The emitted flag keeps a merge field from being written
// twice.
struct Field {
  QString instruction;
  std::optional<QString> mergeName;
  bool emitted = false;
  // The character format where the field opened, used when a merge field has no result to take one
  // from.
  QTextCharFormat format;
};

// Numberings without a Qt style of their own come out as decimal. The value 255, a level without a
// number, never gets here because listOf() returns before.
QTextListFormat::Style styleOfNfc(int nfc) {
  switch (nfc) {
  case 1: return QTextListFormat::ListUpperRoman;
  case 2: return QTextListFormat::ListLowerRoman;
  case 3: return QTextListFormat::ListUpperAlpha;
  case 4: return QTextListFormat::ListLowerAlpha;
  case 23: return QTextListFormat::ListDisc;
  default: return QTextListFormat::ListDecimal;
  }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Twips in a point: \li720 becomes 36 points.
constexpr double kTwips = 20.0;

// Good for one reading, since nothing resets its members. It holds the input and the document by
// reference, so both must outlive it, while the limits are copied.
class Reader {
public:
  Reader(const QByteArray &in, RichDocument &doc, const RtfLimits &limits) : m_in(in), m_doc(doc), m_limits(limits) {}

  void read() {
    // Both checks come before the document is cleared, so input refused here leaves the caller's
    // document as it was. A later failure leaves it partly filled.
    if (m_in.size() > m_limits.maxInput)
      fail(QStringLiteral("the file is larger than %1 MB").arg(m_limits.maxInput / (1024 * 1024)), 0);
    if (!m_in.startsWith("{\\rtf"))
      fail(QStringLiteral("this is not rich text (it does not start with {\\rtf)"), 0);
    m_doc.clear();
    m_doc.page = PageModel();
    // The first State already points at target 0, so the body's target must exist before any byte
    // is read.
    m_targets.push_back(std::make_unique<Target>());
    m_targets[0]->doc = m_doc.body();
    m_targets[0]->cursor = QTextCursor(m_doc.body());
    const qsizetype n = m_in.size();
    bool closed = false;
    // The loop ends with the document's own group; bytes after its closing brace are not looked
    // at.
    while (m_pos < n && !closed) {
      const char c = m_in.at(m_pos);
      if (c == '{') {
        ++m_pos;
        openGroup();
      } else if (c == '}') {
        ++m_pos;
        closed = closeGroup();
      } else if (c == '\\') {
        ++m_pos;
        control();
      } else if (c == '\r' || c == '\n') {
        ++m_pos;
      } else {
        ++m_pos;
        plainByte(static_cast<unsigned char>(c));
      }
    }
    if (!closed)
      fail(QStringLiteral("the file ends early, inside %1 open group(s)").arg(m_stack.size()), n);
    finishDocument();
  }

  void finishDocument() {
    flushBytes();
    // fontName() trims only when it meets the ";", so a name that never had one is trimmed here.
    for (RtfFont &font : m_doc.fonts)
      font.name = font.name.trimmed();
    // A header or footer was finished when its group closed and has nothing left to give; the loop
    // matters for the body, whose group leaves the target unchanged.
    for (std::size_t i = 0; i < m_targets.size(); ++i)
      finishTarget(int(i), m_state);
    // \deff gives a font number that the font table may define only later, so it is turned into an
    // index at the end. A number the table does not know leaves the document's own choice alone.
    if (m_defaultFontNumber >= 0) {
      const int index = m_fontIndex.value(m_defaultFontNumber, -1);
      if (index >= 0)
        m_doc.defaultFont = index;
    }
    // The default font reaches every part, so text without \f or \fs shows in it at 12 points, the
    // size RTF assumes (\fs24).
    if (m_doc.defaultFont >= 0 && m_doc.defaultFont < m_doc.fonts.size())
      for (QTextDocument *part : m_doc.parts()) {
        QFont font = part->defaultFont();
        font.setFamilies({m_doc.fonts.at(m_doc.defaultFont).name});
        font.setPointSizeF(12);
        part->setDefaultFont(font);
      }
  }

  // The offset counts bytes from the start of the input; callers step back from m_pos to point at
  // the character in question.
  [[noreturn]] void fail(const QString &what, qint64 offset) { throw Damage{what, offset}; }

private:
  // ---- groups

  void openGroup() {
    // Bytes still held were read under the state before the brace and have to become text in that
    // state.
    flushBytes();
    m_fallback = 0;
    // Tested before the push: maxDepth groups may be open at once, and the next brace fails at its
    // own position.
    if (int(m_stack.size()) >= m_limits.maxDepth)
      fail(QStringLiteral("groups are nested deeper than %1").arg(m_limits.maxDepth), m_pos - 1);
    m_stack.push_back(m_state);
    // A group directly in the style sheet turns the mark on, and a group inside that entry turns
    // it off again, so the inner closing brace does not store the style early.
    m_state.styleEntry = m_state.dest == Dest::StyleSheet && !m_state.styleEntry;
    if (m_state.styleEntry)
      startStyle();
    if (m_state.dest == Dest::FontTable)
      m_fontEntryOpen = false;
  }

  // True when the document's own group has closed.
  bool closeGroup() {
    // Done before the state goes back, so the last bytes reach the destination and format of the
    // group that is closing.
    flushBytes();
    m_fallback = 0;
    if (m_stack.empty())
      return true;
    // Both states are needed: endGroup() compares the closed one with the restored one to see what
    // has ended.
    const State popped = m_state;
    m_state = m_stack.back();
    m_stack.pop_back();
    endGroup(popped);
    return m_stack.empty();
  }

  // The order matters at the end: endField() may still write a merge field into the closed group's
  // target, and only then does finishTarget() close that target's last paragraph.
  void endGroup(const State &popped) {
    if (popped.styleEntry)
      endStyle(popped);
    if (popped.dest != m_state.dest) {
      switch (popped.dest) {
      case Dest::ListLevel: endListLevel(); break;
      case Dest::List: endList(); break;
      // The override's words only filled members; the pair of \ls number and list id is stored
      // once the group is complete. A number given again replaces the earlier pair.
      case Dest::ListOverride: m_overrides[m_overrideNumber] = m_overrideListId; break;
      case Dest::Pict:
        if (!popped.skip)
          endPicture(popped);
        break;
      case Dest::ShapeProp: endShapeProperty(); break;
      // \shpinst inside \shp has the same destination and does not come here, so the description
      // lasts until the outer shape closes and can serve a picture inside it.
      case Dest::Shape: m_shapeDescription.clear(); break;
      case Dest::Pn:
        // A \pnseclvl group describes a section level and touches no paragraph. The list grows as
        // needed: level 3 in an empty list adds three entries and fills the one at index 2.
        if (popped.pnSection >= 1 && popped.pnSection <= 9) {
          while (m_doc.outlineLevels.size() < popped.pnSection)
            m_doc.outlineLevels.append(OutlineLevel());
          m_doc.outlineLevels[popped.pnSection - 1] = popped.para.pn;
        } else if (m_state.dest == Dest::Body) {
          m_state.para.hasPn = true;
          m_state.para.pn = popped.para.pn;
          m_state.para.pnLevel = popped.para.pnLevel;
        }
        break;
      // m_collected is shared by several destinations and cleared by the next one, so its text is
      // moved out as soon as the group closes.
      case Dest::ShapeName: m_shapePropName = m_collected; break;
      case Dest::ShapeValue: m_shapePropValue = m_collected; break;
      case Dest::PnTextBefore: m_state.para.pn.before = m_collected; break;
      case Dest::PnTextAfter: m_state.para.pn.after = m_collected; break;
      default: break;
      }
    }
    if (popped.field >= 0 && popped.field != m_state.field)
      endField(popped);
    if (popped.target != m_state.target)
      finishTarget(popped.target, popped);
  }

  // ---- characters

  void plainByte(unsigned char b) {
    // Inside a picture plain characters are hex digits, not text. A skipped picture is left out
    // here, so its digits are not checked.
    if (m_state.dest == Dest::Pict && !m_state.skip) {
      pictureHex(char(b));
      return;
    }
    // A plain ASCII byte can be the second half of a double-byte character: in code page 932, 0x83
    // followed by the letter A (0x41) is one character, so the A goes to the held bytes instead of
    // the text.
    if (b < 0x80 && !(awaitsTrailByte())) {
      if (takeFallback())
        return;
      flushBytes();
      text(QString(QChar(b)));
      return;
    }
    if (takeFallback())
      return;
    addByte(b);
  }

  bool takeFallback() {
    if (m_fallback <= 0)
      return false;
    --m_fallback;
    return true;
  }

  // The search goes from the particular to the general: the Symbol font by its name, then \cpg,
  // then \fcharset, then the document's page. The font is the one of the last \f in force, else
  // that of \deff.
  int currentCodePage() const {
    // While the font table is read, \f defines fonts instead of choosing one, so names are decoded
    // in a fixed page.
    if (m_state.dest == Dest::FontTable)
      return 1252;
    const int number = m_state.font >= 0 ? m_state.font : m_defaultFontNumber;
    const int index = m_fontIndex.value(number, -1);
    if (index < 0)
      return m_documentCodePage;
    const RtfFont &font = m_doc.fonts.at(index);
    if (font.name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
      return kSymbolCodePage;
    if (font.codePage > 0)
      return font.codePage;
    if (const int fromCharset = codePageOfCharset(font.charset))
      return fromCharset;
    return m_documentCodePage;
  }

  void addByte(unsigned char b) {
    const int cp = currentCodePage();
    // Each Symbol byte maps by itself, so none is held. Earlier bytes go out first to keep the
    // order, and a byte without a character is dropped.
    if (cp == kSymbolCodePage) {
      flushBytes();
      if (const char16_t u = symbolCharacter(b))
        text(QString(QChar(u)));
      return;
    }
    // Held bytes must all be of one page, since flushBytes() decodes them in a single call.
    if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
      flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(char(b));
  }

  // Counting starts at the first byte because a byte's role depends on those before it. In 932 the
  // bytes 83 83 are one whole character and give false (2 is not more than 2); 83 41 83 ends in an
  // open one and gives true (4 is more than 3).
  bool awaitsTrailByte() const {
    qsizetype i = 0;
    while (i < m_bytes.size())
      i += isLeadByte(m_bytesCodePage, static_cast<unsigned char>(m_bytes.at(i))) ? 2 : 1;
    return i > m_bytes.size();
  }

  // Has to run before anything else is written and before the state changes, because text() sends
  // the decoded bytes wherever the current state points.
  void flushBytes() {
    if (m_bytes.isEmpty())
      return;
    const QByteArray bytes = std::exchange(m_bytes, QByteArray());
    text(m_decoder.decode(m_bytesCodePage, bytes));
  }

  // Text as the current destination takes it.
  void text(const QString &s) {
    // Skipping holds for each destination, while hidden text is left out of the body only.
    if (m_state.skip)
      return;
    switch (m_state.dest) {
    case Dest::Body:
      if (!m_state.hidden)
        bodyText(s, m_state.chr);
      break;
    case Dest::FontTable: fontName(s); break;
    // Only the ";" counts here, as the colour itself comes from control words. A bare ";" still
    // makes an entry, which keeps the indexes of those after it right.
    case Dest::ColourTable:
      for (QChar c : s)
        if (c == u';')
          endColour();
      break;
    case Dest::StyleSheet:
      // The name may come in several pieces, so the ";" is remembered in a member. Text in a group
      // nested inside the entry is no part of the name.
      if (m_state.styleEntry && !m_styleNameDone) {
        for (QChar c : s) {
          if (c == u';')
            m_styleNameDone = true;
          else if (!m_styleNameDone && m_styleName.size() < 256 && c.unicode() >= 0x20)
            m_styleName += c;
        }
      }
      break;
    case Dest::LevelText:  // its bytes below 9 mark where the numbers go
      if (m_collected.size() + s.size() <= 4096)
        m_collected += s;
      break;
    case Dest::ShapeName:
    case Dest::ShapeValue:
    case Dest::PnTextBefore:
    case Dest::PnTextAfter:
      // A piece that would pass 4096 characters is dropped whole. Control characters become blanks
      // here, but not in a level text, where they carry meaning.
      if (m_collected.size() + s.size() <= 4096)
        m_collected += blanked(s);
      break;
    case Dest::FieldInst:
      if (m_state.field >= 0 && m_fields[m_state.field].instruction.size() + s.size() <= 4096)
        m_fields[m_state.field].instruction += blanked(s);
      break;
    default: break;
    }
  }

  // Text of an instruction or a property: a tab or other control character there is a blank.
  static QString blanked(QString s) {
    for (QChar &c : s)
      if (c.unicode() < 0x20)
        c = u' ';
    return s;
  }

  Target &target() { return *m_targets[m_state.target]; }

  void bodyText(const QString &given, const QTextCharFormat &format) {
    // Control characters are not text (a tab is written \tab, but a raw one means the same).
    QString s = given;
    // After this, text made only of control characters is empty and starts no run, so it cannot
    // make a paragraph look as if it had content.
    s.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    if (s.isEmpty())
      return;
    Target &t = target();
    // Two equal pictures side by side have equal formats; without the object checks they would
    // fall into one run.
    if (!t.runs.isEmpty() && t.runs.last().format == format &&
        !t.runs.last().text.endsWith(QChar::ObjectReplacementCharacter) &&
        !s.contains(QChar::ObjectReplacementCharacter))
      t.runs.last().text += s;
    else
      t.runs.append(Run{s, format});
  }

  // A character a control word stands for.
  void wordCharacter(QChar c) {
    flushBytes();
    if (takeFallback())
      return;
    text(QString(c));
  }

  // ---- control words

  void control() {
    const qsizetype n = m_in.size();
    if (m_pos >= n)
      fail(QStringLiteral("the file ends inside a control word"), m_pos);
    const char c = m_in.at(m_pos);
    if (isLetter(c)) {
      flushBytes();
      word();
      return;
    }
    ++m_pos;
    switch (c) {
    case '\\':
    case '{':
    case '}':
      if (m_state.dest == Dest::Pict && !m_state.skip)
        fail(QStringLiteral("a picture holds a character that is not a hex digit"), m_pos - 1);
      if (takeFallback())
        return;
      flushBytes();
      text(QString(QChar(c)));
      break;
    case '~': wordCharacter(QChar(0x00A0)); break;
    case '_': wordCharacter(QChar(0x2011)); break;
    case '-': wordCharacter(QChar(0x00AD)); break;
    // Only remembered here; word() takes it together with the next control word and decides there
    // whether the group is skipped.
    case '*': m_starred = true; break;
    case '\'': {
      const int hi = m_pos < n ? hexDigit(m_in.at(m_pos)) : -1;
      const int lo = m_pos + 1 < n ? hexDigit(m_in.at(m_pos + 1)) : -1;
      // m_pos is already past the quote, so two back is the backslash.
      if (hi < 0 || lo < 0)
        fail(QStringLiteral("\\' is not followed by two hex digits"), m_pos - 2);
      m_pos += 2;
      if (takeFallback())
        return;
      addByte(static_cast<unsigned char>(hi * 16 + lo));
      break;
    }
    case '\r':
    case '\n':  // a backslash before a line end is a paragraph mark
      flushBytes();
      if (!takeFallback())
        endParagraph(false);
      break;
    default: break;  // other symbols (\|, \:) mean nothing here
    }
  }

  void word() {
    const qsizetype n = m_in.size();
    const qsizetype start = m_pos;
    while (m_pos < n && isLetter(m_in.at(m_pos))) {
      ++m_pos;
      // Raised on the 33rd letter; start - 1 is the position of the backslash.
      if (m_pos - start > 32)
        fail(QStringLiteral("a control word is longer than 32 letters"), start - 1);
    }
    const QByteArray w = m_in.mid(start, m_pos - start);
    bool hasParam = false;
    bool negative = false;
    qint64 param = 0;
    if (m_pos < n && m_in.at(m_pos) == '-') {
      negative = true;
      ++m_pos;
    }
    const qsizetype digitsStart = m_pos;
    while (m_pos < n && isDigit(m_in.at(m_pos))) {
      // Ten digits fit into the 64-bit parameter without overflow. The clamp to int comes
      // afterwards: 9999999999 becomes 2147483647.
      if (m_pos - digitsStart >= 10)
        fail(QStringLiteral("the number of \\%1 has more than ten digits").arg(QString::fromLatin1(w)), digitsStart);
      param = param * 10 + (m_in.at(m_pos) - '0');
      hasParam = true;
      ++m_pos;
    }
    if (negative && !hasParam)
      fail(QStringLiteral("\\%1 has a minus sign without a number").arg(QString::fromLatin1(w)), digitsStart);
    if (negative)
      param = -param;
    // One blank belongs to the control word as its end; a second one is text.
    if (m_pos < n && m_in.at(m_pos) == ' ')
      ++m_pos;
    // Cleared by the very next word, whatever it is, so a \* never reaches further.
    const bool starred = std::exchange(m_starred, false);
    const int p = int(std::clamp<qint64>(param, INT_MIN, INT_MAX));

    // Handled ahead of the skip test, because the raw bytes must be jumped even in a skipped
    // group; a brace among them would upset the group count. It gets the parameter before the
    // clamp to int.
    if (w == "bin") {
      binary(param, start - 1);
      return;
    }
    if (m_state.skip)
      return;
    // Asked before the \* rule, so a destination known here is read with or without the star.
    if (destination(w, hasParam, p))
      return;
    // Character styles are written {\*\cs10 ...}, so inside a style entry this one starred word is
    // let through to be read as the style's number.
    if (starred && !(m_state.styleEntry && w == "cs")) {
      // An optional destination we do not know: its group is skipped whole.
      m_state.skip = true;
      return;
    }
    if (w == "u") {
      unicode(p);
      return;
    }
    if (w == "uc") {
      m_state.uc = std::clamp(p, 0, 16);
      return;
    }
    switch (m_state.dest) {
    case Dest::FontTable: fontWord(w, p); return;
    case Dest::ColourTable: colourWord(w, p); return;
    case Dest::ListLevel:
    case Dest::List:
    case Dest::ListTable:
    case Dest::LevelText: listWord(w, hasParam, p); return;
    case Dest::ListOverride:
    case Dest::ListOverrideTable:
      if (w == "listid")
        m_overrideListId = p;
      else if (w == "ls")
        m_overrideNumber = p;
      return;
    case Dest::Pict: pictureWord(w, hasParam, p); return;
    case Dest::Pn:
    case Dest::PnTextBefore:
    case Dest::PnTextAfter: pnWord(w, hasParam, p); return;
    // A style entry is read by the same words as body text: they change the group's own state,
    // from which endStyle() then takes the style's formats.
    case Dest::Body:
    case Dest::StyleSheet: break;
    default: return;  // words inside shapes, field instructions and the like
    }
    // The first reader that knows the word ends the search. Paragraph formats are asked before
    // tables, and both know border words, so the side named last decides who takes them.
    if (documentWord(w, hasParam, p))
      return;
    if (characterFormatWord(w, hasParam, p))
      return;
    if (paragraphFormatWord(w, hasParam, p))
      return;
    if (tableWord(w, hasParam, p))
      return;
    specialCharacterWord(w);
  }

  void binary(qint64 length, qint64 at) {
    // These checks hold in skipped groups as well. The second one compares with the bytes that
    // remain, so m_pos cannot pass the end of the input.
    if (length < 0 || length > m_limits.maxBinary)
      fail(QStringLiteral("\\bin gives a length of %1 bytes").arg(length), at);
    if (length > m_in.size() - m_pos)
      fail(QStringLiteral("\\bin%1 runs past the end of the file").arg(length), at);
    // Data that belongs to no picture is stepped over and not kept.
    if (m_state.dest == Dest::Pict && !m_state.skip) {
      if (m_picture.data.size() + length > m_limits.maxBinary)
        fail(QStringLiteral("a picture is larger than %1 MB").arg(m_limits.maxBinary / (1024 * 1024)), at);
      m_picture.data.append(m_in.constData() + m_pos, length);
    }
    m_pos += length;
  }

  void unicode(int code) {
    flushBytes();
    m_fallback = 0;
    // Numbers above 32767 are written as negative ones: -3913 becomes 61623, which is 0xF0B7, and
    // in the Symbol font that stands for byte 0xB7, the bullet.
    if (code < 0)
      code += 65536;
    if (code >= 0 && code <= 0xFFFF) {
      if (currentCodePage() == kSymbolCodePage && code >= 0xF020 && code <= 0xF0FF) {
        if (const char16_t u = symbolCharacter(unsigned(code - 0xF000)))
          text(QString(QChar(u)));
      } else {
        text(QString(QChar(char16_t(code))));
      }
    }
    m_fallback = m_state.uc;
  }

  // Words that start a destination; true when `w` was one.
  bool destination(const QByteArray &w, bool hasParam, int p) {
    Q_UNUSED(hasParam);
    // Groups dropped whole. Among them are the ready-made numbers in \pntext and \listtext, which
    // would show twice because the lists are built again from \ls and \pn.
    static const std::set<QByteArray> kSkipped = {"info",
                                                  "pntext",
                                                  "listtext",
                                                  "nonshppict",
                                                  "shprslt",
                                                  "shptxt",
                                                  "footnote",
                                                  "annotation",
                                                  "atnid",
                                                  "atnauthor",
                                                  "xe",
                                                  "tc",
                                                  "tcn",
                                                  "object",
                                                  "txe",
                                                  "rxe",
                                                  "revtbl",
                                                  "rsidtbl",
                                                  "generator",
                                                  "xmlnstbl",
                                                  "filetbl",
                                                  "themedata",
                                                  "colorschememapping",
                                                  "datastore",
                                                  "latentstyles",
                                                  "template",
                                                  "bkmkstart",
                                                  "bkmkend",
                                                  "fldtype",
                                                  "userprops",
                                                  "docvar",
                                                  "pgdsctbl",
                                                  "listpicture",
                                                  "mmathPr",
                                                  "blipuid",
                                                  "ftnsep",
                                                  "ftnsepc",
                                                  "aftnsep",
                                                  "aftnsepc",
                                                  "panose",
                                                  "falt",
                                                  "fname",
                                                  "private",
                                                  "nesttableprops",
                                                  "passwordhash",
                                                  "protusertbl",
                                                  "wgrffmtfilter"};
    if (kSkipped.count(w)) {
      m_state.skip = true;
      return true;
    }
    // Changes only the current group's copy of the state, so the closing brace leads back to the
    // outer destination.
    const auto into = [&](Dest d) {
      m_state.dest = d;
      return true;
    };
    if (w == "fonttbl")
      return into(Dest::FontTable);
    if (w == "colortbl") {
      m_colourSeen = false;
      return into(Dest::ColourTable);
    }
    if (w == "stylesheet")
      return into(Dest::StyleSheet);
    if (w == "listtable")
      return into(Dest::ListTable);
    if (w == "listoverridetable")
      return into(Dest::ListOverrideTable);
    // The list and its id start afresh for each group, and endList() stores them under the id read
    // inside it.
    if (w == "list" && (m_state.dest == Dest::ListTable)) {
      m_list = ListDef();
      m_listId = 0;
      return into(Dest::List);
    }
    if (w == "listlevel" && m_state.dest == Dest::List) {
      m_level = ListLevelDef();
      return into(Dest::ListLevel);
    }
    if (w == "leveltext" && m_state.dest == Dest::ListLevel) {
      m_collected.clear();
      return into(Dest::LevelText);
    }
    if ((w == "levelnumbers" || w == "listname") && (m_state.dest == Dest::ListLevel || m_state.dest == Dest::List))
      return into(Dest::Ignored);
    if (w == "listoverride" && m_state.dest == Dest::ListOverrideTable) {
      m_overrideListId = 0;
      m_overrideNumber = 0;
      return into(Dest::ListOverride);
    }
    // Known but without a destination of its own: the group stays what it was, and taking the word
    // here keeps its \* from skipping the picture.
    if (w == "shppict")
      return true;  // the picture Word means, before the \nonshppict copy for old readers
    if (w == "shp" || w == "shpinst")
      return into(Dest::Shape);
    if (w == "pict") {
      // All picture members start again, so nothing is left from an earlier one. A description
      // already read from the shape around it is taken along, and the picture's own properties may
      // replace it.
      m_picture = Picture();
      m_picture.description = m_shapeDescription;
      m_pictureGoal = QSize();
      m_pictureScale = QSize(100, 100);
      m_hexHigh = -1;
      return into(Dest::Pict);
    }
    if (w == "picprop" && m_state.dest == Dest::Pict)
      return into(Dest::PicProp);
    if (w == "sp" && (m_state.dest == Dest::PicProp || m_state.dest == Dest::Shape)) {
      m_shapePropName.clear();
      m_shapePropValue.clear();
      // Noted on entering, as the destination will have changed by the time endShapeProperty()
      // needs to know whose property it was.
      m_shapePropInPicture = m_state.dest == Dest::PicProp;
      return into(Dest::ShapeProp);
    }
    if ((w == "sn" || w == "sv") && m_state.dest == Dest::ShapeProp) {
      m_collected.clear();
      return into(w == "sn" ? Dest::ShapeName : Dest::ShapeValue);
    }
    if (w == "field") {
      if (m_state.dest != Dest::Body || m_fields.size() >= 100000) {
        m_state.skip = true;  // a field inside an instruction, or past all reason
        return true;
      }
      m_fields.push_back(Field());
      // The index goes into the group's state, so instruction and result groups inside find their
      // field by it. An index stays right when the vector grows.
      m_state.field = int(m_fields.size()) - 1;
      m_fields.back().format = m_state.chr;
      return true;
    }
    if (w == "fldinst") {
      // An instruction without a field around it has nowhere to go.
      if (m_state.field < 0) {
        m_state.skip = true;
        return true;
      }
      return into(Dest::FieldInst);
    }
    if (w == "fldrslt") {
      // The instruction group has closed by now, so the field's kind can be judged before its
      // result is read as body text.
      if (m_state.field >= 0)
        fieldResult();
      m_state.dest = Dest::Body;
      return true;
    }
    if (w == "header" || w == "headerr" || w == "headerl" || w == "footer" || w == "footerr" || w == "footerl" ||
        w == "headerf" || w == "footerf") {
      // Stays null when a left-page part comes after the part already exists, and the group is
      // then skipped.
      QTextDocument *part = nullptr;
      if (w == "headerf")
        part = m_doc.ensureFirstPageHeader();
      else if (w == "footerf")
        part = m_doc.ensureFirstPageFooter();
      else if (w.startsWith("header"))
        part = w == "headerl" && m_doc.header() ? nullptr : m_doc.ensureHeader();
      else
        part = w == "footerl" && m_doc.footer() ? nullptr : m_doc.ensureFooter();
      if (!part || m_partsSeen.count(part)) {
        m_state.skip = true;  // a left-page copy when the right-page one is held, or a second one
        return true;
      }
      m_partsSeen.insert(part);
      // The body's unfinished paragraph and rows stay in their own target, and the closing brace
      // of this group makes that one current again.
      auto t = std::make_unique<Target>();
      t->doc = part;
      t->cursor = QTextCursor(part);
      m_targets.push_back(std::move(t));
      m_state.target = int(m_targets.size()) - 1;
      m_state.dest = Dest::Body;
      // A header starts from default formats, not from those of the body text where its group
      // happens to stand.
      m_state.para = ParaState();
      m_state.chr = QTextCharFormat();
      m_state.font = -1;
      return true;
    }
    if (w == "pn" && m_state.dest == Dest::Body) {
      m_state.para.pn = OutlineLevel();
      m_state.para.pnLevel = 0;
      return into(Dest::Pn);
    }
    if (w == "pnseclvl") {
      // 0 and 10 stand for levels out of range; endGroup() stores 1 to 9 only.
      m_state.pnSection = std::clamp(p, 0, 10);
      m_state.para.pn = OutlineLevel();
      return into(Dest::Pn);
    }
    if ((w == "pntxtb" || w == "pntxta") && m_state.dest == Dest::Pn) {
      m_collected.clear();
      return into(w == "pntxtb" ? Dest::PnTextBefore : Dest::PnTextAfter);
    }
    return false;
  }

  // ---- fonts and colours

  void fontWord(const QByteArray &w, int p) {
    if (w == "f") {
      if (m_doc.fonts.size() >= 4096)
        fail(QStringLiteral("the font table holds more than 4096 fonts"), m_pos);
      // A number defined twice points to its later entry. The earlier one stays in the list, so
      // indexes already handed out keep their meaning.
      m_fontIndex.insert(p, int(m_doc.fonts.size()));
      m_doc.fonts.append(RtfFont());
      m_fontEntryOpen = true;
      m_fontNameDone = false;
      return;
    }
    // An entry is open only after a font was appended, so last() below always has one to return.
    if (!m_fontEntryOpen)
      return;
    RtfFont &font = m_doc.fonts.last();
    if (w == "fcharset")
      font.charset = p;
    else if (w == "cpg")
      font.codePage = std::clamp(p, 0, 65535);
    else if (w == "fprq")
      font.pitch = p;
    else if (w == "fnil" || w == "froman" || w == "fswiss" || w == "fmodern" || w == "fscript" || w == "fdecor" ||
             w == "ftech" || w == "fbidi")
      font.family = w;
  }

  // Called with small pieces, often one character, so the name grows in the font itself and a
  // member remembers the ";". Text after it is ignored until the next \f.
  void fontName(const QString &s) {
    if (!m_fontEntryOpen || m_fontNameDone)
      return;
    RtfFont &font = m_doc.fonts.last();
    for (QChar c : s) {
      if (c == u';') {
        m_fontNameDone = true;
        font.name = font.name.trimmed();
        return;
      }
      if (font.name.size() < 128 && c.unicode() >= 0x20)
        font.name += c;
    }
  }

  void colourWord(const QByteArray &w, int p) {
    const int v = std::clamp(p, 0, 255);
    if (w == "red")
      m_red = v;
    else if (w == "green")
      m_green = v;
    else if (w == "blue")
      m_blue = v;
    else
      return;
    // Tells an entry that spells out black, \red0\green0\blue0, from one that is empty and means
    // the automatic colour.
    m_colourSeen = true;
  }

  void endColour() {
    if (m_doc.colours.size() >= 4096)
      fail(QStringLiteral("the colour table holds more than 4096 colours"), m_pos);
    // An empty entry is kept as no colour, so that a table of ";" and then "\red255\green0\blue0;"
    // gives nothing at index 0 and red at index 1, where \cf1 looks for it.
    m_doc.colours.append(m_colourSeen ? std::optional<QColor>(QColor(m_red, m_green, m_blue)) : std::nullopt);
    m_red = m_green = m_blue = 0;
    m_colourSeen = false;
  }

  // An index outside the table and an automatic entry look the same to callers: no colour.
  std::optional<QColor> colour(int index) const {
    if (index < 0 || index >= m_doc.colours.size())
      return std::nullopt;
    return m_doc.colours.at(index);
  }

  // ---- styles

  void startStyle() {
    // Runs after the outer state was pushed, so these defaults hold for the entry alone. An entry
    // that names no number is paragraph style 0.
    m_styleName.clear();
    m_styleNameDone = false;
    m_styleId = 0;
    m_styleKind = RtfStyle::Paragraph;
    m_styleBasedOn = -1;
    m_styleNext = -1;
    m_state.chr = QTextCharFormat();
    m_state.para = ParaState();
    m_state.font = -1;
  }

  void endStyle(const State &entry) {
    // Unlike fonts and colours, which are found by index, styles past the bound are dropped
    // without an error.
    if (m_doc.styles.size() >= 4096)
      return;
    RtfStyle style;
    style.id = m_styleId;
    style.kind = m_styleKind;
    style.name = m_styleName.trimmed();
    style.basedOn = m_styleBasedOn;
    style.next = m_styleNext;
    style.charFormat = entry.chr;
    style.blockFormat = entry.para.format;
    style.blockFormat.clearProperty(kStyleProperty);
    style.charFormat.clearProperty(kCharStyleProperty);
    m_doc.styles.append(style);
  }

  // ---- document and section

  bool documentWord(const QByteArray &w, bool hasParam, int p) {
    PageModel &page = m_doc.page;
    // The bound is 126720 twips, which is 88 inches; negative sizes become 0.
    const auto twips = [&](int &field) {
      field = std::clamp(p, 0, 31680 * 4);
      return true;
    };
    if (w == "ansicpg") {
      if (p > 0 && p <= 65535)
        m_documentCodePage = p;
      return true;
    }
    if (w == "mac" || w == "pc" || w == "pca") {
      m_documentCodePage = w == "mac" ? 10000 : w == "pc" ? 437 : 850;
      return true;
    }
    if (w == "deff") {
      // Only the number is kept, since the font table usually follows this word.
      m_defaultFontNumber = p;
      return true;
    }
    if (w == "deftab") {
      page.defaultTab = std::clamp(p, 1, 31680);
      return true;
    }
    // Has to stand ahead of the size words below, which would otherwise take the same \...sxn
    // words.
    if (m_sectionSeen && w.endsWith("sxn"))
      return true;  // a later section's page: the document keeps the first
    if (w == "paperw" || w == "pgwsxn")
      return twips(page.paperWidth);
    if (w == "paperh" || w == "pghsxn")
      return twips(page.paperHeight);
    if (w == "margl" || w == "marglsxn")
      return twips(page.marginLeft);
    if (w == "margr" || w == "margrsxn")
      return twips(page.marginRight);
    if (w == "margt" || w == "margtsxn")
      return twips(page.marginTop);
    if (w == "margb" || w == "margbsxn")
      return twips(page.marginBottom);
    if (w == "headery")
      return twips(page.headerDistance);
    if (w == "footery")
      return twips(page.footerDistance);
    if (w == "landscape" || w == "lndscpsxn") {
      page.landscape = !hasParam || p != 0;
      return true;
    }
    if (w == "titlepg") {
      page.titlePage = !hasParam || p != 0;
      return true;
    }
    if (w == "sect") {
      if (m_state.dest != Dest::Body)
        return true;
      m_sectionSeen = true;
      flushBytes();
      if (!takeFallback())
        endParagraph(false);
      return true;
    }
    return false;
  }

  // ---- character formats

  bool characterFormatWord(const QByteArray &w, bool hasParam, int p) {
    QTextCharFormat &f = m_state.chr;
    // A toggle word alone or with any number but 0 switches on: \b and \b1 are bold, \b0 is not.
    const bool on = !hasParam || p != 0;
    if (w == "plain") {
      f = QTextCharFormat();
      m_state.font = -1;
      m_state.hidden = false;
      // The link lives in the character format that was just reset. Inside a link's result it is
      // put back, or the rest of the link's text would lose its address.
      if (m_state.field >= 0 && m_hyperlinkField == m_state.field)
        applyHyperlink(f);
      return true;
    }
    if (w == "f") {
      // Kept even when the table does not know the font, since currentCodePage() looks it up for
      // each byte.
      m_state.font = p;
      const int index = m_fontIndex.value(p, -1);
      // A name whose ";" never came is still being read: its blanks are not the font's.
      if (const QString name = index >= 0 ? m_doc.fonts.at(index).name.trimmed() : QString(); !name.isEmpty())
        f.setFontFamilies({name});
      return true;
    }
    if (w == "fs") {
      // The number counts half points: \fs24 is 12 points. The bounds give 1 to 1638 points.
      if (hasParam && p > 0)
        f.setFontPointSize(std::clamp(p, 2, 3276) / 2.0);
      return true;
    }
    if (w == "b") {
      f.setFontWeight(on ? QFont::Bold : QFont::Normal);
      return true;
    }
    if (w == "i") {
      f.setFontItalic(on);
      return true;
    }
    // Kinds without a Qt style of their own, such as double, thick and words only, become a single
    // line.
    if (w == "ul" || w == "ulnone" || w == "uld" || w == "uldash" || w == "uldashd" || w == "uldashdd" ||
        w == "ulwave" || w == "uldb" || w == "ulw" || w == "ulth") {
      QTextCharFormat::UnderlineStyle style = QTextCharFormat::SingleUnderline;
      if (w == "ulnone" || !on)
        style = QTextCharFormat::NoUnderline;
      else if (w == "uld")
        style = QTextCharFormat::DotLine;
      else if (w == "uldash")
        style = QTextCharFormat::DashUnderline;
      else if (w == "uldashd")
        style = QTextCharFormat::DashDotLine;
      else if (w == "uldashdd")
        style = QTextCharFormat::DashDotDotLine;
      else if (w == "ulwave")
        style = QTextCharFormat::WaveUnderline;
      f.setUnderlineStyle(style);
      return true;
    }
    if (w == "strike" || w == "striked") {
      f.setFontStrikeOut(on);
      return true;
    }
    if (w == "caps" || w == "scaps") {
      f.setFontCapitalization(!on ? QFont::MixedCase : w == "caps" ? QFont::AllUppercase : QFont::SmallCaps);
      return true;
    }
    if (w == "super" || w == "sub" || w == "nosupersub") {
      f.setVerticalAlignment(w == "super" ? QTextCharFormat::AlignSuperScript
                             : w == "sub" ? QTextCharFormat::AlignSubScript
                                          : QTextCharFormat::AlignNormal);
      return true;
    }
    if (w == "cf") {
      // No colour means the automatic one, so the property is removed and the view's own text
      // colour shows.
      if (const auto c = colour(p))
        f.setForeground(*c);
      else
        f.clearForeground();
      return true;
    }
    if (w == "cb" || w == "chcbpat" || w == "highlight") {
      // Index 0 means no background here, even if the table gives that entry a colour.
      if (const auto c = colour(p); c && p > 0)
        f.setBackground(*c);
      else
        f.clearBackground();
      return true;
    }
    // Given in twips: 20 spreads the letters by one point, and a negative number draws them
    // together.
    if (w == "expndtw") {
      if (p == 0)
        f.clearProperty(QTextFormat::FontLetterSpacing);
      else {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(std::clamp(p, -31680, 31680) / kTwips);
      }
      return true;
    }
    // Inside a style entry \cs is the number of the style itself, so it is left for
    // paragraphFormatWord().
    if (w == "cs" && !m_state.styleEntry) {
      f.setProperty(kCharStyleProperty, p);
      return true;
    }
    if (w == "v") {
      m_state.hidden = on;
      return true;
    }
    return false;
  }

  // ---- paragraph formats

  bool paragraphFormatWord(const QByteArray &w, bool hasParam, int p) {
    ParaState &para = m_state.para;
    QTextBlockFormat &f = para.format;
    const double pt = std::clamp(p, -31680 * 4, 31680 * 4) / kTwips;
    if (w == "pard") {
      para = ParaState();
      // Border words after a \pard describe no side until one is named again.
      m_paraBorderSide = -1;
      return true;
    }
    // Asked first because it knows by the open side whether a border word is the paragraph's;
    // otherwise the word goes on to tableWord().
    if (paragraphBorderWord(w, p))
      return true;
    if (w == "s") {
      if (m_state.styleEntry) {
        m_styleId = p;
        m_styleKind = RtfStyle::Paragraph;
        return true;
      }
      // Writers repeat a style's formats on each paragraph, so the number is all that is kept.
      f.setProperty(kStyleProperty, p);
      return true;
    }
    if (m_state.styleEntry) {
      if (w == "cs") {
        m_styleId = p;
        m_styleKind = RtfStyle::Character;
        return true;
      }
      if (w == "sbasedon") {
        m_styleBasedOn = p;
        return true;
      }
      if (w == "snext") {
        m_styleNext = p;
        return true;
      }
      if (w == "ds" || w == "ts") {
        m_state.skip = true;  // section and table styles: not kept
        return true;
      }
    }
    if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
      f.setAlignment(w == "ql"   ? Qt::AlignLeft
                     : w == "qc" ? Qt::AlignHCenter
                     : w == "qr" ? Qt::AlignRight
                                 : Qt::AlignJustify);
      return true;
    }
    if (w == "li") {
      f.setLeftMargin(pt);
      return true;
    }
    if (w == "ri") {
      f.setRightMargin(pt);
      return true;
    }
    // Counted from the left indent: \li720\fi-360 starts the first line at 18 points and the
    // others at 36.
    if (w == "fi") {
      f.setTextIndent(pt);
      return true;
    }
    if (w == "sb") {
      f.setTopMargin(pt);
      return true;
    }
    if (w == "sa") {
      f.setBottomMargin(pt);
      return true;
    }
    if (w == "sl") {
      // The sign chooses the rule: \sl240 is at least 12 points, \sl-240 exactly 12, and \sl0 goes
      // back to the font's own height.
      if (!hasParam || p == 0) {
        f.clearProperty(QTextFormat::LineHeight);
        f.clearProperty(QTextFormat::LineHeightType);
      } else if (p > 0) {
        f.setLineHeight(pt, QTextBlockFormat::MinimumHeight);
      } else {
        f.setLineHeight(-pt, QTextBlockFormat::FixedHeight);
      }
      return true;
    }
    if (w == "slmult") {
      // Turns the height of the \sl before it into a share of a single line, which is 240 twips:
      // \sl360 was stored as 18 points, and 18 * 20 * 100 / 240 gives 150 percent. After that the
      // type is no longer MinimumHeight, so a second \slmult1 changes nothing.
      if (p == 1 && f.lineHeightType() == QTextBlockFormat::MinimumHeight)
        f.setLineHeight(std::round(f.lineHeight() * kTwips * 100.0 / 240.0), QTextBlockFormat::ProportionalHeight);
      return true;
    }
    if (w == "keep") {
      f.setNonBreakableLines(hasParam ? p != 0 : true);
      return true;
    }
    if (w == "keepn") {
      f.setProperty(kKeepWithNextProperty, !hasParam || p != 0);
      return true;
    }
    if (w == "pagebb") {
      f.setPageBreakPolicy(!hasParam || p != 0 ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
      return true;
    }
    if (w == "cbpat") {
      if (const auto c = colour(p); c && p > 0)
        f.setBackground(*c);
      return true;
    }
    if (w == "tqr" || w == "tqc" || w == "tqdec") {
      // Waits for the next \tx, which uses it up.
      para.tabType = w == "tqr"   ? QTextOption::RightTab
                     : w == "tqc" ? QTextOption::CenterTab
                                  : QTextOption::DelimiterTab;
      return true;
    }
    if (w == "tldot" || w == "tlhyph" || w == "tlul" || w == "tlth" || w == "tleq" || w == "tlmdot") {
      para.tabLeader = w == "tldot" || w == "tlmdot" ? u'.' : w == "tlhyph" ? u'-' : w == "tleq" ? u'=' : u'_';
      return true;
    }
    if (w == "tx" || w == "tb") {
      QList<QTextOption::Tab> tabs = f.tabPositions();
      // Further stops are dropped, but the word still counts as read.
      if (tabs.size() >= 64)
        return true;
      QTextOption::Tab tab(std::clamp(p, 0, 31680 * 4) / kTwips, w == "tb" ? QTextOption::LeftTab : para.tabType,
                           para.tabType == QTextOption::DelimiterTab ? QChar(u'.') : QChar());
      // One character for each stop, at the same index as in the tab list, with a blank for no
      // leader. The string is brought to the list's length first, so that index stays valid.
      QString leaders = f.stringProperty(kTabLeadersProperty);
      leaders.resize(tabs.size(), u' ');
      // A stop at a place that has one (a style's, repeated by the paragraph) replaces it.
      qsizetype at = 0;
      // The positions can be compared exactly: both are whole twips divided by the same 20.
      while (at < tabs.size() && tabs.at(at).position != tab.position)
        ++at;
      if (at < tabs.size()) {
        tabs[at] = tab;
        leaders[at] = para.tabLeader;
      } else {
        tabs.append(tab);
        leaders += para.tabLeader;
      }
      f.setTabPositions(tabs);
      // Without any leader the property goes away, so such a paragraph's format equals one that
      // never had a leader.
      if (leaders.trimmed().isEmpty())
        f.clearProperty(kTabLeadersProperty);
      else
        f.setProperty(kTabLeadersProperty, leaders);
      // Kind and leader belong to one stop; the next \tx starts as a plain left tab.
      para.tabType = QTextOption::LeftTab;
      para.tabLeader = u' ';
      return true;
    }
    if (w == "ls") {
      para.listOverride = p;
      return true;
    }
    if (w == "ilvl") {
      para.listLevel = std::clamp(p, 0, 8);
      return true;
    }
    if (w == "intbl") {
      para.inTable = true;
      return true;
    }
    if (w == "par") {
      if (m_state.dest != Dest::Body)
        return true;
      flushBytes();
      if (!takeFallback())
        endParagraph(false);
      return true;
    }
    return false;
  }

  // ---- lists

  void listWord(const QByteArray &w, bool hasParam, int p) {
    Q_UNUSED(hasParam);
    // A level may give its number format with both words, and the one read last holds.
    if (w == "levelnfc" || w == "levelnfcn")
      m_level.nfc = p;
    else if (w == "levelstartat")
      m_level.start = std::clamp(p, 0, 32767);
    else if (w == "listid" && m_state.dest == Dest::List)
      m_listId = p;
  }

  void endListLevel() {
    // The level's text is still in m_collected, because the \levelnumbers group after it is
    // Ignored and adds nothing there.
    m_level.text = m_collected;
    // Nine levels are all that \ilvl, clamped to 0 to 8, can ask for.
    if (m_list.levels.size() < 9)
      m_list.levels.append(m_level);
  }

  void endList() {
    if (m_lists.size() < 4096)
      m_lists[m_listId] = m_list;
  }

  // The list a paragraph belongs to: a key that joins its items and the list's format.
  void listOf(const ParaState &para, QString &key, QTextListFormat &format) {
    // The way goes from \ls to a list id and from there to the list. If a step finds nothing, key
    // and format stay as they came, which means no list.
    if (para.listOverride > 0) {
      const auto o = m_overrides.find(para.listOverride);
      const auto l = o == m_overrides.end() ? m_lists.end() : m_lists.find(o->second);
      if (l == m_lists.end())
        return;
      const ListDef &list = l->second;
      // A paragraph deeper than the list has levels uses the last definition, while its key and
      // indent keep its own level.
      const int level = std::min<int>(para.listLevel, int(list.levels.size()) - 1);
      if (level < 0)
        return;
      const ListLevelDef &def = list.levels.at(level);
      if (def.nfc == 255)
        return;  // a level without a number
      // The key makes one Qt list per override and level, so items that go on after a deeper level
      // join their earlier list and the count continues.
      key = QStringLiteral("ls%1:%2").arg(para.listOverride).arg(para.listLevel);
      format.setStyle(styleOfNfc(def.nfc));
      format.setIndent(para.listLevel + 1);
      if (def.start != 1)
        format.setProperty(kListStartProperty, def.start);
      // The level text: its length, then text with the place of each level's number (0 to 8).
      const QString text = def.text.isEmpty() ? QString() : def.text.mid(1, def.text.at(0).unicode());
      // A raw text of length 3, "(", place 0, ")" gives the prefix "(" and the suffix ")". With
      // several places, as in 1.1., only what lies before the first and after the last is kept. A
      // bullet level needs neither.
      if (def.nfc != 23) {
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < text.size(); ++i)
          if (text.at(i).unicode() < 9) {
            if (first < 0)
              first = i;
            last = i;
          }
        if (first >= 0) {
          format.setNumberPrefix(text.left(first));
          format.setNumberSuffix(text.mid(last + 1));
        }
      }
      return;
    }
    if (para.hasPn) {
      OutlineLevel pn = para.pn;
      // The level is checked against what \pnseclvl groups have defined so far.
      if (para.pnLevel >= 1 && para.pnLevel <= 9 && para.pnLevel <= m_doc.outlineLevels.size()) {
        // An outline level names its numbering in the section; the paragraph may add to it.
        const OutlineLevel &section = m_doc.outlineLevels.at(para.pnLevel - 1);
        if (!pn.hanging && pn.before.isEmpty() && pn.after.isEmpty())
          pn = section;
      }
      const bool bullet = para.pnLevel == 10;
      // Paragraphs whose level, style and texts agree share a list. The two texts go in with one
      // arg() call, so a percent sign and digit in the first is not taken for a place to fill.
      key = QStringLiteral("pn%1:%2:%3:%4").arg(para.pnLevel).arg(int(pn.style)).arg(pn.before, pn.after);
      format.setStyle(bullet ? QTextListFormat::ListDisc : pn.style);
      format.setIndent(para.pnLevel >= 1 && para.pnLevel <= 9 ? para.pnLevel : 1);
      if (!bullet) {
        format.setNumberPrefix(pn.before);
        format.setNumberSuffix(pn.after);
      }
      // Stored only when it differs from 1, as with \ls lists.
      if (pn.start != 1)
        format.setProperty(kListStartProperty, pn.start);
    }
  }

  void pnWord(const QByteArray &w, bool hasParam, int p) {
    Q_UNUSED(hasParam);
    OutlineLevel &pn = m_state.para.pn;
    if (w == "pndec" || w == "pnucrm" || w == "pnlcrm" || w == "pnucltr" || w == "pnlcltr" || w == "pnord" ||
        w == "pncard" || w == "pnordt") {
      // Numbers to be spelled out or written as ordinals come out as plain decimals.
      pn.style = w == "pnucrm"    ? QTextListFormat::ListUpperRoman
                 : w == "pnlcrm"  ? QTextListFormat::ListLowerRoman
                 : w == "pnucltr" ? QTextListFormat::ListUpperAlpha
                 : w == "pnlcltr" ? QTextListFormat::ListLowerAlpha
                                  : QTextListFormat::ListDecimal;
    } else if (w == "pnstart") {
      pn.start = std::clamp(p, 0, 32767);
    } else if (w == "pnindent") {
      pn.indent = std::clamp(p, -31680, 31680);
    } else if (w == "pnhang") {
      pn.hanging = true;
    } else if (w == "pnlvlbody") {
      m_state.para.pnLevel = 0;
    } else if (w == "pnlvlblt") {
      m_state.para.pnLevel = 10;
      pn.style = QTextListFormat::ListDisc;
    } else if (w == "pnlvl") {
      // Kept within 1 to 9, because 0 and 10 mean body and bullet.
      m_state.para.pnLevel = std::clamp(p, 1, 9);
    }
  }

  // ---- paragraphs into the documents

  void endParagraph(bool cellEnd) {
    if (m_state.dest == Dest::Body)
      endParagraph(m_state, cellEnd);
  }

  // Takes the state as an argument because finishTarget() ends a paragraph with the state of a
  // group already closed. The block goes to the cell being read or straight into the document.
  void endParagraph(const State &s, bool cellEnd) {
    Target &t = *m_targets[s.target];
    BlockOut block;
    block.format = s.para.format;
    // Taken by the first paragraph that ends after the \page, then cleared, so only that one moves
    // to a new page.
    if (std::exchange(m_pageBreakPending, false))
      block.format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    block.charFormat = s.chr;
    // The paragraph mark is no part of a link, even when the link's text runs up to the end of the
    // paragraph.
    block.charFormat.clearProperty(QTextFormat::AnchorHref);
    block.charFormat.clearProperty(QTextFormat::IsAnchor);
    block.runs = std::exchange(t.runs, {});
    listOf(s.para, block.listKey, block.listFormat);
    if (s.para.inTable || cellEnd) {
      // The first paragraph of a row opens its first cell.
      if (t.rowCells.isEmpty())
        t.rowCells.append(QList<BlockOut>());
      t.rowCells.last().append(block);
      if (cellEnd) {
        // Each \cell opens the cell after it, so a row of three cells holds four lists here, the
        // last one empty until endRow() removes it. The limit is tested before that extra one is
        // added.
        if (t.rowCells.size() > m_limits.maxTableColumns)
          fail(QStringLiteral("a table row has more than %1 cells").arg(m_limits.maxTableColumns), m_pos);
        t.rowCells.append(QList<BlockOut>());
      }
      return;
    }
    // The rows that wait stand before this paragraph in the file, so they have to be laid out
    // first.
    flushTable(t);
    putBlock(t, t.cursor, t.fresh, block);
  }

  void putBlock(Target &t, QTextCursor &cursor, bool &fresh, const BlockOut &block) {
    // A new document part, a new cell and the place after a table each hold one empty block
    // already. It is filled rather than followed, or an empty paragraph would stay in front.
    if (fresh) {
      cursor.setBlockFormat(block.format);
      cursor.setBlockCharFormat(block.charFormat);
      fresh = false;
    } else {
      cursor.insertBlock(block.format, block.charFormat);
    }
    for (const Run &run : block.runs)
      cursor.insertText(run.text, run.format);
    if (!block.listKey.isEmpty()) {
      // createList() makes the current block the first item, and later blocks with the same key
      // are added to that list. Paragraphs in cells use the same hash as those outside.
      if (QTextList *list = t.lists.value(block.listKey))
        list->add(cursor.block());
      else
        t.lists.insert(block.listKey, cursor.createList(block.listFormat));
    }
  }

  void endRow() {
    Target &t = target();
    if (!t.rowCells.isEmpty() && t.rowCells.last().isEmpty())
      t.rowCells.removeLast();  // the cell after the last \cell is not one
    if (t.rows.size() >= 100000)
      fail(QStringLiteral("a table has more than 100000 rows"), m_pos);
    // The cells are moved out but the definition is copied, since the next row may rely on it.
    t.rows.append(RowOut{t.rowDef, std::exchange(t.rowCells, {})});
  }

  void flushTable(Target &t) {
    // Cells read without a closing \row still make a row, unless all there is is one empty cell.
    if (!t.rowCells.isEmpty() && !(t.rowCells.size() == 1 && t.rowCells.first().isEmpty()))
      t.rows.append(RowOut{t.rowDef, std::exchange(t.rowCells, {})});
    t.rowCells.clear();
    if (t.rows.isEmpty())
      return;
    const QList<RowOut> rows = std::exchange(t.rows, {});

    // The grid: every cell edge of every row; a cell spans the columns between its edges.
    std::vector<QList<int>> edges(rows.size());
    std::set<int> all;
    int left = rows.first().def.left;
    for (qsizetype r = 0; r < rows.size(); ++r) {
      const RowOut &row = rows.at(r);
      int previous = row.def.left;
      const qsizetype cellCount = std::max(row.def.cells.size(), row.cells.size());
      for (qsizetype c = 0; c < cellCount; ++c) {
        // A cell with text but no definition gets 1440 twips, one inch.
        int right = c < row.def.cells.size() ? row.def.cells.at(c).right : previous + 1440;
        // Edges must rise within a row, or a cell would have no column: an edge at 1500 after one
        // at 2000 becomes 2001.
        if (right <= previous)
          right = previous + 1;
        edges[r].append(right);
        all.insert(right);
        previous = right;
      }
      left = std::min(left, row.def.left);
    }
    const std::vector<int> grid(all.begin(), all.end());
    const int columns = std::max<int>(1, int(grid.size()));
    if (columns > m_limits.maxTableColumns)
      fail(QStringLiteral("a table has more than %1 columns").arg(m_limits.maxTableColumns), m_pos);
    // Meant for edges taken from the grid, for which it finds the exact index.
    const auto columnOf = [&](int edge) {
      return int(std::lower_bound(grid.begin(), grid.end(), edge) - grid.begin());
    };

    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellSpacing(0);
    tf.setBorderCollapse(true);
    // Padding and alignment hold for a Qt table as a whole, so the first row decides them.
    const RowDef &first = rows.first().def;
    tf.setCellPadding(first.gap >= 0 ? first.gap / kTwips : 0);
    if (left != 0)
      tf.setLeftMargin(left / kTwips);
    tf.setAlignment(first.align);
    QList<QTextLength> widths;
    int previousEdge = left;
    // Each width is the distance to the edge before it: the grid 1000, 2000, 4000 with the left at
    // 0 gives 50, 50 and 100 points.
    for (int edge : grid) {
      widths.append(QTextLength(QTextLength::FixedLength, (edge - previousEdge) / kTwips));
      previousEdge = edge;
    }
    tf.setColumnWidthConstraints(widths);
    int headers = 0;
    // Qt knows header rows only at the top, so counting stops at the first row that is not one.
    while (headers < rows.size() && rows.at(headers).def.header)
      ++headers;
    if (headers > 0)
      tf.setHeaderRowCount(headers);

    // A table put at the end of a paragraph goes below it; at the start of a document part Qt keeps
    // an empty paragraph above it (the writer leaves that one out).
    t.fresh = false;
    QTextTable *table = t.cursor.insertTable(int(rows.size()), columns, tf);

    // Cells: their formats and text first, then the merges (a cell's span does not survive a later
    // change of its format). A vertically merged cell continues the one above whose first column
    // is the same.
    struct Merge {
      int row;
      int column;
      int rows;
      int columns;
    };
    std::vector<Merge> merges;
    // Holds places in the merges vector, so that a continuing cell further down can lengthen the
    // merge it belongs to.
    std::vector<int> openVertical(columns, -1);  // per column: the merge begun above, -1 none
    for (int r = 0; r < rows.size(); ++r) {
      const RowOut &row = rows.at(r);
      int startEdge = row.def.left;
      int c = 0;
      while (c < edges[r].size()) {
        int endEdge = edges[r].at(c);
        const CellDef def = c < row.def.cells.size() ? row.def.cells.at(c) : CellDef();
        const QList<BlockOut> content = c < row.cells.size() ? row.cells.at(c) : QList<BlockOut>();
        int next = c + 1;
        // Old-style horizontal merges: the cells marked as continuing join this one.
        while (def.hMergeFirst && next < edges[r].size() && next < row.def.cells.size() &&
               row.def.cells.at(next).hMerge) {
          // The joined cells lend only their width; c jumps past them below, so text of their own
          // is not placed.
          endEdge = edges[r].at(next);
          ++next;
        }
        // Column k lies between edge k-1 (or the table's left) and edge k.
        const int startColumn = int(std::upper_bound(grid.begin(), grid.end(), startEdge) - grid.begin());
        // With the grid 1000, 2000, 4000 a cell from 0 to 2000 starts in column 0 and ends in
        // column 1, a span of 2; the next, from 2000 to 4000, starts and ends in column 2.
        const int endColumn = columnOf(endEdge);
        const int span = std::clamp(endColumn - startColumn + 1, 1, std::max(1, columns - startColumn));
        if (startColumn < columns) {
          // A continuing cell adds a row to the merge above and places no text. Without an open
          // merge in its column it is treated as an ordinary cell.
          if (def.vMerge && openVertical[startColumn] >= 0) {
            ++merges[openVertical[startColumn]].rows;
          } else {
            merges.push_back(Merge{r, startColumn, 1, span});
            // A cell that begins no vertical merge closes the one that was open in its column.
            openVertical[startColumn] = def.vMergeFirst ? int(merges.size()) - 1 : -1;
            // The cell's format lives in its first paragraph's character format: set after the text.
            QTextTableCell cell = table->cellAt(r, startColumn);
            QTextCursor cellCursor = cell.firstCursorPosition();
            bool fresh = true;
            for (const BlockOut &block : content)
              putBlock(t, cellCursor, fresh, block);
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            if (def.background)
              cf.setBackground(*def.background);
            if (def.verticalAlign == 1)
              cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            else if (def.verticalAlign == 2)
              cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
            // Sides at -1 are left alone, and since the table's own border is 0 they stay bare.
            if (def.borders[0] >= 0) {
              cf.setTopBorder(def.borders[0] / kTwips);
              cf.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            if (def.borders[1] >= 0) {
              cf.setLeftBorder(def.borders[1] / kTwips);
              cf.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            if (def.borders[2] >= 0) {
              cf.setBottomBorder(def.borders[2] / kTwips);
              cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            if (def.borders[3] >= 0) {
              cf.setRightBorder(def.borders[3] / kTwips);
              cf.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            cell.setFormat(cf);
          }
        }
        startEdge = endEdge;
        c = next;
      }
    }
    for (const Merge &m : merges)
      if (m.rows > 1 || m.columns > 1)
        table->mergeCells(m.row, m.column, m.rows, m.columns);
    // Qt keeps a block after a table. The cursor goes there, and marking it fresh lets the next
    // paragraph use it instead of adding another.
    t.cursor = table->lastCursorPosition();
    t.cursor.movePosition(QTextCursor::NextBlock);
    t.fresh = true;
  }

  // The last paragraph of a document part may end without a paragraph mark.
  void finishTarget(int index, const State &last) {
    Target &t = *m_targets[index];
    // The state handed in may belong to another target, so a copy is pointed at this one before
    // its paragraph is ended.
    if (!t.runs.isEmpty()) {
      State s = last;
      s.target = index;
      endParagraph(s, false);
    }
    // Needed after the paragraph as well: one inside a table went into a row that still waits, and
    // so do rows that nothing followed.
    flushTable(t);
  }

  // A paragraph's border: a side word (\brdrt, \brdrl, \brdrb, \brdrr or \box for all four) and
  // after it the line's kind, width, distance from the text and colour.
  bool paragraphBorderWord(const QByteArray &w, int p) {
    QTextBlockFormat &f = m_state.para.format;
    static const QByteArray sideWords[] = {"brdrt", "brdrl", "brdrb", "brdrr"};
    for (int side = 0; side < 4; ++side)
      if (w == sideWords[side]) {
        // A named side starts again from the default line, the other sides stay, and the border
        // words that follow describe this one. Closing the cell's side keeps tableWord() from
        // taking them.
        ParagraphBorders borders = paragraphBorders(f);
        borders.box = false;
        borders.sides[side] = ParagraphBorder{};
        setParagraphBorders(f, borders);
        m_paraBorderSide = side;
        m_cellBorderSide = -1;
        return true;
      }
    if (w == "box") {
      ParagraphBorders borders;
      borders.box = true;
      for (auto &side : borders.sides)
        side = ParagraphBorder{};
      setParagraphBorders(f, borders);
      m_paraBorderSide = 4;
      m_cellBorderSide = -1;
      return true;
    }
    // Border words are the paragraph's only while one of its sides is open and no cell side is;
    // otherwise tableWord() gets to see them.
    if (m_paraBorderSide < 0 || m_cellBorderSide >= 0 || !w.startsWith("br"))
      return false;
    ParagraphBorders borders = paragraphBorders(f);
    // Changes the open side, or all four after \box, and passes over sides that have no border.
    // The result is written back, since the borders were read out of the format as a copy.
    const auto change = [&](const std::function<void(ParagraphBorder &)> &set) {
      for (int side = 0; side < 4; ++side)
        if ((m_paraBorderSide == 4 || m_paraBorderSide == side) && borders.sides[side])
          set(*borders.sides[side]);
      setParagraphBorders(f, borders);
      return true;
    };
    if (w == "brdrw")
      return change([p](ParagraphBorder &b) { b.width = std::clamp(p, 0, 255); });
    if (w == "brsp")
      return change([p](ParagraphBorder &b) { b.space = std::clamp(p, 0, 31680); });
    if (w == "brdrcf") {
      // Index 0 is no colour of its own, so the border keeps none.
      const std::optional<QColor> c = p > 0 ? colour(p) : std::nullopt;
      return change([c](ParagraphBorder &b) { b.colour = c; });
    }
    if (w == "brdrnone" || w == "brdrnil") {
      // LibreOffice names the sides it leaves bare.
      for (int side = 0; side < 4; ++side)
        if (m_paraBorderSide == 4 || m_paraBorderSide == side)
          borders.sides[side].reset();
      borders.box = false;
      setParagraphBorders(f, borders);
      return true;
    }
    // The word itself is kept as the line's kind, so kinds not known here are kept too. The length
    // bound stops arbitrary long words.
    if (w.startsWith("brdr") && w != "brdrbtw" && w != "brdrbar" && w.size() <= 16)
      return change([&w](ParagraphBorder &b) { b.kind = w; });
    return false;
  }

  // ---- tables

  bool tableWord(const QByteArray &w, bool hasParam, int p) {
    Target &t = target();
    const auto border = [&](int side) {
      // Opening a cell side closes the paragraph's, so at most one of the two is open. Width 0
      // marks the side as named until \brdrw gives a number.
      m_paraBorderSide = -1;
      m_cellBorderSide = side;
      t.cellDef.borders[side] = 0;
      return true;
    };
    if (w == "trowd") {
      // The half-built cell is dropped as well, so properties without a \cellx do not slip into
      // the new row.
      t.rowDef = RowDef();
      t.cellDef = CellDef();
      return true;
    }
    if (w == "cellx") {
      if (t.rowDef.cells.size() >= m_limits.maxTableColumns)
        fail(QStringLiteral("a table row defines more than %1 cells").arg(m_limits.maxTableColumns), m_pos);
      t.cellDef.right = std::clamp(p, -31680 * 4, 31680 * 4);
      // The properties read so far belong to the cell that ends at this edge; the next cell starts
      // from defaults.
      t.rowDef.cells.append(t.cellDef);
      t.cellDef = CellDef();
      m_cellBorderSide = -1;
      return true;
    }
    if (m_state.dest != Dest::Body)
      return false;
    if (w == "cell") {
      flushBytes();
      if (!takeFallback())
        endParagraph(true);
      return true;
    }
    if (w == "row") {
      flushBytes();
      // Has to come before endRow(), which takes the cells gathered so far.
      if (!target().runs.isEmpty())
        endParagraph(true);  // a last cell without its \cell
      endRow();
      return true;
    }
    if (w == "nestcell") {
      // A nested table is not built. Its cells become text of the outer cell, with tabs between
      // them and a line break after each row.
      wordCharacter(u'\t');
      return true;
    }
    if (w == "nestrow") {
      wordCharacter(QChar::LineSeparator);
      return true;
    }
    if (w == "trleft") {
      t.rowDef.left = std::clamp(p, -31680 * 4, 31680 * 4);
      return true;
    }
    if (w == "trgaph") {
      t.rowDef.gap = std::clamp(p, 0, 31680);
      return true;
    }
    if (w == "trqc" || w == "trqr" || w == "trql") {
      t.rowDef.align = w == "trqc" ? Qt::AlignHCenter : w == "trqr" ? Qt::AlignRight : Qt::AlignLeft;
      return true;
    }
    if (w == "trhdr") {
      t.rowDef.header = true;
      return true;
    }
    if (w == "clmgf") {
      t.cellDef.hMergeFirst = true;
      return true;
    }
    if (w == "clmrg") {
      t.cellDef.hMerge = true;
      return true;
    }
    if (w == "clvmgf") {
      t.cellDef.vMergeFirst = true;
      return true;
    }
    if (w == "clvmrg") {
      t.cellDef.vMerge = true;
      return true;
    }
    if (w == "clcbpat") {
      t.cellDef.background = p > 0 ? colour(p) : std::nullopt;
      return true;
    }
    if (w == "clvertalt" || w == "clvertalc" || w == "clvertalb") {
      t.cellDef.verticalAlign = w == "clvertalt" ? 0 : w == "clvertalc" ? 1 : 2;
      return true;
    }
    if (w == "clbrdrt")
      return border(0);
    if (w == "clbrdrl")
      return border(1);
    if (w == "clbrdrb")
      return border(2);
    if (w == "clbrdrr")
      return border(3);
    if (w == "brdrnone" || w == "brdrnil") {
      // Back to -1, so a \brdrw after it finds no side to widen.
      if (m_cellBorderSide >= 0)
        t.cellDef.borders[m_cellBorderSide] = -1;
      return true;
    }
    if (w == "brdrw") {
      if (m_cellBorderSide >= 0 && t.cellDef.borders[m_cellBorderSide] >= 0)
        t.cellDef.borders[m_cellBorderSide] = std::clamp(p, 0, 255);
      return true;
    }
    Q_UNUSED(hasParam);
    return false;
  }

  // ---- special characters

  void specialCharacterWord(const QByteArray &w) {
    if (m_state.dest != Dest::Body)
      return;
    // \line and \column break the line but stay in the paragraph, which is why they map to a line
    // separator and not to a paragraph end.
    static const std::map<QByteArray, char16_t> kCharacters = {{"line", QChar::LineSeparator},
                                                               {"tab", u'\t'},
                                                               {"emdash", 0x2014},
                                                               {"endash", 0x2013},
                                                               {"bullet", 0x2022},
                                                               {"lquote", 0x2018},
                                                               {"rquote", 0x2019},
                                                               {"ldblquote", 0x201C},
                                                               {"rdblquote", 0x201D},
                                                               {"emspace", 0x2003},
                                                               {"enspace", 0x2002},
                                                               {"qmspace", 0x2005},
                                                               {"zwj", 0x200D},
                                                               {"zwnj", 0x200C},
                                                               {"ltrmark", 0x200E},
                                                               {"rtlmark", 0x200F},
                                                               {"column", QChar::LineSeparator}};
    if (w == "page") {
      flushBytes();
      if (takeFallback())
        return;
      // A break inside a paragraph ends it; at a paragraph's start it only moves that paragraph.
      if (!target().runs.isEmpty())
        endParagraph(false);
      // Kept until a paragraph ends, because that paragraph's format is not complete yet.
      m_pageBreakPending = true;
      return;
    }
    const auto it = kCharacters.find(w);
    if (it != kCharacters.end())
      wordCharacter(QChar(it->second));
  }

  // ---- fields

  void fieldResult() {
    Field &field = m_fields[m_state.field];
    const QString instruction = field.instruction.trimmed();
    // The field becomes one object in the text. Skipping holds for the result group only, so
    // reading goes on normally after its closing brace.
    if (const auto name = mergeFieldNameOf(instruction)) {
      field.mergeName = name;
      emitMergeField(field, m_state.chr);
      m_state.skip = true;  // the result is «name», or the value of a merge done elsewhere
      return;
    }
    if (instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
      // Nine is the length of HYPERLINK; the rest holds the target and the switches.
      m_hyperlink = hyperlinkTarget(instruction.mid(9));
      m_hyperlinkField = m_state.field;
      // Set in the result group's own state, so the link ends with that group. The field's index
      // is noted so that \plain can restore it.
      applyHyperlink(m_state.chr);
    }
  }

  void applyHyperlink(QTextCharFormat &f) const {
    f.setAnchor(true);
    f.setAnchorHref(m_hyperlink);
  }

  static QString hyperlinkTarget(const QString &rest) {
    // HYPERLINK "address" or HYPERLINK \l "bookmark"; the address may be unquoted.
    const QStringList parts = SplitInstruction(rest);
    QString address;
    QString bookmark;
    // "letter.rtf" \l "top" gives letter.rtf#top, and \l "top" alone gives #top. Only the first
    // plain word is taken as the address.
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (parts.at(i) == QLatin1String("\\l") && i + 1 < parts.size())
        bookmark = parts.at(++i);
      else if (parts.at(i).startsWith(u'\\'))
        ++i;  // another switch and its argument
      else if (address.isEmpty())
        address = parts.at(i);
    }
    return bookmark.isEmpty() ? address : address + u'#' + bookmark;
  }

  // An instruction's words: quoted ones as one, "\\" inside quotes a backslash.
  static QStringList SplitInstruction(const QString &s) {
    QStringList out;
    qsizetype i = 0;
    while (i < s.size()) {
      while (i < s.size() && s.at(i).isSpace())
        ++i;
      if (i >= s.size())
        break;
      QString word;
      if (s.at(i) == u'"') {
        ++i;
        while (i < s.size() && s.at(i) != u'"') {
          if (s.at(i) == u'\\' && i + 1 < s.size() && (s.at(i + 1) == u'\\' || s.at(i + 1) == u'"'))
            ++i;
          word += s.at(i++);
        }
        // Steps over the closing quote. If there was none, i goes one past the end, and the loop
        // conditions cope with that.
        ++i;
      } else {
        while (i < s.size() && !s.at(i).isSpace())
          word += s.at(i++);
      }
      out << word;
    }
    return out;
  }

  void emitMergeField(Field &field, const QTextCharFormat &base) {
    if (field.emitted)
      return;
    field.emitted = true;
    // A link around the field would otherwise cling to the field's object.
    QTextCharFormat plain = base;
    plain.clearProperty(QTextFormat::AnchorHref);
    plain.clearProperty(QTextFormat::IsAnchor);
    // The name and the instruction travel in the format of this single character.
    bodyText(QString(QChar::ObjectReplacementCharacter),
             mergeFieldFormat(*field.mergeName, field.instruction.trimmed(), plain));
  }

  void endField(const State &popped) {
    Field &field = m_fields[popped.field];
    if (!field.emitted && !field.mergeName) {
      // A field without a result: a merge field still shows; any other shows nothing.
      if (const auto name = mergeFieldNameOf(field.instruction.trimmed())) {
        field.mergeName = name;
        // The outer state is already back, so it is pointed at the field's own target for this one
        // write and then restored.
        const State saved = m_state;
        m_state.target = popped.target;
        emitMergeField(field, field.format);
        m_state = saved;
      }
    }
    // After this a \plain no longer brings the link back.
    if (m_hyperlinkField == popped.field)
      m_hyperlinkField = -1;
  }

  // ---- pictures

  void pictureWord(const QByteArray &w, bool hasParam, int p) {
    Q_UNUSED(hasParam);
    // Refuses a size out of range instead of clamping it, and names the word in the message.
    const auto size = [&](int &field) {
      if (p < 0 || p > m_limits.maxPictureTwips)
        fail(QStringLiteral("a picture's \\%1 of %2 is out of range").arg(QString::fromLatin1(w)).arg(p), m_pos);
      field = p;
    };
    int value = 0;
    if (w == "pngblip")
      m_picture.kind = PictureKind::Png;
    else if (w == "jpegblip")
      m_picture.kind = PictureKind::Jpeg;
    else if (w == "emfblip")
      m_picture.kind = PictureKind::Emf;
    else if (w == "wmetafile")
      m_picture.kind = PictureKind::Wmf, m_picture.kindArgument = p;
    else if (w == "dibitmap" || w == "wbitmap")
      m_picture.kind = PictureKind::Bitmap, m_picture.kindArgument = p;
    else if (w == "macpict")
      m_picture.kind = PictureKind::MacPict;
    else if (w == "pmmetafile")
      m_picture.kind = PictureKind::Os2Meta, m_picture.kindArgument = p;
    else if (w == "picw")
      size(m_picture.sourceWidth);
    else if (w == "pich")
      size(m_picture.sourceHeight);
    else if (w == "picwgoal") {
      size(value);
      m_pictureGoal.setWidth(value);
    } else if (w == "pichgoal") {
      size(value);
      m_pictureGoal.setHeight(value);
    } else if (w == "picscalex" || w == "picscaley") {
      // Percent, with 100 meaning unscaled.
      if (p < 1 || p > 10000)
        fail(QStringLiteral("a picture's \\%1 of %2 is out of range").arg(QString::fromLatin1(w)).arg(p), m_pos);
      (w == "picscalex" ? m_pictureScale.rwidth() : m_pictureScale.rheight()) = p;
    }
  }

  void pictureHex(char c) {
    const int d = hexDigit(c);
    if (d < 0) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return;
      fail(QStringLiteral("a picture holds a character that is not a hex digit"), m_pos - 1);
    }
    // A byte needs two calls: the 4 of "4F" waits here, and the F completes 4 * 16 + 15 = 79.
    // Blanks and line ends may stand between the two.
    if (m_hexHigh < 0) {
      m_hexHigh = d;
      return;
    }
    if (m_picture.data.size() >= m_limits.maxBinary)
      fail(QStringLiteral("a picture is larger than %1 MB").arg(m_limits.maxBinary / (1024 * 1024)), m_pos);
    m_picture.data.append(char(m_hexHigh * 16 + d));
    m_hexHigh = -1;
  }

  void endPicture(const State &popped) {
    // A waiting first digit means that half a byte is missing.
    if (m_hexHigh >= 0)
      fail(QStringLiteral("a picture's hex data has an odd number of digits"), m_pos - 1);
    if (popped.hidden)
      return;
    Picture &pic = m_picture;
    // The shown size: the goal size scaled, else the picture's own at 96 dpi (a metafile's
    // extent is in hundredths of a millimetre).
    QSizeF twips;
    const bool metafile = pic.kind == PictureKind::Wmf || pic.kind == PictureKind::Emf;
    // The goal is used only when both sides are given. Otherwise a metafile 2540 units wide
    // becomes 1440 twips, and a bitmap of 96 pixels becomes 96 * 15, the same inch.
    if (m_pictureGoal.width() > 0 && m_pictureGoal.height() > 0)
      twips = QSizeF(m_pictureGoal.width(), m_pictureGoal.height());
    else if (metafile)
      twips = QSizeF(pic.sourceWidth * 1440.0 / 2540.0, pic.sourceHeight * 1440.0 / 2540.0);
    else
      twips = QSizeF(pic.sourceWidth * 15.0, pic.sourceHeight * 15.0);
    twips = QSizeF(twips.width() * m_pictureScale.width() / 100.0, twips.height() * m_pictureScale.height() / 100.0);
    // Tested after scaling, because a goal and a scale that each passed their own check can still
    // multiply to too much.
    if (twips.width() > m_limits.maxPictureTwips || twips.height() > m_limits.maxPictureTwips)
      fail(QStringLiteral("a picture is shown larger than %1 inches").arg(m_limits.maxPictureTwips / 1440), m_pos);
    // Rounded to whole twips first, so that the size in points stands for a whole number in the
    // file's unit.
    pic.size = QSizeF(std::round(twips.width()) / kTwips, std::round(twips.height()) / kTwips);
    QImage image;
    // Only these two kinds are decoded here; the others go on with a null image.
    if (pic.kind == PictureKind::Png || pic.kind == PictureKind::Jpeg) {
      QString why;
      image = pictureImage(pic, &why);
      if (!why.isEmpty())
        fail(QStringLiteral("a picture cannot be shown: %1").arg(why), m_pos - 1);
      if (image.width() > m_limits.maxPictureSide || image.height() > m_limits.maxPictureSide)
        fail(QStringLiteral("a picture is larger than %1 pixels each way").arg(m_limits.maxPictureSide), m_pos - 1);
      // Without a size in the file the pixels decide at 96 dpi: 96 pixels are 72 points.
      if (pic.size.isEmpty())
        pic.size = QSizeF(image.width() * 0.75, image.height() * 0.75);
    }
    // The outer state is back already, so this asks where the picture stands. One inside a list
    // table, for example, is read and checked but not shown.
    if (m_state.dest != Dest::Body && m_state.dest != Dest::ShapeValue && m_state.dest != Dest::Shape &&
        m_state.dest != Dest::ShapeProp)
      return;
    // The picture goes to the document of the current target, the same one that receives the
    // character below.
    const QTextImageFormat format = addPicture(m_targets[m_state.target]->doc, pic, image);
    QTextCharFormat shown = format;
    bodyText(QString(QChar::ObjectReplacementCharacter), shown);
  }

  void endShapeProperty() {
    // Name and value came from the two groups inside, and only now are both there. Other
    // properties are read and dropped. A shape's description waits for a picture that opens later
    // in the shape.
    const QString name = m_shapePropName.trimmed();
    if (name.compare(QLatin1String("wzDescription"), Qt::CaseInsensitive) == 0) {
      if (m_shapePropInPicture)
        m_picture.description = m_shapePropValue;
      else
        m_shapeDescription = m_shapePropValue;
    }
  }

  const QByteArray &m_in;
  RichDocument &m_doc;
  const RtfLimits m_limits;
  qsizetype m_pos = 0;
  State m_state;
  std::vector<State> m_stack;
  // Held by pointer, so a reference to a Target stays good when a header adds another one.
  std::vector<std::unique_ptr<Target>> m_targets;
  std::set<QTextDocument *> m_partsSeen;
  bool m_starred = false;
  int m_fallback = 0;

  int m_documentCodePage = 1252;
  int m_defaultFontNumber = -1;
  QHash<int, int> m_fontIndex;  // \fN's N to the font's place in the table
  bool m_fontEntryOpen = false;
  bool m_fontNameDone = false;
  // Bytes not yet decoded, all of the code page in the next member.
  QByteArray m_bytes;
  int m_bytesCodePage = 1252;
  CodePageDecoder m_decoder;

  int m_red = 0, m_green = 0, m_blue = 0;
  bool m_colourSeen = false;

  QString m_styleName;
  bool m_styleNameDone = false;
  int m_styleId = 0;
  RtfStyle::Kind m_styleKind = RtfStyle::Paragraph;
  int m_styleBasedOn = -1;
  int m_styleNext = -1;

  // Shared by level texts, shape names and values, and \pn texts; each clears it on entry, so only
  // one may gather at a time.
  QString m_collected;
  ListDef m_list;
  int m_listId = 0;
  ListLevelDef m_level;
  std::map<int, ListDef> m_lists;
  // The N of \lsN to a list id, which leads into m_lists.
  std::map<int, int> m_overrides;
  int m_overrideListId = 0;
  int m_overrideNumber = 0;

  std::vector<Field> m_fields;
  QString m_hyperlink;
  // The field whose result is a link now, -1 when none is; only \plain asks for it.
  int m_hyperlinkField = -1;

  Picture m_picture;
  QSize m_pictureGoal;
  QSize m_pictureScale{100, 100};
  int m_hexHigh = -1;
  QString m_shapePropName;
  QString m_shapePropValue;
  QString m_shapeDescription;
  bool m_shapePropInPicture = false;

  // The cell side the next border words describe, -1 for none. It and the paragraph's side are
  // never both open.
  int m_cellBorderSide = -1;
  int m_paraBorderSide = -1;  // the paragraph border side the next border words describe; 4 for \box
  bool m_sectionSeen = false;
  // Set by \page, used up by the next paragraph that ends.
  bool m_pageBreakPending = false;
};

// Where in the file an offset lies, counting lines from 1.
void locate(const QByteArray &in, qint64 offset, int &line, int &column) {
  line = 1;
  column = 1;
  // An offset at or past the end is allowed, as a file that ends early reports its size.
  const qint64 end = std::min<qint64>(offset, in.size());
  qint64 lineStart = 0;
  for (qint64 i = 0; i < end; ++i)
    if (in.at(i) == '\n') {
      ++line;
      lineStart = i + 1;
    }
  column = int(end - lineStart) + 1;
}

}  // namespace rtfreader

// Only Damage is caught, so any other exception, such as one for lack of memory, passes on to the
// caller. On failure the document may hold the part read before the damage.
RtfReadResult ReadRtf(const QByteArray &rtf, RichDocument &doc, const RtfLimits &limits) {
  RtfReadResult result;
  try {
    rtfreader::Reader(rtf, doc, limits).read();
  } catch (const rtfreader::Damage &damage) {
    result.ok = false;
    result.offset = damage.offset;
    rtfreader::locate(rtf, damage.offset, result.line, result.column);
    result.error = QStringLiteral("line %1, column %2: %3").arg(result.line).arg(result.column).arg(damage.what);
  }
  return result;
}

RtfReadResult ReadRtfFile(const QString &fileName, RichDocument &doc, const RtfLimits &limits) {
  QFile file(fileName);
  RtfReadResult result;
  if (!file.open(QIODevice::ReadOnly)) {
    result.ok = false;
    result.error = QStringLiteral("%1 cannot be read: %2").arg(fileName, file.errorString());
    return result;
  }
  // Asked before readAll(), so a file over the limit is never loaded. Reader checks the size again
  // for callers that pass bytes.
  if (file.size() > limits.maxInput) {
    result.ok = false;
    result.error = QStringLiteral("%1 is larger than %2 MB").arg(fileName).arg(limits.maxInput / (1024 * 1024));
    return result;
  }
  result = ReadRtf(file.readAll(), doc, limits);
  // Only the message gains the file name; offset, line and column stay as ReadRtf() set them.
  if (!result.ok)
    result.error = QStringLiteral("%1, %2").arg(fileName, result.error);
  return result;
}

}  // namespace kivo

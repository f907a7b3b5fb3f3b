// The RTF writer: the tables first (fonts, colours, styles, lists), then the page, headers and
// footers and the body, one paragraph or table row to a line.
#include "richtext/RtfWriter.h"

#include "richtext/BlockUnits.h"

#include "richtext/MergeFields.h"
#include "richtext/ParagraphBorders.h"
#include "richtext/Pictures.h"
#include "richtext/RtfCodePages.h"

#include "common/Windows1252.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kivo {

namespace rtfwriter {

// RTF readers skip raw line breaks, so this only lays the file out and can go between any two
// pieces of output. It also ends a control word, which picture() relies on.
constexpr char kEndLine[] = "\r\n";

// A twip is a twentieth of a point, so 12.5 points becomes 250. Halves round away from zero, the
// same way for negative indents.
int twips(double points) { return int(std::lround(points * 20.0)); }

QByteArray number(qint64 n) { return QByteArray::number(n); }

// The values are RTF's \levelnfc codes. listTables() compares the result with 23 to choose between
// a bullet and a number, so all three bullet styles must keep sharing that code. Decimal and
// unlisted styles give 0.
int nfcOf(QTextListFormat::Style style) {
  switch (style) {
  case QTextListFormat::ListUpperRoman: return 1;
  case QTextListFormat::ListLowerRoman: return 2;
  case QTextListFormat::ListUpperAlpha: return 3;
  case QTextListFormat::ListLowerAlpha: return 4;
  case QTextListFormat::ListDisc:
  case QTextListFormat::ListCircle:
  case QTextListFormat::ListSquare: return 23;
  default: return 0;
  }
}

QByteArray pnStyleWord(QTextListFormat::Style style) {
  switch (style) {
  case QTextListFormat::ListUpperRoman: return "\\pnucrm";
  case QTextListFormat::ListLowerRoman: return "\\pnlcrm";
  case QTextListFormat::ListUpperAlpha: return "\\pnucltr";
  case QTextListFormat::ListLowerAlpha: return "\\pnlcltr";
  default: return "\\pndec";
  }
}

// Turns a RichDocument into RTF bytes in two passes. The first walks the document parts and styles
// and gathers each font, colour and list into tables; the second writes those tables and then the
// text, which refers to them by index. The order matters because RTF puts the tables ahead of the
// text: a font or colour first met while writing the body would get an index that the finished
// table lacks. Output gathers in m_out, which is not cleared, so one Writer serves one write()
// call.
class Writer {
public:
  // The font and colour tables start as copies of the document's own, so the indices it already
  // uses stay valid and new entries go on the end without changing the document.
  explicit Writer(const RichDocument &doc) : m_doc(doc), m_fonts(doc.fonts), m_colours(doc.colours) {}

  QByteArray write() {
    for (QTextDocument *part : m_doc.parts())
      collect(part);
    // Style formats are written into the style sheet with font and colour indices too, so a font
    // used by a style alone must also be in the table.
    for (const RtfStyle &style : m_doc.styles) {
      collectChar(style.charFormat);
      collectBlock(style.blockFormat);
    }
    // The clamp below needs at least one font: with an empty list its upper bound would be -1,
    // under its lower bound of 0.
    if (m_fonts.isEmpty())
      m_fonts.append(RtfFont{QStringLiteral("Arial"), "fswiss", 0, -1, 0});

    QByteArray &o = m_out;
    const int defaultFont = std::clamp(m_doc.defaultFont, 0, int(m_fonts.size()) - 1);
    o += "{\\rtf1\\ansi\\ansicpg1252\\deff" + number(defaultFont) + "\\deftab" + number(m_doc.page.defaultTab) +
         kEndLine;
    fontTable();
    colourTable();
    styleSheet();
    listTables();
    pageLine();
    outlineLevels();
    part("\\header", m_doc.header());
    part("\\footer", m_doc.footer());
    part("\\headerf", m_doc.firstPageHeader());
    part("\\footerf", m_doc.firstPageFooter());
    frame(m_doc.body(), m_doc.body()->rootFrame());
    o += "}";
    o += kEndLine;
    return o;
  }

private:
  // ---- what the tables must hold

  void collect(QTextDocument *doc) {
    // Walking from block to block passes through table cells and inner frames as well, so the
    // frame walk further down is needed only for cell backgrounds.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      collectBlock(b.blockFormat());
      // The block's own character format matters for an empty paragraph, which has no fragments
      // and is written by paragraph() with this format.
      collectChar(b.charFormat());
      for (auto it = b.begin(); !it.atEnd(); ++it)
        collectChar(it.fragment().charFormat());
      // Each list gets its number when first met, counting from 1. That number is its place in
      // m_lists plus one, and listTables() relies on this when it writes the ids.
      if (QTextList *list = b.textList(); list && !m_listIds.contains(list)) {
        m_listIds.insert(list, int(m_lists.size()) + 1);
        m_lists.append(list);
      }
    }
    for (QTextFrame *f : doc->rootFrame()->childFrames())
      collectFrame(f);
  }

  // A merged cell comes up once for each grid position it covers. That does no harm, as
  // colourIndex() finds the colour it added the first time.
  void collectFrame(QTextFrame *f) {
    if (auto *table = qobject_cast<QTextTable *>(f))
      for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c)
          if (const QBrush b = table->cellAt(r, c).format().background(); b.style() != Qt::NoBrush)
            colourIndex(b.color());
    for (QTextFrame *child : f->childFrames())
      collectFrame(child);
  }

  // The conditions here match those in charProps(). A new property there that writes a font or
  // colour index must be gathered here too, or its entry comes too late for the table.
  void collectChar(const QTextCharFormat &f) {
    fontOf(f);
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      colourIndex(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      colourIndex(f.background().color());
  }

  // The counterpart of blockProps() and borderProps(): it gathers the paragraph shading and the
  // colour of each border side that has one.
  void collectBlock(const QTextBlockFormat &f) {
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      colourIndex(f.background().color());
    const ParagraphBorders borders = paragraphBorders(f);
    for (const auto &side : borders.sides)
      if (side && side->colour)
        colourIndex(*side->colour);
  }

  // The font table index of a format's font; -1 when it names none.
  int fontOf(const QTextCharFormat &f) {
    QString family;
    // The newer list property wins and only its first family is used, since an RTF run names a
    // single font. The older single-name property is the fallback.
    if (f.hasProperty(QTextFormat::FontFamilies)) {
      const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
      if (!families.isEmpty())
        family = families.first();
    }
    if (family.isEmpty() && f.hasProperty(QTextFormat::FontFamily))
      family = f.stringProperty(QTextFormat::FontFamily);
    family = family.trimmed();  // the font table's names end at their ";" and lose outer blanks
    if (family.isEmpty())
      return -1;
    // The cache spares a scan of the font table for each run of text. It is filled on first use,
    // and when the table holds a name twice both lookups lead to the first entry.
    if (const auto it = m_fontIndex.constFind(family); it != m_fontIndex.cend())
      return *it;
    int index = -1;
    for (qsizetype i = 0; i < m_fonts.size() && index < 0; ++i)
      if (m_fonts.at(i).name == family)
        index = int(i);
    if (index < 0) {
      m_fonts.append(RtfFont{family, "fnil", 0, -1, 0});
      index = int(m_fonts.size()) - 1;
    }
    m_fontIndex.insert(family, index);
    return index;
  }

  // Finds a colour or adds it. Colours are compared as opaque RGB, so two that differ only in
  // alpha share one entry, and the empty automatic entries are passed over so that black does not
  // match them.
  int colourIndex(const QColor &c) {
    const QColor rgb = c.toRgb();
    for (qsizetype i = 0; i < m_colours.size(); ++i)
      if (m_colours.at(i) && m_colours.at(i)->rgb() == rgb.rgb())
        return int(i);
    // In an empty table the first real colour therefore gets index 1, not 0.
    if (m_colours.isEmpty())
      m_colours.append(std::nullopt);  // entry 0 stays the automatic colour
    m_colours.append(QColor(rgb.red(), rgb.green(), rgb.blue()));
    return int(m_colours.size()) - 1;
  }

  // ---- the tables

  void fontTable() {
    m_out += "{\\fonttbl";
    // Fonts are numbered by their position, which is the same index that fontOf() returns and
    // charProps() writes after \f. The list must not be reordered between the two.
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
      const RtfFont &f = m_fonts.at(i);
      m_out += "{\\f" + number(i) + "\\" + (f.family.isEmpty() ? QByteArray("fnil") : f.family) + "\\fcharset" +
               number(f.charset);
      if (f.pitch >= 0)
        m_out += "\\fprq" + number(f.pitch);
      if (f.codePage > 0)
        m_out += "\\cpg" + number(f.codePage);
      m_out += " " + text(f.name, true) + ";}";
    }
    m_out += "}";
    m_out += kEndLine;
  }

  void colourTable() {
    if (m_colours.isEmpty())
      return;
    m_out += "{\\colortbl";
    // An entry without a colour is written as a bare semicolon, so automatic followed by red gives
    // "{\colortbl;\red255\green0\blue0;}". Leaving it out would shift every later index by one.
    for (const auto &c : m_colours) {
      if (c)
        m_out += "\\red" + number(c->red()) + "\\green" + number(c->green()) + "\\blue" + number(c->blue());
      m_out += ";";
    }
    m_out += "}";
    m_out += kEndLine;
  }

  void styleSheet() {
    if (m_doc.styles.isEmpty())
      return;
    m_out += "{\\stylesheet";
    for (const RtfStyle &s : m_doc.styles) {
      // Character styles carry \* so that a reader which does not know them skips the whole group
      // instead of showing the style's name as text.
      m_out += QByteArray(s.kind == RtfStyle::Character ? "{\\*\\cs" : "{\\s") + number(s.id);
      if (s.basedOn >= 0)
        m_out += "\\sbasedon" + number(s.basedOn);
      if (s.next >= 0)
        m_out += "\\snext" + number(s.next);
      if (s.kind == RtfStyle::Paragraph)
        m_out += blockProps(s.blockFormat);
      m_out += charProps(s.charFormat);
      m_out += " " + text(s.name, true) + ";}";
    }
    m_out += "}";
    m_out += kEndLine;
  }

  // Builds the \leveltext and \levelnumbers pair of one list level. The text starts with its
  // length as a byte, and the number's place is held by a character whose code is the level
  // itself. Level 0 with "." after it gives \'02\'00. for the text and \'01 for the position.
  static QByteArray levelText(const QString &before, int level, const QString &after, bool bullet, QChar bulletChar) {
    QString t = bullet ? QString(bulletChar) : before + QChar(char16_t(level)) + after;
    QByteArray out = "{\\leveltext\\'" + QByteArray::number(int(t.size()) & 0xFF, 16).rightJustified(2, '0');
    for (QChar c : t) {
      // Levels run from 0 to 8, so a code under 9 is the placeholder and must go out as a hex
      // byte; appendEscaped() would drop it as a control character.
      if (c.unicode() < 9)
        out += "\\'0" + number(c.unicode());
      else
        out += escapeChar(c, true);
    }
    out += ";}";
    // A bullet has no number in it, so its list of positions stays empty. Otherwise the position
    // counts from 1, after the text before it: "(" in front of the number gives \'02.
    if (bullet)
      out += "{\\levelnumbers;}";
    else
      out += "{\\levelnumbers\\'" + QByteArray::number(int(before.size()) + 1, 16).rightJustified(2, '0') + ";}";
    return out;
  }

  // Writes one list definition for each QTextList, then one override that points at it. The
  // definition id, the override number and the \ls in paragraph() are all the same value, position
  // plus one.
  void listTables() {
    if (m_lists.isEmpty())
      return;
    m_out += "{\\*\\listtable";
    m_out += kEndLine;
    for (qsizetype i = 0; i < m_lists.size(); ++i) {
      const QTextListFormat f = m_lists.at(i)->format();
      // Qt counts list indents from 1 and RTF levels from 0, so indent 2 is level 1. Indents
      // outside 1 to 9 are pulled into range, and paragraph() must use the same sum for \ilvl or
      // its text would land on a level without the list's format.
      const int used = std::clamp(f.indent(), 1, 9) - 1;
      m_out += "{\\list\\listtemplateid" + number(i + 1) + "\\listhybrid";
      // All nine levels are written although a QTextList has just one. The others get plain
      // decimal numbers with a dot, and each level indents 720 twips further than the one before.
      for (int level = 0; level < 9; ++level) {
        const bool mine = level == used;
        const int nfc = mine ? nfcOf(f.style()) : 0;
        const int start = mine && f.hasProperty(kListStartProperty) ? f.intProperty(kListStartProperty) : 1;
        const QChar bulletChar = f.style() == QTextListFormat::ListCircle   ? QChar(0x25E6)
                                 : f.style() == QTextListFormat::ListSquare ? QChar(0x25AA)
                                                                            : QChar(0x2022);
        m_out += "{\\listlevel\\levelnfc" + number(nfc) + "\\leveljc0\\levelfollow0\\levelstartat" + number(start) +
                 levelText(mine ? f.numberPrefix() : QString(), level, mine ? f.numberSuffix() : QStringLiteral("."),
                           nfc == 23, bulletChar) +
                 "\\fi-360\\li" + number(720 * (level + 1)) + "}";
      }
      m_out += "\\listid" + number(i + 1) + "}";
      m_out += kEndLine;
    }
    m_out += "}";
    m_out += kEndLine;
    m_out += "{\\*\\listoverridetable";
    for (qsizetype i = 0; i < m_lists.size(); ++i)
      m_out += "{\\listoverride\\listid" + number(i + 1) + "\\listoverridecount0\\ls" + number(i + 1) + "}";
    m_out += "}";
    m_out += kEndLine;
  }

  // The page model's measures go out unconverted, unlike the point values elsewhere that pass
  // through twips().
  void pageLine() {
    const PageModel &p = m_doc.page;
    m_out += "\\paperw" + number(p.paperWidth) + "\\paperh" + number(p.paperHeight) + "\\margl" + number(p.marginLeft) +
             "\\margr" + number(p.marginRight) + "\\margt" + number(p.marginTop) + "\\margb" + number(p.marginBottom) +
             "\\headery" + number(p.headerDistance) + "\\footery" + number(p.footerDistance);
    if (p.landscape)
      m_out += "\\landscape";
    if (p.titlePage)
      m_out += "\\titlepg";
    m_out += kEndLine;
  }

  void outlineLevels() {
    // RTF has nine of these levels, numbered from 1, so further entries are left out.
    for (qsizetype i = 0; i < m_doc.outlineLevels.size() && i < 9; ++i) {
      const OutlineLevel &l = m_doc.outlineLevels.at(i);
      m_out += "{\\*\\pnseclvl" + number(i + 1) + pnStyleWord(l.style) + "\\pnstart" + number(l.start) + "\\pnindent" +
               number(l.indent);
      if (l.hanging)
        m_out += "\\pnhang";
      if (!l.before.isEmpty())
        m_out += "{\\pntxtb " + text(l.before, true) + "}";
      if (!l.after.isEmpty())
        m_out += "{\\pntxta " + text(l.after, true) + "}";
      m_out += "}";
      // Two levels share a line: with three levels a break follows the second and the third.
      if (i % 2 == 1 || i + 1 == m_doc.outlineLevels.size())
        m_out += kEndLine;
    }
  }

  // A part the document does not have is left out altogether, so the file does not declare an
  // empty header or footer.
  void part(const char *word, QTextDocument *doc) {
    if (!doc)
      return;
    m_out += QByteArray("{") + word;
    m_out += kEndLine;
    frame(doc, doc->rootFrame());
    m_out += "}";
    m_out += kEndLine;
  }

  // ---- paragraphs and tables

  void frame(QTextDocument *doc, QTextFrame *f) {
    bool first = true;
    for (auto it = f->begin(); !it.atEnd(); ++it) {
      if (QTextFrame *child = it.currentFrame()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
          writeTable(doc, table);
        else
          frame(doc, child);
      } else {
        const QTextBlock b = it.currentBlock();
        // Qt keeps an empty paragraph above a table that starts a document: not the file's.
        auto next = it;
        // The look ahead moves a copy, so the loop's own iterator stays where it is.
        ++next;
        // A block's length counts its end mark, so 1 means empty. Only the first item of a frame
        // can be dropped this way; an empty paragraph between text and a table is written.
        const bool tableFollows = !next.atEnd() && qobject_cast<QTextTable *>(next.currentFrame());
        if (!(first && tableFollows && b.length() <= 1))
          paragraph(doc, b, false, false);
      }
      first = false;
    }
  }

  // Writes one paragraph with all its formatting. As \pard\plain resets both paragraph and
  // character state, nothing carries over from the paragraph before, and each property that is set
  // must be written again.
  void paragraph(QTextDocument *doc, const QTextBlock &b, bool inTable, bool lastInCell) {
    QByteArray &o = m_out;
    o += "\\pard\\plain";
    if (inTable)
      o += "\\intbl";
    o += blockProps(b.blockFormat());
    if (QTextList *list = b.textList())
      o += "\\ls" + number(m_listIds.value(list)) + "\\ilvl" + number(std::clamp(list->format().indent(), 1, 9) - 1);
    if (b.length() <= 1) {
      // With no text to carry it, the character format is written straight into the paragraph, so
      // that an empty line keeps its font and size.
      o += charProps(b.charFormat());
    } else {
      QList<QTextFragment> fragments;
      for (auto it = b.begin(); !it.atEnd(); ++it)
        fragments.append(it.fragment());
      // The fragments are in a list so that a link can look ahead by index. The inner loop accepts
      // the fragment it starts on, so end is past i and the outer loop moves on.
      for (qsizetype i = 0; i < fragments.size();) {
        const QTextCharFormat f = fragments.at(i).charFormat();
        if (f.isAnchor() && !f.anchorHref().isEmpty()) {
          // One field for the run of fragments that link to the same place.
          const QString href = f.anchorHref();
          qsizetype end = i;
          while (end < fragments.size() && fragments.at(end).charFormat().isAnchor() &&
                 fragments.at(end).charFormat().anchorHref() == href)
            ++end;
          // The address is escaped twice, first for the field and then for RTF, so one backslash
          // in it becomes four in the file. The blank after \fldrslt closes that word before the
          // link's text.
          o += "{\\field{\\*\\fldinst HYPERLINK \"" + text(fieldArgument(href), true) + "\"}{\\fldrslt ";
          for (qsizetype k = i; k < end; ++k)
            fragment(doc, fragments.at(k));
          o += "}}";
          i = end;
        } else {
          fragment(doc, fragments.at(i));
          ++i;
        }
      }
    }
    // \cell ends the last paragraph of a cell itself. Writing \par as well would leave an extra
    // empty paragraph in the cell.
    o += lastInCell ? "\\cell" : "\\par";
    o += kEndLine;
  }

  // Writes one run of text. Its properties sit inside braces so that they end with the run: bold
  // "Hi" becomes "{\b Hi}". The body is built first because its first character decides whether a
  // blank must follow the properties.
  void fragment(QTextDocument *doc, const QTextFragment &fr) {
    const QTextCharFormat f = fr.charFormat();
    const QByteArray props = charProps(f);
    const bool cp1252 = fontIsCp1252(f);
    const QString s = fr.text();
    QByteArray body;
    for (QChar c : s) {
      // Qt stores each inline object as this one character and keeps the details in the run's
      // format.
      if (c == QChar::ObjectReplacementCharacter)
        body += object(doc, f);
      else
        appendEscaped(body, c, cp1252);
    }
    if (props.isEmpty())
      appendText(body);
    else
      m_out += "{" + props + (body.startsWith('{') || body.startsWith('\\') ? "" : " ") + body + "}";
  }

  // Returns a merge field or a picture as RTF. The field keeps its stored instruction, and one is
  // built from its name only when that is empty. An object of another kind gives nothing, so its
  // character leaves no trace in the file.
  QByteArray object(QTextDocument *doc, const QTextCharFormat &f) {
    if (isMergeField(f)) {
      QString instruction = f.stringProperty(kMergeFieldInstructionProperty);
      if (instruction.isEmpty())
        instruction = mergeFieldInstruction(mergeFieldName(f));
      return "{\\field{\\*\\fldinst " + text(instruction, true) + "}{\\fldrslt " +
             text(mergeFieldDisplayText(f, false), true) + "}}";
    }
    if (f.isImageFormat())
      return picture(doc, f.toImageFormat());
    return QByteArray();
  }

  QByteArray picture(QTextDocument *doc, const QTextImageFormat &f) {
    std::optional<Picture> pic = pictureOf(doc, f);
    if (!pic) {
      // An image put in by other means: written as PNG from what Qt draws.
      QImage image;
      const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
      if (v.canConvert<QImage>())
        image = v.value<QImage>();
      else if (v.canConvert<QPixmap>())
        image = v.value<QPixmap>().toImage();
      if (image.isNull())
        image.load(f.name());
      if (image.isNull())
        return QByteArray();
      pic = Picture();
      // The buffer writes straight into the new picture's data, so the picture must exist before
      // this line.
      QBuffer buffer(&pic->data);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      pic->sourceWidth = image.width();
      pic->sourceHeight = image.height();
      // A positive size in the format wins for each direction by itself. Otherwise pixels become
      // points at 96 to the inch: 100 pixels give 75 points, later written as 1500 twips.
      pic->size =
          QSizeF(f.width() > 0 ? f.width() : image.width() * 0.75, f.height() > 0 ? f.height() : image.height() * 0.75);
    }
    QByteArray o = "{\\*\\shppict{\\pict";
    // Shape ids count up from 1025 over the whole file, headers and footers included, so no two
    // pictures share one.
    o += "{\\*\\picprop\\shplid" + number(1025 + m_shapes++) + "{\\sp{\\sn shapeType}{\\sv 75}}";
    if (!pic->description.isEmpty())
      o += "{\\sp{\\sn wzDescription}{\\sv " + text(pic->description, true) + "}}";
    o += "}";
    int w = pic->sourceWidth;
    int h = pic->sourceHeight;
    // The picture is decoded only when its source size is not known, as decoding costs time. A
    // kind that cannot be drawn keeps its values, and negative ones are written as 0.
    if ((w <= 0 || h <= 0) && isDrawable(pic->kind)) {
      const QImage image = pictureImage(*pic);
      w = image.width();
      h = image.height();
    }
    o += "\\picw" + number(std::max(w, 0)) + "\\pich" + number(std::max(h, 0)) + "\\picwgoal" +
         number(twips(pic->size.width())) + "\\pichgoal" + number(twips(pic->size.height()));
    switch (pic->kind) {
    case PictureKind::Png: o += "\\pngblip"; break;
    case PictureKind::Jpeg: o += "\\jpegblip"; break;
    case PictureKind::Emf: o += "\\emfblip"; break;
    case PictureKind::Wmf: o += "\\wmetafile" + number(pic->kindArgument); break;
    case PictureKind::Bitmap: o += "\\dibitmap" + number(pic->kindArgument); break;
    case PictureKind::MacPict: o += "\\macpict"; break;
    case PictureKind::Os2Meta: o += "\\pmmetafile" + number(pic->kindArgument); break;
    }
    // This break must stay: it ends the control word. PNG data starts with the hex digits 89,
    // which directly after \pngblip would be read as that word's number.
    o += kEndLine;
    const QByteArray hex = pic->data.toHex();
    // Each line holds 128 hex digits, or 64 bytes, so no byte is split between lines. A picture of
    // 300 bytes takes five lines, the last with 88 digits.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
      o += hex.mid(i, 128);
      o += kEndLine;
    }
    o += "}}";
    return o;
  }

  // Writes a table row by row. Each row first declares its cells with their right edges and then
  // gives their contents, and the number of \cell words must match the number of \cellx words.
  // Column edges are worked out once and shared by all rows.
  void writeTable(QTextDocument *doc, QTextTable *table) {
    const QTextTableFormat tf = table->format();
    const int columns = table->columns();
    const int left = twips(tf.leftMargin());
    const double textWidth = m_doc.page.textSize().width();
    // Column edges from the widths the table asks for; what it leaves open is shared out.
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    // A width of -1 marks a column that is still open.
    QList<double> widths(columns, -1);
    double fixed = 0;
    int open = 0;
    for (int c = 0; c < columns; ++c) {
      const QTextLength l = c < constraints.size() ? constraints.at(c) : QTextLength();
      if (l.type() == QTextLength::FixedLength)
        widths[c] = l.rawValue();
      else if (l.type() == QTextLength::PercentageLength)
        widths[c] = textWidth * l.rawValue() / 100.0;
      if (widths[c] >= 0)
        fixed += widths[c];
      else
        ++open;
    }
    // Open columns share what the others leave, with a floor of 18 points for a table that is
    // already too wide. For 400 points of text, a fixed 100, a column of 25 percent and two open
    // ones, each open column gets 100.
    for (int c = 0; c < columns; ++c)
      if (widths[c] < 0)
        widths[c] = std::max(18.0, (textWidth - fixed) / std::max(1, open));
    QList<int> edges;
    // Edges are added up in points and rounded only at the end, so rounding errors do not build up
    // from column to column.
    double at = tf.leftMargin();
    for (int c = 0; c < columns; ++c) {
      at += widths[c];
      edges.append(twips(at));
    }

    for (int r = 0; r < table->rows(); ++r) {
      QByteArray &o = m_out;
      o += "\\trowd\\trgaph" + number(twips(tf.cellPadding())) + "\\trleft" + number(left);
      const Qt::Alignment align = tf.alignment() & Qt::AlignHorizontal_Mask;
      if (align & Qt::AlignHCenter)
        o += "\\trqc";
      else if (align & (Qt::AlignRight | Qt::AlignTrailing))
        o += "\\trqr";
      if (r < tf.headerRowCount())
        o += "\\trhdr";
      QList<QTextTableCell> cells;
      // A cell that spans columns is declared once, as one wide cell, and the loop jumps over the
      // columns it covers.
      for (int c = 0; c < columns;) {
        const QTextTableCell cell = table->cellAt(r, c);
        const int span = std::max(1, cell.columnSpan());
        // RTF marks a vertical merge row by row. cellAt() returns the same cell for each row it
        // covers, so a cell whose own row lies above this one continues a merge, and one that
        // spans down from here starts it.
        if (cell.row() < r)
          o += "\\clvmrg";
        else if (cell.rowSpan() > 1)
          o += "\\clvmgf";
        o += cellProps(cell.format().toTableCellFormat());
        // The right edge is that of the last column covered: column 1 with a span of 2 uses
        // edges[2].
        o += "\\cellx" + number(edges.at(std::min(columns, c + span) - 1));
        cells.append(cell);
        c += span;
      }
      o += kEndLine;
      for (const QTextTableCell &cell : cells) {
        // The continued part of a merged cell still needs its own empty \cell. Without it the
        // later cells of the row would move one place to the left, and writing the content again
        // would double the text.
        if (cell.row() < r) {
          o += "\\pard\\plain\\intbl\\cell";
          o += kEndLine;
          continue;
        }
        const QTextBlock last = cell.lastCursorPosition().block();
        // The blocks of neighbouring cells follow one another in the document, so the walk must
        // stop at the cell's last block or it would run into the next cell.
        for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid(); b = b.next()) {
          paragraph(doc, b, true, b == last);
          if (b == last)
            break;
        }
      }
      o += "\\row";
      o += kEndLine;
    }
  }

  // Gives the properties that stand before a cell's \cellx, since \cellx completes the definition
  // and later words belong to the next cell. Top alignment is RTF's default and needs no word.
  QByteArray cellProps(const QTextTableCellFormat &f) {
    QByteArray o;
    if (f.hasProperty(QTextFormat::TextVerticalAlignment)) {
      if (f.verticalAlignment() == QTextCharFormat::AlignMiddle)
        o += "\\clvertalc";
      else if (f.verticalAlignment() == QTextCharFormat::AlignBottom)
        o += "\\clvertalb";
    }
    const struct {
      const char *word;
      QTextFormat::Property width;
    } sides[] = {{"\\clbrdrt", QTextFormat::TableCellTopBorder},
                 {"\\clbrdrl", QTextFormat::TableCellLeftBorder},
                 {"\\clbrdrb", QTextFormat::TableCellBottomBorder},
                 {"\\clbrdrr", QTextFormat::TableCellRightBorder}};
    for (const auto &side : sides)
      if (f.hasProperty(side.width))
        o += QByteArray(side.word) + "\\brdrs\\brdrw" + number(twips(f.doubleProperty(side.width)));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      o += "\\clcbpat" + number(colourIndex(f.background().color()));
    return o;
  }

  // ---- formats

  QByteArray borderProps(const ParagraphBorders &borders) {
    const auto line = [this](const ParagraphBorder &b) {
      QByteArray o = "\\" + b.kind + "\\brdrw" + number(b.width);
      if (b.space)
        o += "\\brsp" + number(b.space);
      if (b.colour)
        o += "\\brdrcf" + number(colourIndex(*b.colour));
      return o;
    };
    // The short \box form can state only one line for all sides, so it is used only when the four
    // are equal. A box with one different side is written side by side.
    if (borders.box && borders.sides[0] && borders.sides[0] == borders.sides[1] &&
        borders.sides[0] == borders.sides[2] && borders.sides[0] == borders.sides[3])
      return "\\box" + line(*borders.sides[0]);
    // The words follow the order of the sides array: top, left, bottom, right.
    static const char *const words[] = {"\\brdrt", "\\brdrl", "\\brdrb", "\\brdrr"};
    QByteArray o;
    for (int side = 0; side < 4; ++side)
      if (borders.sides[side])
        o += words[side] + line(*borders.sides[side]);
    return o;
  }

  // Used for paragraphs and for paragraph styles alike. Most properties are written only when the
  // format sets them, which leaves a style free of values it does not define. Left alignment gets
  // its own word when set, so it differs from no alignment at all.
  QByteArray blockProps(const QTextBlockFormat &f) {
    QByteArray o;
    if (f.hasProperty(kStyleProperty))
      o += "\\s" + number(f.intProperty(kStyleProperty));
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
      const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
      o += a & Qt::AlignHCenter                       ? "\\qc"
           : a & Qt::AlignJustify                     ? "\\qj"
           : a & (Qt::AlignRight | Qt::AlignTrailing) ? "\\qr"
                                                      : "\\ql";
    }
    const auto length = [&](QTextFormat::Property p, const char *word) {
      if (f.hasProperty(p))
        o += QByteArray(word) + number(twips(f.doubleProperty(p)));
    };
    length(QTextFormat::BlockLeftMargin, "\\li");
    length(QTextFormat::BlockRightMargin, "\\ri");
    length(QTextFormat::TextIndent, "\\fi");
    length(QTextFormat::BlockTopMargin, "\\sb");
    length(QTextFormat::BlockBottomMargin, "\\sa");
    if (f.hasProperty(QTextFormat::LineHeightType) && f.hasProperty(QTextFormat::LineHeight)) {
      switch (f.lineHeightType()) {
      case QTextBlockFormat::ProportionalHeight:
        // With \slmult1 the value counts 240ths of a single line, so 150 percent becomes 360.
        o += "\\sl" + number(std::lround(f.lineHeight() * 240.0 / 100.0)) + "\\slmult1";
        break;
      case QTextBlockFormat::MinimumHeight: o += "\\sl" + number(twips(f.lineHeight())) + "\\slmult0"; break;
      // The sign of \sl carries the meaning: positive is a minimum height and negative an exact
      // one. A fixed 14 points is \sl-280.
      case QTextBlockFormat::FixedHeight: o += "\\sl-" + number(twips(f.lineHeight())) + "\\slmult0"; break;
      default: break;
      }
    }
    if (f.hasProperty(QTextFormat::BlockNonBreakableLines) && f.nonBreakableLines())
      o += "\\keep";
    if (f.boolProperty(kKeepWithNextProperty))
      o += "\\keepn";
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
      o += "\\pagebb";
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      o += "\\cbpat" + number(colourIndex(f.background().color()));
    o += borderProps(paragraphBorders(f));
    const QList<QTextOption::Tab> tabs = f.tabPositions();
    const QString leaders = f.stringProperty(kTabLeadersProperty);
    // The words for a tab's kind and leader must come before its \tx, which completes the tab
    // stop. A left tab has no kind word.
    for (qsizetype i = 0; i < tabs.size(); ++i) {
      const QTextOption::Tab &tab = tabs.at(i);
      if (tab.type == QTextOption::RightTab)
        o += "\\tqr";
      else if (tab.type == QTextOption::CenterTab)
        o += "\\tqc";
      else if (tab.type == QTextOption::DelimiterTab)
        o += "\\tqdec";
      // The leaders string holds one character for each tab, by index. It may be shorter than the
      // list, and tabs past its end get no leader: "." with two tabs dots only the first.
      const QChar leader = i < leaders.size() ? leaders.at(i) : QChar(u' ');
      if (leader == u'.')
        o += "\\tldot";
      else if (leader == u'-')
        o += "\\tlhyph";
      else if (leader == u'_')
        o += "\\tlul";
      else if (leader == u'=')
        o += "\\tleq";
      o += "\\tx" + number(twips(tab.position));
    }
    return o;
  }

  // Lists the character properties a format sets, and is empty when it sets none, which lets
  // fragment() leave out the braces. Bold, italic and strikeout write an explicit off word when
  // set to off, so that this stays different from not being set.
  QByteArray charProps(const QTextCharFormat &f) {
    QByteArray o;
    if (f.hasProperty(kCharStyleProperty))
      o += "\\cs" + number(f.intProperty(kCharStyleProperty));
    if (const int font = fontOf(f); font >= 0)
      o += "\\f" + number(font);
    if (f.hasProperty(QTextFormat::FontPointSize))
      o += "\\fs" + number(std::lround(f.fontPointSize() * 2));
    if (f.hasProperty(QTextFormat::FontWeight))
      o += f.fontWeight() >= QFont::DemiBold ? "\\b" : "\\b0";
    if (f.hasProperty(QTextFormat::FontItalic))
      o += f.fontItalic() ? "\\i" : "\\i0";
    if (f.hasProperty(QTextFormat::TextUnderlineStyle)) {
      switch (f.underlineStyle()) {
      case QTextCharFormat::NoUnderline: o += "\\ulnone"; break;
      case QTextCharFormat::DotLine: o += "\\uld"; break;
      case QTextCharFormat::DashUnderline: o += "\\uldash"; break;
      case QTextCharFormat::DashDotLine: o += "\\uldashd"; break;
      case QTextCharFormat::DashDotDotLine: o += "\\uldashdd"; break;
      case QTextCharFormat::WaveUnderline: o += "\\ulwave"; break;
      default: o += "\\ul"; break;
      }
    }
    if (f.hasProperty(QTextFormat::FontStrikeOut))
      o += f.fontStrikeOut() ? "\\strike" : "\\strike0";
    if (f.hasProperty(QTextFormat::FontCapitalization)) {
      if (f.fontCapitalization() == QFont::AllUppercase)
        o += "\\caps";
      else if (f.fontCapitalization() == QFont::SmallCaps)
        o += "\\scaps";
    }
    if (f.hasProperty(QTextFormat::TextVerticalAlignment)) {
      if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        o += "\\super";
      else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        o += "\\sub";
      else if (f.verticalAlignment() == QTextCharFormat::AlignNormal)
        o += "\\nosupersub";
    }
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      o += "\\cf" + number(colourIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      o += "\\chcbpat" + number(colourIndex(f.background().color()));
    // Only spacing in points fits \expndtw: 1.5 points gives 30, and a negative value draws
    // letters together. Spacing as a percentage is left out.
    if (f.hasProperty(QTextFormat::FontLetterSpacing) && f.fontLetterSpacingType() == QFont::AbsoluteSpacing)
      o += "\\expndtw" + number(twips(f.fontLetterSpacing()));
    return o;
  }

  // Tells whether the run may use \'xx bytes from code page 1252. Readers decode such bytes by the
  // font's code page, so the byte E9, é in 1252, would turn into a Cyrillic letter under a 1251
  // font. Runs without a font are judged by the document's default font.
  bool fontIsCp1252(const QTextCharFormat &f) {
    const int font = fontOf(f);
    const int index = font >= 0 ? font : m_doc.defaultFont;
    if (index < 0 || index >= m_fonts.size())
      return true;
    const RtfFont &rf = m_fonts.at(index);
    if (rf.name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
      return false;
    // An explicit code page wins over the one that follows from the charset, and 0 counts as 1252,
    // the page declared in the file's header.
    const int cp = rf.codePage > 0 ? rf.codePage : rtfcodepages::codePageOfCharset(rf.charset);
    return cp == 0 || cp == 1252;
  }

  // ---- text

  // Whether the output ends in a control word, which text must be kept apart from by a blank.
  bool endsWithControlWord() const {
    // Steps back over letters, digits and minus signs, which covers a word with its number such as
    // \fi-360. The cast is needed because isalnum() is undefined for negative char values.
    qsizetype i = m_out.size();
    while (i > 0 && (std::isalnum(static_cast<unsigned char>(m_out.at(i - 1))) || m_out.at(i - 1) == '-'))
      --i;
    if (i == m_out.size() || i == 0 || m_out.at(i - 1) != '\\')
      return false;
    // An escaped backslash before plain letters looks like a control word. Counting tells them
    // apart: "\\dir" has two slashes and is text, while "\par" has one and is a word.
    qsizetype slashes = 0;
    while (i - slashes > 0 && m_out.at(i - 1 - slashes) == '\\')
      ++slashes;
    return slashes % 2 == 1;
  }

  // Without the blank, "Hello" after \ql would be read as the word \qlHello. Text that itself
  // starts with a blank needs one too, because the reader swallows the first blank after a word.
  void appendText(const QByteArray &body) {
    if (!body.isEmpty() && body.at(0) != '\\' && body.at(0) != '{' && body.at(0) != '}' && endsWithControlWord())
      m_out += ' ';
    m_out += body;
  }

  // A field's argument: a backslash or quote in it is escaped for the field.
  static QString fieldArgument(const QString &s) {
    QString out = s;
    // Backslashes go first. In the other order, the ones added in front of quotes would be doubled
    // as well.
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("\""), QLatin1String("\\\""));
    return out;
  }

  // Appends one character as rich text: most are themselves, so that case costs no allocation.
  static void appendEscaped(QByteArray &out, QChar c, bool cp1252) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x80 && u != u'\\' && u != u'{' && u != u'}') {
      out += char(u);
      return;
    }
    switch (u) {
    case u'\\': out += "\\\\"; return;
    case u'{': out += "\\{"; return;
    case u'}': out += "\\}"; return;
    // The blank here and after \line belongs to the control word and is swallowed with it, so it
    // does not show in the text.
    case u'\t': out += "\\tab "; return;
    case 0x2028: out += "\\line "; return;
    case 0x00A0: out += "\\~"; return;
    case 0x2011: out += "\\_"; return;
    case 0x00AD: out += "\\-"; return;
    default: break;
    }
    // Other control characters have no place in RTF text, and paragraph ends are written by
    // paragraph() as \par or \cell.
    if (u < 0x20 || u == 0x2029)
      return;
    if (cp1252) {
      const int b = windows1252Byte(c);
      // A result below 0x80 means there is no byte to use here, so the character falls through to
      // the Unicode form.
      if (b >= 0x80) {
        static const char kHex[] = "0123456789abcdef";
        out += "\\'";
        out += kHex[b >> 4];
        out += kHex[b & 15];
        return;
      }
    }
    out += "\\u";
    out += number(qint16(u));
    out += '?';
  }

  static QByteArray escapeChar(QChar c, bool cp1252) {
    QByteArray out;
    appendEscaped(out, c, cp1252);
    return out;
  }

  // Escapes a whole string for names, prefixes and field text. The size is reserved for the plain
  // case of one byte per character and grows when escapes need more.
  static QByteArray text(const QString &s, bool cp1252) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s)
      appendEscaped(out, c, cp1252);
    return out;
  }

  // Held by reference, so the document must live until write() returns.
  const RichDocument &m_doc;
  QList<RtfFont> m_fonts;
  QList<std::optional<QColor>> m_colours;
  QHash<QString, int> m_fontIndex;  // a family's first font in the table
  // Lists are known by their address, which holds only while the document is left unchanged
  // between gathering and writing.
  QHash<const QTextList *, int> m_listIds;
  QList<const QTextList *> m_lists;
  QByteArray m_out;
  int m_shapes = 0;
};

}  // namespace rtfwriter

// The Writer keeps just a reference to the copy made below. That works because a temporary lives
// until the end of its full statement, so the copy is still there while write() runs; storing the
// Writer for later would break this.
QByteArray WriteRtf(const RichDocument &doc) {
  // A document an editor shows holds its paragraphs in the editor's units: a copy holds points.
  for (const QTextDocument *part : doc.parts())
    if (blockUnits(*part) != BlockUnits{})
      return rtfwriter::Writer(RichDocument(doc)).write();
  return rtfwriter::Writer(doc).write();
}

// The bytes are complete before the file is opened. QSaveFile writes to a temporary file and
// replaces the target only in commit(), so a failed or short write leaves an existing file as it
// was. The error pointer may be null.
bool WriteRtfFile(const RichDocument &doc, const QString &fileName, QString *error) {
  const QByteArray bytes = WriteRtf(doc);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error)
      *error = QStringLiteral("%1 could not be written: %2").arg(fileName, file.errorString());
    return false;
  }
  return true;
}

}  // namespace kivo

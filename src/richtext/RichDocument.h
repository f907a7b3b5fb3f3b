// A rich-text document as letters and templates hold it: the body, header and footer as Qt text
// documents, the page they are laid out on, and what an RTF file carries besides the text (fonts,
// colours, styles, outline numbering), so that writing it back keeps them.
#pragma once

#include "richtext/PageModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>

#include <memory>
#include <optional>

class QTextDocument;

namespace kivo {

// Properties the library keeps in Qt's formats beside Qt's own.
enum RichTextProperty {
  kStyleProperty = QTextFormat::UserProperty + 0x5200,  // int: the paragraph's style number
  kCharStyleProperty,                                   // int: a run's character style number
  kKeepWithNextProperty,                                // bool: the paragraph stays on the next one's page
  kTabLeadersProperty,                                  // QString: one leader per tab stop ('.', '-', '_', '=' or ' ')
  kListStartProperty,                                   // int: a list's first number
  kParagraphBordersProperty,                            // QString: the paragraph's borders (ParagraphBorders.h)
};

struct RtfFont {
  QString name;
  QByteArray family = "fnil";  // \froman, \fswiss, ... without the backslash
  int charset = 0;
  int pitch = -1;    // \fprqN; -1 when not given
  int codePage = 0;  // \cpgN; 0 when not given
  bool operator==(const RtfFont &) const = default;
};

struct RtfStyle {
  enum Kind { Paragraph, Character };
  int id = 0;
  Kind kind = Paragraph;
  QString name;
  int basedOn = -1;
  int next = -1;
  QTextCharFormat charFormat;
  QTextBlockFormat blockFormat;
  bool operator==(const RtfStyle &) const = default;
};

// One level of the section's outline numbering (what old paragraph numbering refers to).
struct OutlineLevel {
  QTextListFormat::Style style = QTextListFormat::ListDecimal;
  int start = 1;
  int indent = 0;  // twips
  bool hanging = false;
  QString before;
  QString after;
  bool operator==(const OutlineLevel &) const = default;
};

class RichDocument {
public:
  RichDocument();
  ~RichDocument();
  // A copy is a deep one: its text documents are clones with their own pictures.
  RichDocument(const RichDocument &other);
  RichDocument &operator=(const RichDocument &other);
  RichDocument(RichDocument &&) noexcept;
  RichDocument &operator=(RichDocument &&) noexcept;

  QTextDocument *body() const { return m_body.get(); }
  // Null until the document has one.
  QTextDocument *header() const { return m_header.get(); }
  QTextDocument *footer() const { return m_footer.get(); }
  QTextDocument *firstPageHeader() const { return m_firstHeader.get(); }
  QTextDocument *firstPageFooter() const { return m_firstFooter.get(); }
  QTextDocument *ensureHeader();
  QTextDocument *ensureFooter();
  QTextDocument *ensureFirstPageHeader();
  QTextDocument *ensureFirstPageFooter();
  void removeHeader();
  void removeFooter();
  // The body, then each header and footer present.
  QList<QTextDocument *> parts() const;
  // Empties the text (the body stays the same Qt document), drops the header and footer and forgets
  // the tables; the page keeps its values.
  void clear();

  PageModel page;
  QList<RtfFont> fonts;
  int defaultFont = 0;                   // index into fonts
  QList<std::optional<QColor>> colours;  // the colour table; nullopt is the automatic colour
  QList<RtfStyle> styles;
  QList<OutlineLevel> outlineLevels;  // \pnseclvl1 to 9 of the first section, where given

private:
  std::unique_ptr<QTextDocument> m_body;
  std::unique_ptr<QTextDocument> m_header;
  std::unique_ptr<QTextDocument> m_footer;
  std::unique_ptr<QTextDocument> m_firstHeader;
  std::unique_ptr<QTextDocument> m_firstFooter;
};

// A new Qt text document set up as the library expects (plain text layout, no margin of its own).
std::unique_ptr<QTextDocument> newTextDocument();
// A deep copy of a text document, with the pictures it refers to.
std::unique_ptr<QTextDocument> cloneTextDocument(const QTextDocument &source);

// The empty letter a new template starts from: Arial, the sixteen standard colours, A4 paper with
// the letters' margins, the nine outline numbering levels and one empty left-aligned paragraph.
RichDocument BlankLetter();
// The same as the rich text written for a new template file (eleven lines).
QByteArray BlankLetterRtf();

}  // namespace kivo

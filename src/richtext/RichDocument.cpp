// The rich document's parts, copies and the blank letter.
#include "richtext/RichDocument.h"

#include "richtext/BlockUnits.h"
#include "richtext/Pictures.h"
#include "richtext/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace kivo {

namespace richdocument {

// Builds, copies and empties rich documents, each a set of Qt text documents held by unique_ptr.
// The body is made on construction, while headers and footers stay null until an ensure method
// creates them. Copying runs the body and each part present through cloneTextDocument, which adds
// pictures and block units to Qt's clone; a null part stays null here. Copy assignment builds such
// a copy and moves it in. BlankLetter fills a new document with its page, tables and numbering,
// and BlankLetterRtf hands that to WriteRtf.
std::unique_ptr<QTextDocument> cloneOrNull(const std::unique_ptr<QTextDocument> &doc) {
  return doc ? cloneTextDocument(*doc) : nullptr;
}

}  // namespace richdocument

std::unique_ptr<QTextDocument> newTextDocument() {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDocumentMargin(0);
  // An editor that wants undo on such a document has to turn it on itself.
  doc->setUndoRedoEnabled(false);
  return doc;
}

std::unique_ptr<QTextDocument> cloneTextDocument(const QTextDocument &source) {
  std::unique_ptr<QTextDocument> copy(source.clone());
  copyPictures(source, *copy);
  copy->setDocumentMargin(source.documentMargin());
  copy->setDefaultFont(source.defaultFont());
  copy->setDefaultTextOption(source.defaultTextOption());
  // A copy holds points, whatever units the source is shown in.
  const BlockUnits units = blockUnits(source);
  // The clone arrives with values in the source's units, so those are recorded on it before it is
  // set to the default ones. A source already in default units needs neither step.
  if (units != BlockUnits{}) {
    recordBlockUnits(*copy, units);
    setBlockUnits(*copy, BlockUnits{});
  }
  return copy;
}

RichDocument::RichDocument() : m_body(newTextDocument()) {}
// Defined here because the header only declares QTextDocument, and unique_ptr needs the full type
// to delete it.
RichDocument::~RichDocument() = default;
// A moved-from document has a null body; it may be assigned to or destroyed, but copying or
// clearing it would dereference null.
RichDocument::RichDocument(RichDocument &&) noexcept = default;
RichDocument &RichDocument::operator=(RichDocument &&) noexcept = default;

RichDocument::RichDocument(const RichDocument &other)
    : page(other.page),
      fonts(other.fonts),
      defaultFont(other.defaultFont),
      colours(other.colours),
      styles(other.styles),
      outlineLevels(other.outlineLevels),
      m_body(cloneTextDocument(*other.m_body)),
      m_header(richdocument::cloneOrNull(other.m_header)),
      m_footer(richdocument::cloneOrNull(other.m_footer)),
      m_firstHeader(richdocument::cloneOrNull(other.m_firstHeader)),
      m_firstFooter(richdocument::cloneOrNull(other.m_firstFooter)) {}

RichDocument &RichDocument::operator=(const RichDocument &other) {
  if (this != &other) {
    // The copy is complete before anything here changes, so a failure while copying leaves this
    // document as it was. The move then destroys the old text documents, and pointers taken from
    // body() or header() earlier no longer hold.
    RichDocument copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The document keeps ownership; the pointer holds until the header is removed, the document is
// cleared or another is assigned to it.
QTextDocument *RichDocument::ensureHeader() {
  if (!m_header)
    m_header = newTextDocument();
  return m_header.get();
}

QTextDocument *RichDocument::ensureFooter() {
  if (!m_footer)
    m_footer = newTextDocument();
  return m_footer.get();
}

QTextDocument *RichDocument::ensureFirstPageHeader() {
  if (!m_firstHeader)
    m_firstHeader = newTextDocument();
  return m_firstHeader.get();
}

QTextDocument *RichDocument::ensureFirstPageFooter() {
  if (!m_firstFooter)
    m_firstFooter = newTextDocument();
  return m_firstFooter.get();
}

// Leaves the first page's header in place; clear() drops both.
void RichDocument::removeHeader() { m_header.reset(); }
void RichDocument::removeFooter() { m_footer.reset(); }

QList<QTextDocument *> RichDocument::parts() const {
  QList<QTextDocument *> out{m_body.get()};
  // Absent parts are skipped, so an index does not identify a part: with a body and a footer
  // alone, the footer is at 1.
  for (const auto *p : {&m_header, &m_footer, &m_firstHeader, &m_firstFooter})
    if (*p)
      out.append(p->get());
  return out;
}

void RichDocument::clear() {
  // The body stays the same object, so that an editor showing it keeps showing it.
  m_body->clear();
  // Comes after the text is emptied, since it frees the picture names for reuse.
  forgetPictures(m_body.get());
  m_header.reset();
  m_footer.reset();
  m_firstHeader.reset();
  m_firstFooter.reset();
  fonts.clear();
  defaultFont = 0;
  colours.clear();
  styles.clear();
  outlineLevels.clear();
}

RichDocument BlankLetter() {
  RichDocument doc;
  doc.fonts = {RtfFont{QStringLiteral("Arial"), "fswiss", 0, -1, 0}};
  doc.defaultFont = 0;
  const QColor standard[] = {{0, 0, 0},       {255, 0, 0},     {0, 128, 0},     {0, 0, 255},
                             {255, 255, 0},   {255, 0, 255},   {128, 0, 128},   {128, 0, 0},
                             {0, 255, 0},     {0, 255, 255},   {0, 128, 128},   {0, 0, 128},
                             {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {0, 0, 0}};
  for (const QColor &c : standard)
    doc.colours.append(c);
  // Page measures are in twips, 1440 to the inch: the paper is about 8.27 inches wide, and the top
  // and bottom margins are one inch.
  doc.page.paperWidth = 11909;
  doc.page.paperHeight = 16834;
  doc.page.marginLeft = doc.page.marginRight = 1886;
  doc.page.marginTop = doc.page.marginBottom = 1440;
  doc.page.headerDistance = doc.page.footerDistance = 720;
  doc.page.defaultTab = 254;
  // The text around each number, so the levels read I. A. 1. a) (1) (a) (i) (a) (1).
  const struct {
    QTextListFormat::Style style;
    const char *before;
    const char *after;
  } levels[] = {{QTextListFormat::ListUpperRoman, "", "."},  {QTextListFormat::ListUpperAlpha, "", "."},
                {QTextListFormat::ListDecimal, "", "."},     {QTextListFormat::ListLowerAlpha, "", ")"},
                {QTextListFormat::ListDecimal, "(", ")"},    {QTextListFormat::ListLowerAlpha, "(", ")"},
                {QTextListFormat::ListLowerRoman, "(", ")"}, {QTextListFormat::ListLowerAlpha, "(", ")"},
                {QTextListFormat::ListDecimal, "(", ")"}};
  // Each level starts at 1 and hangs by 720 twips, half an inch.
  for (const auto &l : levels)
    doc.outlineLevels.append(
        OutlineLevel{l.style, 1, 720, true, QString::fromLatin1(l.before), QString::fromLatin1(l.after)});
  QTextBlockFormat left;
  left.setAlignment(Qt::AlignLeft);
  // A new text document already has one empty paragraph, so this formats that one and adds none.
  QTextCursor(doc.body()).setBlockFormat(left);
  return doc;
}

QByteArray BlankLetterRtf() { return WriteRtf(BlankLetter()); }

}  // namespace kivo

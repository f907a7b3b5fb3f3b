// The account of a rich document that the tests compare.
#include "DocumentDump.h"

#include "richtext/MergeFields.h"
#include "richtext/Pictures.h"

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace kivo::richtexttest {

namespace {

// An unset brush gives "-", which no colour name can equal. A colour gives "#rrggbb" without its
// alpha, so two colours that differ only in transparency read the same.
QString colourText(const QBrush &b) { return b.style() == Qt::NoBrush ? QStringLiteral("-") : b.color().name(); }

// Mostly lists a property only when the format sets it, so an unset value and one set to its
// default stay apart: italic set to false gives "italic=0", italic never set gives nothing. The
// order is fixed by the code, so equal formats give equal text.
QString charText(const QTextCharFormat &f) {
  QStringList p;
  if (f.hasProperty(QTextFormat::FontFamilies))
    p << QStringLiteral("font=") + f.property(QTextFormat::FontFamilies).toStringList().join(u'|');
  if (f.hasProperty(QTextFormat::FontPointSize))
    p << QStringLiteral("pt=%1").arg(f.fontPointSize());
  if (f.hasProperty(QTextFormat::FontWeight))
    p << QStringLiteral("weight=%1").arg(f.fontWeight());
  if (f.hasProperty(QTextFormat::FontItalic))
    p << QStringLiteral("italic=%1").arg(f.fontItalic());
  if (f.hasProperty(QTextFormat::TextUnderlineStyle))
    p << QStringLiteral("underline=%1").arg(int(f.underlineStyle()));
  if (f.hasProperty(QTextFormat::FontStrikeOut))
    p << QStringLiteral("strike=%1").arg(f.fontStrikeOut());
  if (f.hasProperty(QTextFormat::FontCapitalization))
    p << QStringLiteral("caps=%1").arg(int(f.fontCapitalization()));
  if (f.hasProperty(QTextFormat::TextVerticalAlignment))
    p << QStringLiteral("valign=%1").arg(int(f.verticalAlignment()));
  if (f.hasProperty(QTextFormat::ForegroundBrush))
    p << QStringLiteral("fg=") + colourText(f.foreground());
  if (f.hasProperty(QTextFormat::BackgroundBrush))
    p << QStringLiteral("bg=") + colourText(f.background());
  if (f.hasProperty(QTextFormat::FontLetterSpacing))
    p << QStringLiteral("spacing=%1").arg(f.fontLetterSpacing());
  if (f.isAnchor())
    p << QStringLiteral("href=") + f.anchorHref();
  if (f.hasProperty(kCharStyleProperty))
    p << QStringLiteral("cs=%1").arg(f.intProperty(kCharStyleProperty));
  // Both strings go into one arg call, which fills the places in a single pass, so a percent sign
  // in the field name cannot be taken for the second place.
  if (isMergeField(f))
    p << QStringLiteral("mergefield=%1 [%2]").arg(mergeFieldName(f), f.stringProperty(kMergeFieldInstructionProperty));
  return p.join(u' ');
}

// Used for paragraphs and for the styles' block formats alike, so the two can be compared by eye.
// As in charText, most items appear only when set, even if the value is zero.
QString blockText(const QTextBlockFormat &f) {
  QStringList p;
  if (f.hasProperty(kStyleProperty))
    p << QStringLiteral("s=%1").arg(f.intProperty(kStyleProperty));
  if (f.hasProperty(QTextFormat::BlockAlignment))
    p << QStringLiteral("align=%1").arg(int(f.alignment()));
  // These properties are all read as doubles and differ only in name, so a new length needs just
  // another pair here.
  const struct {
    QTextFormat::Property property;
    const char *name;
  } lengths[] = {{QTextFormat::BlockLeftMargin, "left"},     {QTextFormat::BlockRightMargin, "right"},
                 {QTextFormat::TextIndent, "indent"},        {QTextFormat::BlockTopMargin, "top"},
                 {QTextFormat::BlockBottomMargin, "bottom"}, {QTextFormat::LineHeight, "line"}};
  for (const auto &l : lengths)
    if (f.hasProperty(l.property))
      p << QStringLiteral("%1=%2").arg(QLatin1String(l.name)).arg(f.doubleProperty(l.property));
  // What the "line" number means depends on this type (a percentage or a height, say), so both are
  // needed to compare line spacing.
  if (f.hasProperty(QTextFormat::LineHeightType))
    p << QStringLiteral("linetype=%1").arg(f.lineHeightType());
  // This flag and the next print only when true, so unset and false read the same here.
  if (f.nonBreakableLines())
    p << QStringLiteral("keep");
  if (f.boolProperty(kKeepWithNextProperty))
    p << QStringLiteral("keepnext");
  if (f.pageBreakPolicy() != QTextFormat::PageBreak_Auto)
    p << QStringLiteral("break=%1").arg(int(f.pageBreakPolicy()));
  if (f.hasProperty(QTextFormat::BackgroundBrush))
    p << QStringLiteral("bg=") + colourText(f.background());
  // Tabs come out one by one in the order the format holds them, position before type: a right tab
  // at 100 gives "tab=100/1".
  for (const QTextOption::Tab &t : f.tabPositions())
    p << QStringLiteral("tab=%1/%2").arg(t.position).arg(int(t.type));
  if (f.hasProperty(kParagraphBordersProperty))
    p << QStringLiteral("borders='%1'").arg(f.stringProperty(kParagraphBordersProperty));
  if (f.hasProperty(kTabLeadersProperty))
    p << QStringLiteral("leaders='%1'").arg(f.stringProperty(kTabLeadersProperty));
  return p.join(u' ');
}

// Gives one line for a run of equally formatted characters. An image is a run too, but its text is
// only a placeholder character, so a description of the picture takes its place.
QString runText(const QTextDocument *doc, const QTextFragment &fragment) {
  const QTextCharFormat f = fragment.charFormat();
  QString text = fragment.text();
  if (f.isImageFormat()) {
    const QTextImageFormat image = f.toImageFormat();
    const auto picture = pictureOf(doc, image);
    text = QStringLiteral("[picture %1x%2").arg(image.width()).arg(image.height());
    // When pictureOf finds nothing, only the size is printed. Otherwise the byte count and hash
    // make any change in the picture's data show without printing the data. The description is
    // filled in last, so a percent sign in it cannot be taken for a place still open.
    if (picture)
      text += QStringLiteral(" kind=%1 %2 bytes md5=%3 desc=%4")
                  .arg(int(picture->kind))
                  .arg(picture->data.size())
                  .arg(QString::fromLatin1(QCryptographicHash::hash(picture->data, QCryptographicHash::Md5).toHex()))
                  .arg(picture->description);
    text += u']';
  }
  // Line separators and no-break spaces look like ordinary breaks or spaces in plain output;
  // naming them keeps a run on one line and makes such a difference visible.
  text.replace(QChar::LineSeparator, QLatin1String("<LS>"));
  text.replace(QChar(0x00A0), QLatin1String("<NBSP>"));
  // Text and format go in together, so a run whose text is "%2" is printed as it stands.
  return QStringLiteral("    run '%1' %2\n").arg(text, charText(f));
}

// Appends the paragraph's own line and then one line for each run, all behind the caller's indent,
// which is how paragraphs in table cells end up deeper than those of the body.
void dumpBlock(const QTextDocument *doc, const QTextBlock &b, QString &out, const QString &indent) {
  out += indent + QStringLiteral("paragraph %1").arg(blockText(b.blockFormat()));
  if (QTextList *list = b.textList()) {
    const QTextListFormat lf = list->format();
    // The item number is the paragraph's place in its list, counted from 0, not the number a
    // reader sees. A list without the start property counts as starting at 1.
    out += QStringLiteral(" list(style=%1 indent=%2 '%3'/'%4' start=%5 item=%6)")
               .arg(int(lf.style()))
               .arg(lf.indent())
               .arg(lf.numberPrefix(), lf.numberSuffix())
               .arg(lf.hasProperty(kListStartProperty) ? lf.intProperty(kListStartProperty) : 1)
               .arg(list->itemNumber(b));
  }
  // A block's length includes its closing separator, so 1 means no text. Such a paragraph has no
  // run to show its character format, so the format kept on the block is printed instead.
  if (b.length() <= 1)
    out += QStringLiteral(" empty(%1)").arg(charText(b.charFormat()));
  out += u'\n';
  for (auto it = b.begin(); !it.atEnd(); ++it)
    out += indent + runText(doc, it.fragment());
}

// Walks a frame in document order; each step of the iterator is either a child frame or a
// paragraph. Tables are written out cell by cell, and the output grows in the caller's string.
void dumpFrame(const QTextDocument *doc, QTextFrame *frame, QString &out, const QString &indent) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame *child = it.currentFrame()) {
      auto *table = qobject_cast<QTextTable *>(child);
      // A frame that is not a table is walked at the same indent with no line of its own, so its
      // paragraphs read as if they stood in the parent.
      if (!table) {
        dumpFrame(doc, child, out, indent);
        continue;
      }
      const QTextTableFormat tf = table->format();
      QStringList widths;
      // Only the raw number is kept, not its unit: a fixed width of 50 and one of 50 percent both
      // give "50".
      for (const QTextLength &l : tf.columnWidthConstraints())
        widths << QString::number(l.rawValue());
      out += indent + QStringLiteral("table %1x%2 widths=%3 padding=%4 left=%5 headers=%6\n")
                          .arg(table->rows())
                          .arg(table->columns())
                          .arg(widths.join(u','))
                          .arg(tf.cellPadding())
                          .arg(tf.leftMargin())
                          .arg(tf.headerRowCount());
      for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
          const QTextTableCell cell = table->cellAt(r, c);
          // A merged cell is returned for every position it covers, so it is printed only at its
          // top left one. With a cell at 0,0 spanning two columns, cellAt(0, 1) reports column 0
          // and is skipped.
          if (cell.row() != r || cell.column() != c)
            continue;
          const QTextTableCellFormat cf = cell.format().toTableCellFormat();
          out += indent + QStringLiteral("  cell %1,%2 span %3x%4 bg=%5 valign=%6 borders=%7/%8/%9/%10\n")
                              .arg(r)
                              .arg(c)
                              .arg(cell.rowSpan())
                              .arg(cell.columnSpan())
                              .arg(cf.hasProperty(QTextFormat::BackgroundBrush) ? colourText(cf.background())
                                                                                : QStringLiteral("-"))
                              .arg(int(cf.verticalAlignment()))
                              .arg(cf.topBorder())
                              .arg(cf.leftBorder())
                              .arg(cf.bottomBorder())
                              .arg(cf.rightBorder());
          // The blocks of all cells form one chain through the document, so the walk has to stop
          // at this cell's last block or it would run on into the next cell. The test comes after
          // the dump so that the last block is included.
          const QTextBlock last = cell.lastCursorPosition().block();
          for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid(); b = b.next()) {
            dumpBlock(doc, b, out, indent + QStringLiteral("    "));
            if (b == last)
              break;
          }
        }
    } else {
      dumpBlock(doc, it.currentBlock(), out, indent);
    }
  }
}

// A part that does not exist leaves no trace, while an empty one still prints its name, so the two
// can be told apart.
void dumpPart(const char *name, const QTextDocument *doc, QString &out) {
  if (!doc)
    return;
  out += QLatin1String(name) + QStringLiteral(":\n");
  dumpFrame(doc, doc->rootFrame(), out, QStringLiteral("  "));
}

}  // namespace

// Writes the page, the fonts, colours, styles and outline levels, then the headers, footers and
// body. Nothing is sorted: tables come out in stored order, so two documents with the same entries
// in another order differ.
QString dumpDocument(const RichDocument &doc) {
  QString out;
  const PageModel &p = doc.page;
  out += QStringLiteral("page %1x%2 margins %3/%4/%5/%6 header %7 footer %8 landscape %9 title %10 tab %11\n")
             .arg(p.paperWidth)
             .arg(p.paperHeight)
             .arg(p.marginLeft)
             .arg(p.marginRight)
             .arg(p.marginTop)
             .arg(p.marginBottom)
             .arg(p.headerDistance)
             .arg(p.footerDistance)
             .arg(p.landscape)
             .arg(p.titlePage)
             .arg(p.defaultTab);
  for (const RtfFont &f : doc.fonts)
    out += QStringLiteral("font %1 %2 charset %3\n").arg(f.name, QString::fromLatin1(f.family)).arg(f.charset);
  out += QStringLiteral("default font %1\n").arg(doc.defaultFont);
  // An entry without a colour is printed as "auto" rather than left out, so the lines keep the
  // table's positions.
  for (const auto &c : doc.colours)
    out += QStringLiteral("colour %1\n").arg(c ? c->name() : QStringLiteral("auto"));
  // The braces hold the style's paragraph and character formats in the form used for paragraphs
  // and runs; an empty pair means the style sets nothing that is listed.
  for (const RtfStyle &s : doc.styles)
    out += QStringLiteral("style %1 kind %2 '%3' based %4 next %5 {%6} {%7}\n")
               .arg(s.id)
               .arg(int(s.kind))
               .arg(s.name)
               .arg(s.basedOn)
               .arg(s.next)
               .arg(blockText(s.blockFormat), charText(s.charFormat));
  for (const OutlineLevel &l : doc.outlineLevels)
    out += QStringLiteral("outline %1 start %2 indent %3 hang %4 '%5'/'%6'\n")
               .arg(int(l.style))
               .arg(l.start)
               .arg(l.indent)
               .arg(l.hanging)
               .arg(l.before, l.after);
  dumpPart("header", doc.header(), out);
  dumpPart("footer", doc.footer(), out);
  dumpPart("first page header", doc.firstPageHeader(), out);
  dumpPart("first page footer", doc.firstPageFooter(), out);
  dumpPart("body", doc.body(), out);
  return out;
}

}  // namespace kivo::richtexttest

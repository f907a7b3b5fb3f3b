// Reading and writing the ".wpf" contract form file.
#include "contractform/ContractFormFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// Turns a contract form into versioned XML and back. LoadContractForm measures and reads the file,
// ReadContractForm turns away what is not XML, and ContractFormReader builds a separate TWPForm
// that reaches the caller only after the last check. A bad value travels as an exception, bad
// markup as the XML reader's own error state, and both end as a ContractFileResult with a message.
// The base64 of scans goes round the XML reader: it is cut out first and fetched by number later.
// SaveContractForm builds all the bytes in memory, then writes them through QSaveFile.
const QString kRootElement = QStringLiteral("contractform");

// Messages show the bare file name without its folder; bytes that came without a name are called
// "The file".
QString shownName(const QString &fileName) {
  return fileName.isEmpty() ? QStringLiteral("The file") : QFileInfo(fileName).fileName();
}

ContractFileResult fail(ContractFileError error, const QString &message) { return {error, message}; }

QString number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// XML 1.0 holds no control characters but tab, line feed and carriage return.
QString xmlSafe(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const ushort u = c.unicode();
    // Surrogates lie above 0x20, so a character outside the basic plane passes through as its two
    // units. The two units dropped below are not allowed in XML 1.0 either.
    if (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) {
      if (u == 0xFFFE || u == 0xFFFF)
        continue;
      out += c;
    }
  }
  return out;
}

// An element of text that reads back exactly: a carriage return is written as a character
// reference, which XML readers keep, where a bare one would be turned into a line feed.
void writeExactText(QXmlStreamWriter &xml, const QString &name, const QString &text) {
  xml.writeStartElement(name);
  const QString safe = xmlSafe(text);
  // For "a\r\nb" the loop writes "a" and the reference for the carriage return, sets from to 2 and
  // finds no other; the call after the loop writes "\nb". Text without a carriage return goes out
  // in that last call alone.
  qsizetype from = 0;
  for (qsizetype cr = safe.indexOf(QLatin1Char('\r')); cr >= 0; cr = safe.indexOf(QLatin1Char('\r'), from)) {
    xml.writeCharacters(safe.mid(from, cr - from));
    xml.writeEntityReference(QStringLiteral("#13"));
    from = cr + 1;
  }
  xml.writeCharacters(safe.mid(from));
  xml.writeEndElement();
}

// What went wrong in one value, for the message "is damaged".
class FormReadError {
public:
  explicit FormReadError(QString what) : m_what(std::move(what)) {}
  const QString &what() const { return m_what; }

private:
  QString m_what;
};

// A value that is well formed but goes past ContractFileLimits or a fixed length. Its text
// completes the sentence "it holds ...", so it has to name a thing, such as "more than 32 pages".
class FormLimitError : public FormReadError {
public:
  using FormReadError::FormReadError;
};

// Walks the XML once, from the root down. Each read method is entered on its element's start tag
// and has to leave the reader on the matching end tag, because the calling loop takes the next end
// tag it meets for its own.
class ContractFormReader {
public:
  // Building m_xml fills m_scans on the way. The limits are kept by reference and have to outlive
  // the reader.
  ContractFormReader(const QByteArray &bytes, const ContractFileLimits &limits)
      : m_xml(withoutScans(bytes, m_scans)), m_limits(limits) {}

  // Reads the whole file; FormReadError on damage (the reader's own error is checked by the caller).
  void read(TWPForm &form) {
    // Without a root element the version stays 0, which ReadContractForm tells apart from damage
    // by asking whether the XML reader has an error.
    if (!m_xml.readNextStartElement())
      return;
    // The word "foreign" is a marker, not message text: ReadContractForm compares against it to
    // answer Foreign instead of Damaged. Change both together.
    if (m_xml.name() != kRootElement)
      throw FormReadError(QStringLiteral("foreign"));
    bool ok = false;
    m_version = m_xml.attributes().value(QLatin1String("version")).toInt(&ok);
    if (!ok || m_version < 1)
      throw FormReadError(QStringLiteral("the form's version is missing or unreadable"));
    // Nothing below the root of a newer form is read, since its elements may follow other rules.
    // The caller sees the version and reports Newer.
    if (m_version > kContractFormatVersion)
      return;
    // Ends at the root's end tag or at the first XML error; the two look alike here, so the caller
    // has to ask hasError() afterwards. Unknown elements are skipped whole.
    while (m_xml.readNextStartElement()) {
      if (m_xml.name() == QLatin1String("options")) {
        form.options = readText(QStringLiteral("the options"));
      } else if (m_xml.name() == QLatin1String("page")) {
        // Tested before the page is read, so with a limit of 32 the 33rd page is refused at its
        // start tag.
        if (form.pages.size() >= m_limits.maxPages)
          throw FormLimitError(QStringLiteral("more than %1 pages").arg(m_limits.maxPages));
        form.pages << readPage(int(form.pages.size()) + 1);
      } else {
        m_xml.skipCurrentElement();
      }
    }
  }
  int version() const { return m_version; }
  QXmlStreamReader &xml() { return m_xml; }

private:
  QString readText(const QString &what) {
    // A child element inside the text puts the XML reader into its error state instead of being
    // dropped; the loops then stop and the caller reports the damage.
    const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (text.size() > m_limits.maxTextChars)
      throw FormLimitError(QStringLiteral("%1 longer than %2 characters").arg(what).arg(m_limits.maxTextChars));
    return text;
  }

  // The attribute is required: a missing one gives an empty view, which does not convert. Both
  // bounds are allowed values.
  double mm(const QXmlStreamAttributes &a, const char *name, double low, double high, const QString &where) {
    const QStringView value = a.value(QLatin1String(name));
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
      throw FormReadError(QStringLiteral("%1: %2 \"%3\" is not a number from %4 to %5")
                              .arg(where, QString::fromLatin1(name), value.toString(), number(low), number(high)));
    return v;
  }

  // The whole-number counterpart of mm(), used for flags (0 to 1) and alignments (0 to 2). It also
  // requires the attribute, so a flag left out is damage and not "off".
  int small(const QXmlStreamAttributes &a, const char *name, int low, int high, const QString &where) {
    const QStringView value = a.value(QLatin1String(name));
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || v < low || v > high)
      throw FormReadError(QStringLiteral("%1: %2 \"%3\" is not a whole number from %4 to %5")
                              .arg(where, QString::fromLatin1(name), value.toString())
                              .arg(low)
                              .arg(high));
    return v;
  }

  // The number counts from 1 and serves only the messages. The size has to be read before the
  // children, because readObject takes its ranges from it.
  TWPFPage readPage(int number) {
    const QString where = QStringLiteral("page %1").arg(number);
    const QXmlStreamAttributes a = m_xml.attributes();
    TWPFPage page;
    page.caption = a.value(QLatin1String("caption")).toString();
    // The lower bound of 1 mm keeps the page from being empty, so the ranges derived from it for
    // objects never shrink to nothing.
    const double width = mm(a, "width", 1, m_limits.maxPageMm, where);
    const double height = mm(a, "height", 1, m_limits.maxPageMm, where);
    page.size = QSizeF(width, height);
    while (m_xml.readNextStartElement()) {
      if (m_xml.name() == QLatin1String("background")) {
        page.background = readBackground(where);
      } else if (m_xml.name() == QLatin1String("object")) {
        if (page.objects.size() >= m_limits.maxObjectsPerPage)
          throw FormLimitError(
              QStringLiteral("%1 holds more than %2 objects").arg(where).arg(m_limits.maxObjectsPerPage));
        page.objects << readObject(page, QStringLiteral("%1, object %2").arg(where).arg(page.objects.size() + 1));
      } else {
        m_xml.skipCurrentElement();
      }
    }
    return page;
  }

  // The base64 comes by one of two ways: from m_scans when withoutScans() numbered the element, or
  // from the element's own text when its tag was spelled differently, for example with a blank
  // before the ">". An empty result means a page without a scan.
  QByteArray readBackground(const QString &where) {
    const QStringView ref = m_xml.attributes().value(QLatin1String("scan"));
    QByteArray base64;
    if (!ref.isNull()) {
      bool ok = false;
      const int index = ref.toInt(&ok);
      // The number may also stand in the file itself, so it is checked against the list before
      // use.
      if (!ok || index < 0 || index >= m_scans.size())
        throw FormReadError(QStringLiteral("%1: the scan is missing").arg(where));
      base64 = m_scans.at(index);
    }
    // Read even for a numbered element, to move on to its end tag. Text can still be there: in
    // "abc<!-- x -->def" only "abc" was cut out, and the "def" left behind is refused below as a
    // second scan.
    const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError())
      return {};
    if (ref.isNull())
      base64 = text.toLatin1();
    else if (!text.trimmed().isEmpty())
      throw FormReadError(QStringLiteral("%1: the scan is given twice").arg(where));
    // Four base64 characters carry three bytes, so the decoded size is estimated before memory is
    // spent on decoding. Blanks still count at this point, which makes the estimate err on the
    // high side.
    if (base64.size() / 4 * 3 > m_limits.maxBackgroundBytes)
      throw FormLimitError(
          QStringLiteral("%1: a scan larger than %2 MB").arg(where).arg(m_limits.maxBackgroundBytes / (1024 * 1024)));
    // Line breaks or blanks a hand edit may have left between the characters carry nothing.
    if (std::any_of(base64.cbegin(), base64.cend(),
                    [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }))
      base64.removeIf([](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
    // With this option a stray character makes decoding fail; the default would skip it and yield
    // a picture with shifted bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
      throw FormReadError(QStringLiteral("%1: the scan is not valid base64").arg(where));
    if (decoded.decoded.isEmpty())
      return {};
    QBuffer buffer;
    // QBuffer ignores setData once it is open, so the data goes in first.
    buffer.setData(decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the dimensions without decoding the picture, so an oversized one is refused before
    // its pixels take up memory. A format the reader does not know, or one that cannot tell its
    // size, gives an invalid size and is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
      throw FormReadError(QStringLiteral("%1: the scan is not a picture this program can read").arg(where));
    if (size.width() > m_limits.maxBackgroundSide || size.height() > m_limits.maxBackgroundSide)
      throw FormLimitError(QStringLiteral("%1: a scan of %2 x %3 pixels (at most %4 each way)")
                               .arg(where)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(m_limits.maxBackgroundSide));
    // The scan's own file bytes are handed back, not a re-encoded picture, so saving the form
    // again loses no quality.
    return decoded.decoded;
  }

  // Reads one object, with ranges that depend on the page it lies on. Numbers out of range are
  // refused, not clamped.
  TWPFObject readObject(const TWPFPage &page, const QString &where) {
    const QXmlStreamAttributes a = m_xml.attributes();
    TWPFObject o;
    // An unknown kind refuses the whole file, unlike an unknown element, which is skipped.
    if (!WPFKindFromName(a.value(QLatin1String("kind")).toString(), o.kind))
      throw FormReadError(QStringLiteral("%1: unknown kind \"%2\"").arg(where, a.value(QLatin1String("kind"))));
    o.dataName = a.value(QLatin1String("name")).toString();
    if (o.dataName.size() > 255)
      throw FormLimitError(QStringLiteral("%1: a name longer than 255 characters").arg(where));
    const double w = page.size.width(), h = page.size.height();
    // An object may hang over the edges, but only within reason: on a page 210 mm wide x may run
    // from -210 to 420, and the width from 0 to 420.
    const double x = mm(a, "x", -w, 2 * w, where), y = mm(a, "y", -h, 2 * h, where);
    const double width = mm(a, "width", 0, 2 * w, where), height = mm(a, "height", 0, 2 * h, where);
    o.rect = QRectF(x, y, width, height);
    o.font.family = a.value(QLatin1String("font")).toString();
    if (o.font.family.size() > 255)
      throw FormLimitError(QStringLiteral("%1: a font name longer than 255 characters").arg(where));
    // This is in points, not millimetres; mm() serves here only as the range check.
    o.font.pointSize = mm(a, "size", 1, 400, where);
    o.font.bold = small(a, "bold", 0, 1, where);
    o.font.italic = small(a, "italic", 0, 1, where);
    o.font.underline = small(a, "underline", 0, 1, where);
    o.hAlign = small(a, "halign", 0, 2, where);
    o.vAlign = small(a, "valign", 0, 2, where);
    o.wordWrap = small(a, "wrap", 0, 1, where);
    o.input = small(a, "input", 0, 1, where);
    o.group = a.value(QLatin1String("group")).toString();
    if (o.group.size() > 255)
      throw FormLimitError(QStringLiteral("%1: a group name longer than 255 characters").arg(where));
    o.checked = small(a, "checked", 0, 1, where);
    o.lineWidth = mm(a, "linewidth", 0, 50, where);
    // The border's attributes are written only where they differ from no border, 0.3 mm and black.
    if (a.hasAttribute(QLatin1String("borders")))
      o.borders = borderSides(a.value(QLatin1String("borders")), where);
    // A missing attribute keeps the value a new TWPFObject starts with, while the numbers above
    // have to be present.
    if (a.hasAttribute(QLatin1String("borderwidth")))
      o.borderWidth = mm(a, "borderwidth", 0, 50, where);
    if (a.hasAttribute(QLatin1String("bordercolor"))) {
      const QStringView value = a.value(QLatin1String("bordercolor"));
      o.borderColor = QColor::fromString(value);
      // QColor also understands names and other lengths, such as "red" or "#f00". The length and
      // the "#" narrow that down to the one form the writer produces.
      if (value.size() != 7 || !value.startsWith(QLatin1Char('#')) || !o.borderColor.isValid())
        throw FormReadError(QStringLiteral("%1: bordercolor \"%2\" is not a colour #rrggbb").arg(where, value));
    }
    // When an element occurs twice, the later one wins.
    while (m_xml.readNextStartElement()) {
      if (m_xml.name() == QLatin1String("text"))
        o.text = readText(where + QStringLiteral(": a text"));
      else if (m_xml.name() == QLatin1String("formattedtext"))
        o.formattedText = readText(where + QStringLiteral(": a formatted text"));
      else
        m_xml.skipCurrentElement();
    }
    return o;
  }

  // Turns letters into side flags in whatever order they come: "lt" and "tl" both give left and
  // top. An empty value gives no border.
  static int borderSides(QStringView value, const QString &where) {
    int sides = BorderNone;
    for (const QChar c : value) {
      const int side = c == QLatin1Char('l')   ? BorderLeft
                       : c == QLatin1Char('t') ? BorderTop
                       : c == QLatin1Char('r') ? BorderRight
                       : c == QLatin1Char('b') ? BorderBottom
                                               : BorderNone;
      // BorderNone marks a letter that is not a side, and the bit test catches a repeated one: in
      // "ll" the second l finds its flag already set.
      if (side == BorderNone || (sides & side))
        throw FormReadError(
            QStringLiteral("%1: borders \"%2\" is not a set of the sides l, t, r and b").arg(where, value));
      sides |= side;
    }
    return sides;
  }

  // The XML reader goes through text one character at a time, which megabytes of scans make slow:
  // the base64 of each "<background>" element (which holds no '<') is taken out beforehand and the
  // element numbered instead. Markup only: in text a '<' is always escaped.
  static QByteArray withoutScans(const QByteArray &bytes, QList<QByteArray> &scans) {
    // Only this exact spelling is cut out; other spellings stay in the XML and are read by
    // readBackground() from the element's text.
    static const QByteArray open = "<background>";
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf(open); at >= 0; at = bytes.indexOf(open, from)) {
      const qsizetype start = at + open.size();
      const qsizetype end = bytes.indexOf('<', start);
      // No '<' follows, so the file breaks off inside the scan. The rest is copied unchanged after
      // the loop, and the XML reader reports the missing end.
      if (end < 0)
        break;
      if (out.isEmpty())
        out.reserve(bytes.size());
      out.append(bytes.constData() + from, at - from);
      // "<background>abcd</background>" becomes "<background scan="0"></background>", with "abcd"
      // at index 0. The size has to be taken before the scan is appended. As the tag carries the
      // index, a background inside a skipped element does not shift the others.
      out += "<background scan=\"" + QByteArray::number(scans.size()) + "\">";
      scans << bytes.mid(start, end - start);
      // Continues at the '<' itself, so the end tag goes out with the next stretch.
      from = end;
    }
    if (scans.isEmpty())
      return bytes;
    out.append(bytes.constData() + from, bytes.size() - from);
    return out;
  }

  QList<QByteArray> m_scans;  // before m_xml, which is made from what is left
  QXmlStreamReader m_xml;
  const ContractFileLimits &m_limits;
  // 0 until a readable version is found.
  int m_version = 0;
};

}  // namespace

bool IsOldBinaryContractForm(const QByteArray &head) {
  // Delphi writes components as a stream that opens with "TPF0"; the pack's own files name it.
  if (head.startsWith("TPF0"))
    return true;
  // Only the first 4096 bytes are searched for the marks, so a caller may pass a whole file or
  // just its beginning.
  const QByteArray start = head.left(4096);
  return start.contains("TWPForm") || start.contains("WPForm") || start.contains("TWPFObj") ||
         start.contains("WPTools");
}

ContractFileResult ReadContractForm(const QByteArray &bytes, const QString &fileName, TWPForm &form,
                                    const ContractFileLimits &limits) {
  const QString name = shownName(fileName);
  // Repeated here although LoadContractForm measures too, because bytes may come in directly or a
  // file may have grown between measuring and reading.
  if (bytes.size() > limits.maxFileBytes)
    return fail(ContractFileError::TooLarge,
                QStringLiteral("%1 is too large to be a contract form (%2 MB; at most %3 MB).")
                    .arg(name)
                    .arg(double(bytes.size()) / (1024 * 1024), 0, 'f', 1)
                    .arg(limits.maxFileBytes / (1024 * 1024)));
  // The first character that is not a blank or a byte order mark tells XML from anything else.
  qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (first < bytes.size() &&
         (bytes.at(first) == ' ' || bytes.at(first) == '\t' || bytes.at(first) == '\r' || bytes.at(first) == '\n'))
    ++first;
  // Settled before the old format is considered: an XML form may well have a word like "WPForm" in
  // a text near its start and must not be taken for an old file.
  const bool looksXml = first < bytes.size() && bytes.at(first) == '<';
  if (!looksXml && IsOldBinaryContractForm(bytes))
    return fail(ContractFileError::OldBinary,
                QStringLiteral("%1 was saved by the old form editor, whose format cannot be read.\n"
                               "The form must be laid out again over a scan of the printed form.")
                    .arg(name));
  if (!looksXml)
    return fail(ContractFileError::Foreign, bytes.isEmpty()
                                                ? QStringLiteral("%1 is empty: it is not a contract form.").arg(name)
                                                : QStringLiteral("%1 is not a contract form.").arg(name));
  // Filled in place of the caller's form, which stays untouched on every failing path below.
  TWPForm read;
  ContractFormReader reader(bytes, limits);
  // FormLimitError derives from FormReadError, so its handler has to come first or limits would be
  // reported as damage.
  try {
    reader.read(read);
  } catch (const FormLimitError &e) {
    return fail(ContractFileError::OverLimit, QStringLiteral("%1 cannot be opened: it holds %2.").arg(name, e.what()));
  } catch (const FormReadError &e) {
    if (e.what() == QLatin1String("foreign"))
      return fail(ContractFileError::Foreign, QStringLiteral("%1 is not a contract form.").arg(name));
    if (reader.xml().hasError())  // the value error came from text the reader had already given up on
      return fail(ContractFileError::Damaged, QStringLiteral("%1 is damaged (line %2, column %3: %4).")
                                                  .arg(name)
                                                  .arg(reader.xml().lineNumber())
                                                  .arg(reader.xml().columnNumber())
                                                  .arg(reader.xml().errorString()));
    return fail(ContractFileError::Damaged, QStringLiteral("%1 is damaged (%2).").arg(name, e.what()));
  }
  // Asked before the error checks, since reading stopped at the root of a newer form and the
  // checks below would judge a file that was only partly read.
  if (reader.version() > kContractFormatVersion)
    return fail(ContractFileError::Newer,
                QStringLiteral("%1 was saved by a newer version of the program (form version %2; this version reads "
                               "up to %3).\nUpdate the program to open it.")
                    .arg(name)
                    .arg(reader.version())
                    .arg(kContractFormatVersion));
  // Version 0 without an XML error means that no root element was found; an error means the markup
  // broke off or was malformed somewhere inside the form.
  if (reader.xml().hasError() || reader.version() == 0) {
    if (reader.version() == 0 && !reader.xml().hasError())
      return fail(ContractFileError::Foreign, QStringLiteral("%1 is not a contract form.").arg(name));
    return fail(ContractFileError::Damaged, QStringLiteral("%1 is damaged (line %2, column %3: %4).")
                                                .arg(name)
                                                .arg(reader.xml().lineNumber())
                                                .arg(reader.xml().columnNumber())
                                                .arg(reader.xml().errorString()));
  }
  // Nothing may follow the form but blanks and comments.
  while (!reader.xml().atEnd()) {
    reader.xml().readNext();
    if (reader.xml().isStartElement() || (reader.xml().isCharacters() && !reader.xml().isWhitespace())) {
      return fail(ContractFileError::Damaged, QStringLiteral("%1 is damaged (something follows the form).").arg(name));
    }
  }
  // Errors inside the form were answered above, so what shows up here was met after its end tag.
  if (reader.xml().hasError() && reader.xml().error() != QXmlStreamReader::PrematureEndOfDocumentError)
    return fail(ContractFileError::Damaged, QStringLiteral("%1 is damaged (line %2, column %3: %4).")
                                                .arg(name)
                                                .arg(reader.xml().lineNumber())
                                                .arg(reader.xml().columnNumber())
                                                .arg(reader.xml().errorString()));
  // The only place where the caller's form changes, after the last check that can fail.
  form.pages = std::move(read.pages);
  form.options = std::move(read.options);
  return {};
}

ContractFileResult LoadContractForm(const QString &fileName, TWPForm &form, const ContractFileLimits &limits) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return fail(ContractFileError::CannotOpen,
                QStringLiteral("Could not open %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  const qint64 size = file.size();
  // Checked before readAll, so an oversized file never gets into memory.
  if (size > limits.maxFileBytes)
    return fail(ContractFileError::TooLarge,
                QStringLiteral("%1 is too large to be a contract form (%2 MB; at most %3 MB).")
                    .arg(shownName(fileName))
                    .arg(double(size) / (1024 * 1024), 0, 'f', 1)
                    .arg(limits.maxFileBytes / (1024 * 1024)));
  const QByteArray bytes = file.readAll();  // measured above; a file grown since is caught below
  // A short read without a device error, as when the file shrank meanwhile, is passed on; the
  // parser then judges what is there.
  if (bytes.size() < size && file.error() != QFileDevice::NoError)
    return fail(ContractFileError::CannotOpen,
                QStringLiteral("Could not read %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  return ReadContractForm(bytes, fileName, form, limits);
}

QByteArray WriteContractFormBytes(const TWPForm &form) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  // The line breaks and indentation go between elements only; an element that holds text is not
  // reformatted, so texts stay exact.
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement(kRootElement);
  xml.writeAttribute(QStringLiteral("version"), QString::number(kContractFormatVersion));
  writeExactText(xml, QStringLiteral("options"), form.options);
  for (const TWPFPage &page : form.pages) {
    xml.writeStartElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("caption"), xmlSafe(page.caption));
    xml.writeAttribute(QStringLiteral("width"), number(page.size.width()));
    xml.writeAttribute(QStringLiteral("height"), number(page.size.height()));
    // Written without attributes so that the tag matches what withoutScans() looks for.
    if (!page.background.isEmpty())
      xml.writeTextElement(QStringLiteral("background"), QString::fromLatin1(page.background.toBase64()));
    for (const TWPFObject &o : page.objects) {
      xml.writeStartElement(QStringLiteral("object"));
      // Writes "1" or "0" even when off, because small() insists on the attribute. Attributes have
      // to be written before the first child element, which closes the start tag.
      const auto flag = [&xml](const char *name, bool value) {
        xml.writeAttribute(QLatin1String(name), value ? QStringLiteral("1") : QStringLiteral("0"));
      };
      xml.writeAttribute(QStringLiteral("kind"), WPFKindName(o.kind));
      xml.writeAttribute(QStringLiteral("name"), xmlSafe(o.dataName));
      xml.writeAttribute(QStringLiteral("x"), number(o.rect.x()));
      xml.writeAttribute(QStringLiteral("y"), number(o.rect.y()));
      xml.writeAttribute(QStringLiteral("width"), number(o.rect.width()));
      xml.writeAttribute(QStringLiteral("height"), number(o.rect.height()));
      xml.writeAttribute(QStringLiteral("font"), xmlSafe(o.font.family));
      xml.writeAttribute(QStringLiteral("size"), number(o.font.pointSize));
      flag("bold", o.font.bold);
      flag("italic", o.font.italic);
      flag("underline", o.font.underline);
      xml.writeAttribute(QStringLiteral("halign"), QString::number(o.hAlign));
      xml.writeAttribute(QStringLiteral("valign"), QString::number(o.vAlign));
      flag("wrap", o.wordWrap);
      flag("input", o.input);
      xml.writeAttribute(QStringLiteral("group"), xmlSafe(o.group));
      flag("checked", o.checked);
      xml.writeAttribute(QStringLiteral("linewidth"), number(o.lineWidth));
      // Letters always come out in the order l, t, r, b, so left and bottom give "lb" and equal
      // forms give equal bytes.
      if (o.borders != BorderNone) {
        QString sides;
        for (const auto &[side, letter] : {std::pair(BorderLeft, 'l'), std::pair(BorderTop, 't'),
                                           std::pair(BorderRight, 'r'), std::pair(BorderBottom, 'b')})
          if (o.borders & side)
            sides += QLatin1Char(letter);
        xml.writeAttribute(QStringLiteral("borders"), sides);
      }
      // Left out when it equals a new object's value, which the reader then falls back on.
      // Changing that default would therefore change how existing files look.
      if (o.borderWidth != TWPFObject().borderWidth)
        xml.writeAttribute(QStringLiteral("borderwidth"), number(o.borderWidth));
      // HexRgb gives the seven characters readObject() demands.
      if (o.borderColor != TWPFObject().borderColor)
        xml.writeAttribute(QStringLiteral("bordercolor"), o.borderColor.name(QColor::HexRgb));
      if (!o.text.isEmpty())
        writeExactText(xml, QStringLiteral("text"), o.text);
      if (!o.formattedText.isEmpty())
        writeExactText(xml, QStringLiteral("formattedtext"), o.formattedText);
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

// The form is turned into bytes before the file is touched, so the total for the progress is known
// from the start.
ContractFileResult SaveContractForm(const TWPForm &form, const QString &fileName,
                                    const std::function<bool(qint64, qint64)> &progress) {
  const QByteArray bytes = WriteContractFormBytes(form);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return fail(ContractFileError::WriteFailed,
                QStringLiteral("Could not save %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  // The chunk size sets how often progress is heard: 600 KB go out as 256, 256 and 88 KB, reported
  // as 256, 512 and 600 KB in bytes.
  constexpr qint64 kChunk = 256 * 1024;
  for (qint64 at = 0; at < bytes.size(); at += kChunk) {
    const qint64 n = std::min(kChunk, qint64(bytes.size()) - at);
    // Leaving without commit() makes QSaveFile throw its temporary file away, so the old file
    // stays.
    if (file.write(bytes.constData() + at, n) != n)
      return fail(ContractFileError::WriteFailed,
                  QStringLiteral("Could not save %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // Also asked after the last chunk, so a save can still be stopped when everything is written
    // but not yet committed.
    if (progress && !progress(at + n, bytes.size())) {
      file.cancelWriting();
      return fail(
          ContractFileError::Cancelled,
          QStringLiteral("Saving %1 was cancelled; the file is as it was.").arg(QDir::toNativeSeparators(fileName)));
    }
  }
  // Only this puts the new file in place of the old one, and it also reports write errors that had
  // not shown before.
  if (!file.commit())
    return fail(ContractFileError::WriteFailed,
                QStringLiteral("Could not save %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  return {};
}

}  // namespace kivo

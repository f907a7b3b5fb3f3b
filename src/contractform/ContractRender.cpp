// Drawing contract pages: positions in millimetres turned into device pixels, fonts sized by the
// device's own resolution, so a form prints at its true size on any device.
#include "contractform/ContractRender.h"

#include "richtext/RichDocument.h"
#include "richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

#include <memory>

namespace kivo {

namespace {

// Turns dots per inch into dots per millimetre: 1200 / 25.4 gives about 47.24.
constexpr double kMmPerInch = 25.4;
// Text is measured for the overflow mark at the resolution of a good printer.
constexpr double kMeasureDpi = 1200;

// Both the measuring in ContractTextOverflows and the drawing in RenderContractPage take their
// font from here, so a change alters both alike. A size of zero or less becomes 10 points, since
// Qt refuses such sizes.
QFont contractFont(const TWPFFont &f) {
  QFont font(f.family.isEmpty() ? QStringLiteral("Liberation Sans") : f.family);
  font.setPointSizeF(f.pointSize > 0 ? f.pointSize : 10);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setKerning(false);
  return font;
}

// Alignment 1 is centred and 2 is right or bottom; every other value falls back to left or top.
// Without wordWrap, lines break only at the newlines in the text.
int textFlags(const TWPFObject &o) {
  int flags = o.hAlign == 1 ? Qt::AlignHCenter : o.hAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
  flags |= o.vAlign == 1 ? Qt::AlignVCenter : o.vAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
  if (o.wordWrap)
    flags |= Qt::TextWordWrap;
  return flags;
}

// One pixel is enough, because only the image's resolution is used. It is built on the first call
// and shared by all later ones.
QImage &measureDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(kMeasureDpi / kMmPerInch * 1000);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
  }();
  return device;
}

// A FormattedText object with no rich text falls through to the plain path and shows `text`
// instead.
bool usesFormattedText(const TWPFObject &o) {
  return o.kind == TWPFObjectKind::FormattedText && !o.formattedText.isEmpty();
}

// The object's rich text as a document laid out on `device` at `widthPx`; null when it cannot be read.
std::unique_ptr<QTextDocument> formattedDocument(const TWPFObject &o, QPaintDevice *device, double widthPx) {
  RichDocument rich;
  if (!ReadRtf(o.formattedText.toLatin1(), rich))
    return nullptr;
  // The copy has an owner of its own, so it outlives `rich`, which is gone when this function
  // returns.
  std::unique_ptr<QTextDocument> doc(rich.body()->clone());
  // Reaches only the text that names no font of its own.
  doc->setDefaultFont(contractFont(o.font));
  // Set before the width, so that lines break by this device's font metrics.
  doc->documentLayout()->setPaintDevice(device);
  // Qt's default margin would push the text in from the box and narrow its lines.
  doc->setDocumentMargin(0);
  doc->setTextWidth(widthPx);
  return doc;
}

bool isText(const TWPFObject &o) {
  return o.kind == TWPFObjectKind::Text || o.kind == TWPFObjectKind::Label || o.kind == TWPFObjectKind::FormattedText;
}

}  // namespace

QString ContractPrintJobName(int pageNumber) { return QStringLiteral("Contract Page ") + QString::number(pageNumber); }

// Measures at a fixed resolution, so the answer is the same at every screen size. A box of 70 by 6
// mm becomes about 3307 by 283 units.
bool ContractTextOverflows(const TWPFObject &o) {
  if (!isText(o))
    return false;
  const double dpm = kMeasureDpi / kMmPerInch;
  const QRectF box(0, 0, o.rect.width() * dpm, o.rect.height() * dpm);
  // A tenth of a millimetre, about 4.7 units, so rounding in the metrics does not raise a mark.
  const double slack = 0.1 * dpm;
  if (usesFormattedText(o)) {
    // The text is wrapped to the box's width, so only its height is compared. Rich text that
    // cannot be read counts as fitting.
    auto doc = formattedDocument(o, &measureDevice(), box.width());
    return doc && doc->size().height() > box.height() + slack;
  }
  if (o.text.isEmpty())
    return false;
  const QFontMetricsF metrics(contractFont(o.font), &measureDevice());
  // The result may be larger than `box`: wrapped text grows in height, unwrapped text in width,
  // hence both tests below.
  const QRectF needed = metrics.boundingRect(box, textFlags(o), o.text);
  return needed.width() > box.width() + slack || needed.height() > box.height() + slack;
}

// Draws the scan first and then the objects in list order, so later objects lie over earlier ones.
// The outer save and restore give the caller back its painter state.
void RenderContractPage(QPainter &painter, const TWPFPage &page, double dpm, const ContractRenderOptions &options) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  if (!options.printing && options.showBackground && !page.background.isEmpty()) {
    // Bytes that are no readable image give a null image, and the page is drawn without a scan.
    const QImage scan = QImage::fromData(page.background);
    if (!scan.isNull())
      painter.drawImage(QRectF(0, 0, page.size.width() * dpm, page.size.height() * dpm), scan);
  }
  // Offsets are added in millimetres before scaling: with offsets 3.5 and -2, a field at (62, 42)
  // is drawn at (65.5, 40) mm. The scan does not pass through here and stays put.
  const auto toDevice = [&](const QRectF &mm) {
    return QRectF((mm.x() + options.offsetX) * dpm, (mm.y() + options.offsetY) * dpm, mm.width() * dpm,
                  mm.height() * dpm);
  };
  TWPFFont lastFont;
  // Needed because the first object's font may equal a default TWPFFont that the painter was never
  // given.
  bool fontSet = false;
  for (const TWPFObject &o : page.objects) {
    // Skipped before anything is drawn, so the object's borders are left out too.
    if (options.printing && o.IsNeverPrinted())
      continue;
    const QRectF box = toDevice(o.rect);
    QPen pen(Qt::black);
    // Never thinner than one device pixel: 0.2 mm at 96 dpi is 0.76 pixels and is raised to 1.
    pen.setWidthF(std::max(o.lineWidth * dpm, 1.0));
    pen.setCapStyle(Qt::RoundCap);
    switch (o.kind) {
    case TWPFObjectKind::Line:
      painter.setPen(pen);
      painter.drawLine(box.topLeft(), box.bottomRight());
      break;
    case TWPFObjectKind::Frame:
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(box);
      break;
    case TWPFObjectKind::CheckMark:
      // An unchecked mark draws no cross, but its borders are still drawn below.
      if (o.checked) {
        painter.setPen(pen);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.bottomLeft(), box.topRight());
      }
      break;
    case TWPFObjectKind::Text:
    case TWPFObjectKind::Label:
    case TWPFObjectKind::FormattedText:
      if (usesFormattedText(o)) {
        if (auto doc = formattedDocument(o, painter.device(), box.width())) {
          // Undoes the shift of origin and whatever font the layout sets, so `lastFont` still
          // matches the painter for the next plain text.
          painter.save();
          painter.translate(box.topLeft());
          QAbstractTextDocumentLayout::PaintContext context;
          // Text without a colour of its own takes this one; the default palette would follow the
          // application's colours.
          context.palette.setColor(QPalette::Text, Qt::black);
          doc->documentLayout()->draw(&painter, context);
          painter.restore();
        }
      } else if (!o.text.isEmpty()) {
        // Fonts are resolved once per change, not once per object: a page has hundreds in one font.
        if (!fontSet || !(o.font == lastFont)) {
          painter.setFont(contractFont(o.font));
          lastFont = o.font;
          fontSet = true;
        }
        painter.setPen(Qt::black);
        painter.drawText(box, textFlags(o), o.text);
      }
      break;
    }
    if (o.borders != BorderNone && o.borderWidth > 0) {
      // Each side centred on the rectangle's edge, corners closed by square caps.
      QPen border(o.borderColor.isValid() ? o.borderColor : QColor(Qt::black));
      border.setWidthF(std::max(o.borderWidth * dpm, 1.0));
      // A square cap runs half the line's width past each end, which fills the corner where two
      // sides meet.
      border.setCapStyle(Qt::SquareCap);
      painter.setPen(border);
      if (o.borders & BorderLeft)
        painter.drawLine(box.topLeft(), box.bottomLeft());
      if (o.borders & BorderTop)
        painter.drawLine(box.topLeft(), box.topRight());
      if (o.borders & BorderRight)
        painter.drawLine(box.topRight(), box.bottomRight());
      if (o.borders & BorderBottom)
        painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
    // Comes after the text and borders, so the tint lies over them; its alpha of 40 in 255 lets
    // the text show through.
    if (!options.printing && options.markOverflow && ContractTextOverflows(o)) {
      QPen mark(QColor(220, 0, 0));
      mark.setWidthF(std::max(0.4 * dpm, 1.0));
      mark.setStyle(Qt::DashLine);
      painter.setPen(mark);
      painter.setBrush(QColor(255, 0, 0, 40));
      painter.drawRect(box);
      painter.setBrush(Qt::NoBrush);
    }
  }
  painter.restore();
}

// A 210 by 297 mm page at 96 dpi gives 794 by 1123 pixels. The lower limit of 1 keeps an empty
// page size from making a null image.
QImage RenderContractPageImage(const TWPFPage &page, double dpi, const ContractRenderOptions &options) {
  const double dpm = dpi / kMmPerInch;
  QImage image(std::max(1, qRound(page.size.width() * dpm)), std::max(1, qRound(page.size.height() * dpm)),
               QImage::Format_RGB32);
  // Point sizes become pixels through this figure, so it must agree with `dpm` or text and boxes
  // would differ in scale.
  const int dotsPerMeter = qRound(dpm * 1000);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderContractPage(painter, page, dpm, options);
  return image;
}

bool WriteContractPdf(const TWPForm &form, const QString &fileName, const QList<int> &pageNumbers, QString *error,
                      const ContractRenderOptions &options) {
  const auto failed = [error](const QString &message) {
    if (error)
      *error = message;
    return false;
  };
  // The caller's order is kept, and a number given twice is written twice.
  QList<int> numbers = pageNumbers;
  if (numbers.isEmpty())
    for (int n = 1; n <= form.pages.size(); ++n)
      numbers << n;
  if (numbers.isEmpty())
    return failed(QStringLiteral("The form has no pages."));
  // Checked before the file is opened, so a wrong number leaves an existing file as it was.
  for (int n : numbers)
    if (n < 1 || n > form.pages.size())
      return failed(QStringLiteral("The form has no page %1.").arg(n));
  // Writes go to a temporary file that replaces the target at commit; each return before that
  // leaves the old file in place.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return failed(
        QStringLiteral("Could not write %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  {
    // The writer and painter live in this block so that both are gone before the file is
    // committed.
    QPdfWriter writer(&file);
    writer.setResolution(int(kMeasureDpi));
    writer.setCreator(QStringLiteral("Vendara"));
    writer.setTitle(numbers.size() == 1 ? ContractPrintJobName(numbers.first()) : QStringLiteral("Contract"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Beginning to paint opens the first page, so its size has to be set beforehand.
    writer.setPageSize(QPageSize(form.pages.at(numbers.first() - 1).size, QPageSize::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer))
      return failed(QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(fileName)));
    bool first = true;
    for (int n : numbers) {
      const TWPFPage &page = form.pages.at(n - 1);
      if (!first) {
        // A new size applies from the next page on, so it comes before newPage. The first page
        // skips both, or a blank page would lead the file.
        writer.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
        writer.newPage();
      }
      first = false;
      RenderContractPage(painter, page, writer.resolution() / kMmPerInch, options);
    }
    painter.end();
  }
  if (!file.commit())
    return failed(
        QStringLiteral("Could not write %1:\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  return true;
}

bool PrintContractPage(const TWPForm &form, int pageNumber, QPrinter &printer, double offsetX, double offsetY,
                       QString *error) {
  if (pageNumber < 1 || pageNumber > form.pages.size()) {
    if (error)
      *error = QStringLiteral("Unknown Page!");
    return false;
  }
  const TWPFPage &page = form.pages.at(pageNumber - 1);
  printer.setDocName(ContractPrintJobName(pageNumber));
  // Puts the origin at the paper's corner; otherwise it would lie at the printable area's corner
  // and shift every position.
  printer.setFullPage(true);
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (error)
      *error = QStringLiteral("The printer could not start printing.");
    return false;
  }
  // The scale comes from the printer's own resolution, the one its fonts are sized by, so text and
  // boxes keep the same proportion.
  RenderContractPage(painter, page, printer.resolution() / kMmPerInch,
                     ContractRenderOptions::forPrinting(offsetX, offsetY));
  painter.end();
  return true;
}

}  // namespace kivo

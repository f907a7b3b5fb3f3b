// The sample agreement: each page's printed form (headings, captions, rules) is drawn once from the
// same table that places the fields, so every field sits on its own blank.
#include "contractform/ContractSample.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <vector>

namespace kivo {

namespace ContractSample_ {

// About 3.94 pixels to the millimetre.
constexpr double kScanDpi = 100;
constexpr double kMmPerInch = 25.4;

// Blank, Mark and Box pieces carry a field; Heading, Note and Rule exist only on the printed form.
enum class Piece { Heading, Note, Blank, Mark, Box, Rule };

// One piece of a page: its caption on the printed form and, for blanks and marks, the field over it.
struct Piece_ {
  Piece piece;
  QString caption;
  // Empty for a piece that is only printed; SampleContractTemplate makes no object for it.
  QString dataName;
  QRectF rect;  // the field (blank, mark, box) or the caption's place (heading, note, rule)
};

// Positions are millimetres on a 210 by 297 mm sheet. Both the scan and the fields are made from
// this list, so moving a piece here moves both.
std::vector<Piece_> pagePieces(int page) {
  // The defaults run from x 62 to 190, which is also the right edge of the headings (20 + 170).
  const auto blank = [](const char *caption, const char *name, double y, double h = 6, double x = 62, double w = 128) {
    return Piece_{Piece::Blank, QString::fromUtf8(caption), QString::fromLatin1(name), QRectF(x, y, w, h)};
  };
  // Marks are 26 mm wide and stand 32 mm apart (62, 94, 126, 158), leaving 6 mm between
  // neighbours.
  const auto mark = [](const char *caption, const char *name, double x, double y) {
    return Piece_{Piece::Mark, QString::fromUtf8(caption), QString::fromLatin1(name), QRectF(x, y, 26, 5)};
  };
  // `size` is the height of the heading's place, and pageScan derives the letter size from it.
  const auto heading = [](const char *text, double y, double size) {
    return Piece_{Piece::Heading, QString::fromUtf8(text), QString(), QRectF(20, y, 170, size)};
  };
  const auto note = [](const char *text, double x, double y, double w = 170) {
    return Piece_{Piece::Note, QString::fromUtf8(text), QString(), QRectF(x, y, w, 5)};
  };
  switch (page) {
  case 0:
    return {heading("AGREEMENT FOR SALE AND PURCHASE OF REAL ESTATE", 18, 9),
            note("Sample layout for trying contract printing: not a legal form.", 20, 28),
            blank("Date", "ContractDate", 42),
            blank("Vendor", "VendorName", 54),
            blank("Vendor's solicitor", "VendorSol", 66, 22),
            blank("Purchaser", "BuyerName", 98),
            blank("Purchaser's solicitor", "PurchaserSol", 110, 22),
            blank("Agent", "AgencyName", 142),
            blank("Salesperson", "Salesperson", 154, 6, 62, 70),
            blank("Phone", "SalespersonPhone", 154, 6, 150, 40)};
  // Blanks that share a row start beyond x 100 from the second one on; pageScan uses that limit to
  // put their captions close beside them.
  case 1:
    return {heading("PARTICULARS AND CONDITIONS OF SALE", 18, 8),
            blank("Property", "PropertyAddress", 36),
            note("Estate (strike out what does not apply):", 20, 50),
            mark("Freehold", "Tenure.FH", 62, 57),
            mark("Leasehold", "Tenure.LH", 94, 57),
            mark("Cross Lease", "Tenure.XL", 126, 57),
            mark("Unit Title", "Tenure.UT", 158, 57),
            blank("Area", "Area", 68, 6, 62, 70),
            blank("Lot", "Lot", 80, 6, 62, 25),
            blank("DP", "DP", 80, 6, 107, 25),
            blank("CT", "CT", 80, 6, 152, 38),
            blank("Legal description", "LegalDescription", 92, 11),
            blank("Purchase price", "Price", 110, 6, 62, 70),
            note("Chattels included (strike out what is not):", 20, 124),
            mark("Range hood", "Chattel.RH", 62, 131),
            mark("Dishwasher", "Chattel.DW", 94, 131),
            mark("Waste disposal", "Chattel.WD", 126, 131),
            mark("W/machine taps", "Chattel.WMT", 158, 131),
            blank("Chattels", "ExtraChattels", 142, 11),
            blank("Auction", "AuctionInfo", 160),
            blank("Listing", "ListingRef", 172, 6, 62, 50),
            Piece_{Piece::Blank, QStringLiteral("Office note (never printed)"), QStringLiteral("NO"),
                   QRectF(62, 260, 128, 12)}};
  // Every number other than 0 and 1 gives this page. The clause box ends at y 234, clear of the
  // signature rules at 256.
  default:
    return {heading("FURTHER TERMS OF SALE", 18, 8),
            Piece_{Piece::Box, QString(), QStringLiteral("Clauses"), QRectF(20, 34, 170, 200)},
            Piece_{Piece::Rule, QStringLiteral("Signed by the vendor"), QString(), QRectF(20, 256, 75, 5)},
            Piece_{Piece::Rule, QStringLiteral("Signed by the purchaser"), QString(), QRectF(115, 256, 75, 5)}};
  }
}

QByteArray pageScan(const std::vector<Piece_> &pieces) {
  const double dpm = kScanDpi / kMmPerInch;
  // Comes to 827 by 1169 pixels.
  QImage scan(qRound(210 * dpm), qRound(297 * dpm), QImage::Format_Grayscale8);
  const int dotsPerMeter = qRound(dpm * 1000);
  scan.setDotsPerMeterX(dotsPerMeter);
  scan.setDotsPerMeterY(dotsPerMeter);
  scan.fill(Qt::white);
  QPainter p(&scan);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // From here on all coordinates and pen widths are millimetres; the 0.25 pen below is about one
  // pixel wide.
  p.scale(dpm, dpm);
  QPen pen(QColor(60, 60, 60));
  pen.setWidthF(0.25);
  p.setPen(pen);
  // The painter's unit is the millimetre, so a font of `mm` millimetres is sized as if it were
  // that many pixels at the scan's resolution.
  const auto setSize = [&](double mm, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    // A 3.2 mm font is set as 2.304 points, which is 3.2 pixels at 100 dpi, and the painter's
    // scale makes that 3.2 mm. It relies on the resolution stored in the image above.
    f.setPointSizeF(mm * 72 / kScanDpi);
    f.setBold(bold);
    p.setFont(f);
  };
  p.drawRect(QRectF(12, 10, 186, 277));
  for (const Piece_ &piece : pieces) {
    const QRectF &r = piece.rect;
    switch (piece.piece) {
    case Piece::Heading:
      // Letters take just over half the height: a heading 9 mm high gets 4.95 mm type.
      setSize(r.height() * 0.55, true);
      p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, piece.caption);
      break;
    case Piece::Note:
      setSize(3.2, false);
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, piece.caption);
      break;
    case Piece::Blank:
      setSize(3.2, false);
      // A blank starting left of x 100 has its caption in the left margin column, 20 to 60. Others
      // get a 15 mm slot ending 1 mm before the blank: for DP at 107 it is 91 to 106. The height
      // is always 6, so on a tall blank the caption stays beside its first line.
      p.drawText(QRectF(r.x() < 100 ? 20 : r.x() - 16, r.y(), r.x() < 100 ? 40 : 15, 6),
                 Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, piece.caption);
      // A blank of several lines (a solicitor's block) is one space ruled at its foot.
      p.drawLine(QPointF(r.x(), r.bottom()), QPointF(r.right(), r.bottom()));
      break;
    case Piece::Mark:
      // The word is part of the scan; the field made over it only adds the cross.
      setSize(3.2, false);
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, piece.caption);
      break;
    case Piece::Box: p.drawRect(r); break;
    case Piece::Rule:
      setSize(3.2, false);
      // The line runs along the top edge of the piece, with the caption starting 1 mm under it.
      p.drawLine(QPointF(r.x(), r.y()), QPointF(r.right(), r.y()));
      p.drawText(QRectF(r.x(), r.y() + 1, r.width(), r.height()), Qt::AlignLeft | Qt::AlignTop, piece.caption);
      break;
    }
  }
  // Painting has to be finished before the image is saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // For PNG a low quality number means stronger compression, with no loss of detail.
  scan.save(&buffer, "PNG", 9);
  return bytes;
}

}  // namespace ContractSample_

// Without scans the fields and their places are the same; only the page backgrounds stay unset.
TWPForm SampleContractTemplate(bool withScans) {
  using namespace ContractSample_;
  // In the order of the page numbers that pagePieces takes.
  static const char *const captions[] = {"Solicitors Page", "Details", "Clauses"};
  TWPForm form;
  form.options = QStringLiteral("SettingsFile=Default\r\nForm=Sample agreement");
  for (int n = 0; n < 3; ++n) {
    // One list serves both the scan and the fields of the page, which keeps them aligned.
    const std::vector<Piece_> pieces = pagePieces(n);
    TWPFPage page;
    page.caption = QString::fromLatin1(captions[n]);
    if (withScans)
      page.background = pageScan(pieces);
    for (const Piece_ &piece : pieces) {
      if (piece.dataName.isEmpty())
        continue;
      TWPFObject o;
      o.dataName = piece.dataName;
      o.rect = piece.rect;
      o.font.pointSize = 10;
      switch (piece.piece) {
      case Piece::Mark:
        // The strike-out mark lies over the word it strikes.
        o.kind = TWPFObjectKind::CheckMark;
        // Reaches 1 mm past the word on both sides: a word from 62 to 88 is crossed from 61 to 89.
        o.rect = QRectF(piece.rect.x() - 1, piece.rect.y(), 28, 5);
        o.lineWidth = 0.4;
        break;
      case Piece::Box:
        o.kind = TWPFObjectKind::FormattedText;
        // Keeps the text 3 mm inside the printed frame: the box of 170 by 200 mm leaves 164 by 194
        // for the clauses.
        o.rect = piece.rect.adjusted(3, 3, -3, -3);
        break;
      // Only blanks arrive here, as the other remaining kinds have no data name and were skipped
      // above.
      default:
        o.kind = TWPFObjectKind::Text;
        // The left and top edges move in while the right and bottom ones stay, so the field still
        // ends on its rule: the date blank at (62, 42), 128 by 6, becomes (63, 42.5), 127 by 5.5.
        o.rect = QRectF(piece.rect.x() + 1, piece.rect.y() + 0.5, piece.rect.width() - 1, piece.rect.height() - 0.5);
        // The one field given text of its own here; it shows on the screen and is left out in
        // print.
        if (piece.dataName == QLatin1String("NO"))
          o.text = QStringLiteral("Check the price and the chattels with the vendor before signing.");
        break;
      }
      page.objects << o;
    }
    form.pages << page;
  }
  return form;
}

}  // namespace kivo

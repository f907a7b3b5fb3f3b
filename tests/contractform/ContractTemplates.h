// Contract forms authored by the tests: a three-page agreement over a stand-in scan, with the
// objects the fill knows by name.
#pragma once

#include "contractform/ContractForm.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace kivo::test {

// Whether the object takes input follows from its kind alone: Label, Line and Frame do not, every
// other kind does. A Text or CheckMark therefore gets input true, and so does the FormattedText
// clause on page 3, while the "Heading" label gets false.
inline TWPFObject contractObject(const QString &name, TWPFObjectKind kind, QRectF rect, const QString &text = {}) {
  TWPFObject o;
  o.dataName = name;
  o.kind = kind;
  o.rect = rect;
  o.text = text;
  o.input = kind != TWPFObjectKind::Label && kind != TWPFObjectKind::Line && kind != TWPFObjectKind::Frame;
  return o;
}

inline TWPFObject textAt(const QString &name, double x, double y, double w = 90, double h = 6) {
  return contractObject(name, TWPFObjectKind::Text, QRectF(x, y, w, h));
}

// The box is always 12 by 5, so callers choose only the position. An empty group leaves the mark
// without one, which is how the marks in agreementTemplate are made.
inline TWPFObject markAt(const QString &name, double x, double y, const QString &group = {}) {
  TWPFObject o = contractObject(name, TWPFObjectKind::CheckMark, QRectF(x, y, 12, 5));
  o.group = group;
  o.lineWidth = 0.5;
  return o;
}

// A grey stand-in for the scan of a printed page, as PNG bytes.
inline QByteArray standInScan(int width = 210, int height = 297) {
  QImage scan(width, height, QImage::Format_RGB32);
  scan.fill(QColor(235, 235, 225));
  QPainter p(&scan);
  p.setPen(QColor(90, 90, 90));
  // Rules run from y 20 in steps of 10 with a margin of 10 at both sides. At the default height of
  // 297 the last one is at 290, which makes 28 lines.
  for (int y = 20; y < height; y += 10)
    p.drawLine(10, y, width - 10, y);
  // Painting ends before the image is encoded below, so save reads the finished page.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer writes into bytes and must be open for writing before the image is saved to it.
  buffer.open(QIODevice::WriteOnly);
  scan.save(&buffer, "PNG");
  return bytes;
}

// Page 1 "Solicitors Page", page 2 "Details" (the fields, marks, a "NO" note and two objects the
// field map names wrongly), page 3 "Clauses". Every page carries the stand-in scan.
inline TWPForm agreementTemplate() {
  TWPForm form;
  form.options = QStringLiteral("SettingsFile=Auction.INI\r\nInstitute=Fifth edition");
  TWPFPage solicitors;
  solicitors.caption = QStringLiteral("Solicitors Page");
  solicitors.background = standInScan();
  solicitors.objects << textAt(QStringLiteral("VendorSolFirm"), 25, 40)
                     << textAt(QStringLiteral("VendorSolName"), 25, 50)
                     << textAt(QStringLiteral("VendorSolPhone"), 25, 60)
                     << textAt(QStringLiteral("VendorSolFax"), 25, 70) << textAt(QStringLiteral("BuyerName"), 25, 90)
                     << textAt(QStringLiteral("PurchaserSol"), 25, 100, 150, 30);
  TWPFPage details;
  details.caption = QStringLiteral("Details");
  details.background = standInScan();
  // The order matters here, because the "NO" object is reached by its index below.
  details.objects << textAt(QStringLiteral("VendorName"), 30, 40) << textAt(QStringLiteral("Suburb"), 30, 50.5)
                  << textAt(QStringLiteral("Area"), 30, 61.25) << textAt(QStringLiteral("ListPrice"), 120, 61.25, 60)
                  << textAt(QStringLiteral("NO"), 30, 72) << textAt(QStringLiteral("Mistake"), 30, 82)
                  << textAt(QStringLiteral("Oops"), 30, 92) << textAt(QStringLiteral("ExtraChattels"), 30, 102, 110, 12)
                  << textAt(QStringLiteral("AuctionInfo"), 30, 118, 150)
                  << markAt(QStringLiteral("Chattel.DW"), 160, 130) << markAt(QStringLiteral("Chattel.RH"), 160, 140)
                  << markAt(QStringLiteral("Tenure.FH"), 160, 150) << markAt(QStringLiteral("Tenure.LH"), 160, 160);
  // Counting from 0, index 4 is "NO", after VendorName, Suburb, Area and ListPrice. An object
  // inserted ahead of it would move this text to the wrong one.
  details.objects[4].text = QStringLiteral("Internal reminder");
  details.objects << contractObject(QStringLiteral("Heading"), TWPFObjectKind::Label, QRectF(30, 20, 100, 8),
                                    QStringLiteral("Particulars"));
  TWPFPage clauses;
  clauses.caption = QStringLiteral("Clauses");
  clauses.background = standInScan();
  TWPFObject clause =
      contractObject(QStringLiteral("Clauses"), TWPFObjectKind::FormattedText, QRectF(20, 30, 170, 200));
  // RTF source with two numbered clauses, each closed by \par. The size \fs20 is in half-points,
  // so the text is 10 point.
  clause.formattedText = QStringLiteral(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs20 "
      "1. Subject to finance.\\par 2. Subject to a builder's report.\\par}");
  clauses.objects << clause;
  form.pages << solicitors << details << clauses;
  return form;
}

// The field map the agreement's template is filled through: two lines name what does not exist.
inline QStringList agreementFieldMap() {
  // Each line reads object name, equals sign, table and field. Suburb is mapped twice, to
  // Prop.Suburb and later to Listings.Ref, and "area" differs in case from the object "Area".
  // Mistake names an unknown table, Oops an unknown field of a known one.
  return {QStringLiteral("VendorName=Vendor.FullName"), QStringLiteral("Suburb=Prop.Suburb"),
          QStringLiteral("area=Prop.LandAreaM2"),       QStringLiteral("ListPrice=Listings.ListPrice"),
          QStringLiteral("Mistake=Nowhere.Name"),       QStringLiteral("Oops=Listings.NoSuchField"),
          QStringLiteral("Suburb=Listings.Ref")};
}

}  // namespace kivo::test

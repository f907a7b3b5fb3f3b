/*
 * Turns a prepared report into one HTML string and a list of named JPEG byte arrays, and can write
 * both into a folder. reportHtml() does the conversion in memory: it takes the pages one by one,
 * brings back elements kept on disk, and appends a positioned block for each text, picture and
 * shape. exportReportToHtml() then writes the results, pictures first and the HTML last. The
 * picture names in the tags are the same ones used for the files, so the HTML and its pictures
 * must stay in one folder.
 */
#include "report/HtmlExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace kivo::report {

namespace HtmlExport_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

// Tenths of a millimetre as CSS millimetres.
QString mm(double tenths) { return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral("mm"); }

// Box values are tenths of a millimetre: left 100, top 50, width 500 and height 42 give
// "left:10.0mm;top:5.0mm;width:50.0mm;height:4.2mm". QString::number() writes a decimal point in
// every locale, as CSS requires.
QString boxStyle(const QRectF &box) {
  return QStringLiteral("left:%1;top:%2;width:%3;height:%4")
      .arg(mm(box.left()), mm(box.top()), mm(box.width()), mm(box.height()));
}

bool writeBytes(const QString &fileName, const QByteArray &bytes, QString *error) {
  QSaveFile file(fileName);
  // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failure
  // leaves an existing file as it was. The chain stops at the first failing step, whose reason
  // errorString() then gives.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
    if (error) {
      *error = tr("\"%1\" could not be written: %2").arg(fileName, file.errorString());
    }
    return false;
  }
  return true;
}

}  // namespace HtmlExport_

HtmlExport reportHtml(const PreparedReport &report, const QString &fileName, int jpegQuality) {
  using namespace HtmlExport_;
  HtmlExport out;
  // Only the last suffix is dropped: "list.old.htm" gives "list.old", and its first picture is
  // "list.old_1.jpg".
  const QString stem = QFileInfo(fileName).completeBaseName();
  QHash<qint64, QString> pictureNames;  // by the image's cache key: each picture written once
  QString &h = out.html;
  h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
           .arg(report.title.toHtmlEscaped());
  // The relative position of .page makes the absolute places of its children count from the page's
  // corner; overflow:hidden cuts off what reaches past the page edge.
  h += QStringLiteral(
      "<style>\n.page{position:relative;margin:0 auto 5mm auto;border:1px solid #ccc;"
      "overflow:hidden}\n.page div,.page img{position:absolute;margin:0;padding:0}\n"
      "</style>\n</head>\n<body>\n");
  for (const PreparedPage &stored : report.pages) {
    // Charts go as pictures beside the page, at a resolution fit for the screen.
    const PreparedPage page = chartsAsPictures(loadedPage(stored), 150);
    h += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
             .arg(mm(page.size.width()), mm(page.size.height()));
    // Positioned blocks paint in document order, so a later element covers an earlier one just as
    // it stands in the list.
    for (const PageElement &element : page.elements) {
      if (const auto *run = std::get_if<TextRun>(&element)) {
        // Right is tested before centre, and every other alignment, justified included, comes out
        // as left.
        const QString align = run->alignment.testFlag(Qt::AlignRight)     ? QStringLiteral("right")
                              : run->alignment.testFlag(Qt::AlignHCenter) ? QStringLiteral("center")
                                                                          : QStringLiteral("left");
        QString style = boxStyle(run->box) + QStringLiteral(";font-family:'%1';font-size:%2pt;text-align:%3;color:%4")
                                                 .arg(run->fontFamily.toHtmlEscaped())
                                                 .arg(run->pointSize)
                                                 .arg(align, run->color.name());
        if (run->bold)
          style += QStringLiteral(";font-weight:bold");
        if (run->italic)
          style += QStringLiteral(";font-style:italic");
        if (run->underline)
          style += QStringLiteral(";text-decoration:underline");
        // Both values keep spaces and line breaks from the text; only pre-wrap also breaks lines
        // at the box's width.
        style += run->wordWrap ? QStringLiteral(";white-space:pre-wrap") : QStringLiteral(";white-space:pre");
        // CSS turns clockwise for positive angles, hence the changed sign: a rotation of 90
        // becomes rotate(-90deg). Full turns such as 360 need no transform.
        if (run->rotation % 360 != 0)
          style += QStringLiteral(";transform:rotate(%1deg)").arg(-run->rotation);
        h += QStringLiteral("<div style=\"%1\">%2</div>\n").arg(style, run->text.toHtmlEscaped());
      } else if (const auto *image = std::get_if<ImageElement>(&element)) {
        if (image->image.isNull())
          continue;
        // A new key gets an empty name here, which marks the picture as not yet encoded. Filling
        // the reference below stores the name for later uses of the same image.
        QString &name = pictureNames[image->image.cacheKey()];
        if (name.isEmpty()) {
          name = QStringLiteral("%1_%2.jpg").arg(stem).arg(out.pictures.size() + 1);
          QByteArray bytes;
          QBuffer buffer(&bytes);
          buffer.open(QIODevice::WriteOnly);
          image->image.save(&buffer, "JPEG", jpegQuality);
          out.pictures.append({name, bytes});
        }
        h += QStringLiteral("<IMG SRC=\"%1\" style=\"%2\">\n").arg(name.toHtmlEscaped(), boxStyle(image->box));
      } else if (const auto *shape = std::get_if<ShapeElement>(&element)) {
        const QString pen = shape->penWidth > 0
                                ? QStringLiteral("%1 solid %2").arg(mm(shape->penWidth), shape->pen.name())
                                : QStringLiteral("none");
        if (shape->shape == PreparedShape::Line) {
          // Lines across or down the page; a slanted line is drawn as its box's diagonal border.
          const QRectF &b = shape->box;
          // A box of exactly zero height has only its top edge to show, so the pen goes there.
          const QString side = b.height() == 0 ? QStringLiteral("border-top") : QStringLiteral("border-left");
          h += QStringLiteral("<div style=\"%1;%2:%3\"></div>\n").arg(boxStyle(b), side, pen);
        } else {
          // border-box keeps the outline inside the stated size: a box 500 wide with a pen of 10
          // stays 50.0mm across instead of growing to 52.0mm.
          QString style = boxStyle(shape->box) + QStringLiteral(";box-sizing:border-box;border:%1").arg(pen);
          // name() gives the colour without its alpha, so a fully transparent brush would
          // otherwise paint a solid background.
          if (shape->brush.alpha() > 0)
            style += QStringLiteral(";background:%1").arg(shape->brush.name());
          if (shape->shape == PreparedShape::Ellipse)
            style += QStringLiteral(";border-radius:50%");
          h += QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
        }
      }
    }
    h += QStringLiteral("</div>\n");
  }
  h += QStringLiteral("</body>\n</html>\n");
  return out;
}

bool exportReportToHtml(const PreparedReport &report, const QString &fileName, QString *error) {
  const HtmlExport html = reportHtml(report, fileName);
  const QDir folder = QFileInfo(fileName).absoluteDir();
  // Pictures go first, so the HTML file is not replaced unless all of them were written. Pictures
  // written before a failure stay in the folder.
  for (const auto &[name, bytes] : html.pictures) {
    if (!HtmlExport_::writeBytes(folder.filePath(name), bytes, error)) {
      return false;
    }
  }
  return HtmlExport_::writeBytes(fileName, html.html.toUtf8(), error);
}

}  // namespace kivo::report

#include "report/XlsxExport.h"

#include "report/TextExport.h"
#include "report/XlsxApi.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kivo::report {

namespace XlsxExport_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

constexpr int kMaxRows = 1048576;     // a worksheet's rows
constexpr int kMaxColumns = 16384;    // and columns
constexpr int kMaxCellChars = 32767;  // characters a cell holds
constexpr int kMaxDigits = 15;        // digits a double keeps exactly: longer ones stay text

constexpr int kChartDpi = 150;  // charts are drawn at this resolution

// A chart as a picture floating over the worksheet at `row`, its left edge as far right of column
// A as it stood on the page, scaled to its box's size (a worksheet shows 96 pixels to the inch).
lxw_error insertChart(const XlsxApi *xlsx, lxw_worksheet *sheet, int row, const ChartElement &chart) {
  QImage image = chartPicture(chart, kChartDpi);
  if (image.isNull()) {
    return LXW_NO_ERROR;
  }
  const int dotsPerMeter = int(std::lround(kChartDpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    return LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  // The workbook shows a picture of D dots to the inch at 96 / D of its pixels: D as the PNG's
  // header states it (dots per metre, rounded), so the scale undoes exactly that.
  const double shownDpi = dotsPerMeter * 0.0254;
  const double inchesWide = chart.box.width() / 254.0;
  const double inchesHigh = chart.box.height() / 254.0;
  lxw_image_options options{};
  options.x_offset = int32_t(std::lround(std::max(0.0, chart.box.left()) / 254.0 * 96));
  options.x_scale = inchesWide * shownDpi / image.width();
  options.y_scale = inchesHigh * shownDpi / image.height();
  QByteArray title = chart.title.toUtf8();
  options.description = title.data();
  return xlsx->worksheet_insert_image_buffer_opt(
      sheet, lxw_row_t(row), 0, reinterpret_cast<const unsigned char *>(png.constData()), size_t(png.size()), &options);
}

QString zeros(const QString &decimals) {
  return decimals.isEmpty() ? QString() : u'.' + QString(decimals.size(), u'0');
}

}  // namespace XlsxExport_

std::optional<XlsxNumber> xlsxNumber(const QString &text) {
  using namespace XlsxExport_;
  // Sign, currency, whole part (grouped by thousands or not), decimals, percent.
  static const QRegularExpression number(QStringLiteral(R"(^(-?)(\$?)(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d+))?(%?)$)"));
  const QRegularExpressionMatch m = number.match(text.trimmed());
  if (!m.hasMatch()) {
    return std::nullopt;
  }
  const QString whole = m.captured(3);
  const QString decimals = m.captured(4);
  const bool money = !m.captured(2).isEmpty();
  const bool percent = !m.captured(5).isEmpty();
  const bool grouped = whole.contains(u',');
  QString digits = whole;
  digits.remove(u',');
  // "0123" is a code, not a number: a leading zero would be lost.
  if ((digits.size() > 1 && digits.startsWith(u'0')) || digits.size() + decimals.size() > kMaxDigits ||
      (money && percent)) {
    return std::nullopt;
  }
  bool ok = false;
  double value = QString(digits + (decimals.isEmpty() ? QString() : u'.' + decimals)).toDouble(&ok);
  if (!ok) {
    return std::nullopt;
  }
  if (!m.captured(1).isEmpty()) {
    value = -value;
  }
  XlsxNumber out;
  if (percent) {
    out.value = value / 100;
    out.format = QStringLiteral("0") + zeros(decimals) + u'%';
  } else if (money) {
    out.value = value;
    out.format = QStringLiteral("$#,##0") + zeros(decimals);
  } else {
    out.value = value;
    if (grouped) {
      out.format = QStringLiteral("#,##0") + zeros(decimals);
    } else if (!decimals.isEmpty()) {
      out.format = QStringLiteral("0") + zeros(decimals);
    }
  }
  return out;
}

bool exportReportToXlsx(const PreparedReport &report, const QString &fileName, QString *error) {
  using namespace XlsxExport_;
  auto fail = [&](const QString &why) {
    if (error) {
      *error = tr("\"%1\" could not be written: %2").arg(fileName, why);
    }
    return false;
  };
  if (report.pages.isEmpty()) {
    return fail(tr("the report has no pages"));
  }
  QString missing;
  const XlsxApi *xlsx = LoadXlsxApi(&missing);
  if (!xlsx) {
    return fail(missing);
  }
  // The workbook is built beside the target under a name of its own, then renamed over it, so a
  // failure leaves a previous file as it was. libxlsxwriter's own scratch files go to a private
  // folder rather than the shared temporary one.
  const QFileInfo target(fileName);
  const QString partial = target.absoluteDir().filePath(QStringLiteral(".%1.partial").arg(target.fileName()));
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    return fail(tr("no private folder for its working files could be made"));
  }
  QByteArray scratchPath = QFile::encodeName(scratch.path());
  lxw_workbook_options options{};
  options.constant_memory = 1;  // rows go to disk as they are written: memory stays flat
  options.tmpdir = scratchPath.data();
  lxw_workbook *book = xlsx->workbook_new_opt(QFile::encodeName(partial).constData(), &options);
  if (!book) {
    return fail(tr("the workbook could not be started"));
  }
  lxw_worksheet *sheet = xlsx->workbook_add_worksheet(book, nullptr);
  if (!report.title.isEmpty()) {
    lxw_doc_properties properties{};
    QByteArray title = report.title.toUtf8();
    QByteArray author = QByteArrayLiteral("Vendara");
    properties.title = title.data();
    properties.author = author.data();
    xlsx->workbook_set_properties(book, &properties);
  }
  QHash<QString, lxw_format *> formats;
  auto formatFor = [&](const QString &pattern) -> lxw_format * {
    if (pattern.isEmpty()) {
      return nullptr;
    }
    lxw_format *&format = formats[pattern];
    if (!format) {
      format = xlsx->workbook_add_format(book);
      xlsx->format_set_num_format(format, pattern.toUtf8().constData());
    }
    return format;
  };
  lxw_error status = LXW_NO_ERROR;
  int row = 0;
  bool tooLong = false;
  // Page by page: a page kept on disk is read back only while its lines are written.
  for (int p = 0; p < report.pages.size() && status == LXW_NO_ERROR && !tooLong; ++p) {
    const PreparedPage page = loadedPage(report.pages[p]);
    // A chart goes at the row of the first line that starts below its top (or the row after the
    // page's last line).
    const QList<const ChartElement *> charts = pageChartsByTop(page);
    qsizetype nextChart = 0;
    for (const QList<const TextRun *> &runs : pageLines(page)) {
      if (row >= kMaxRows) {
        tooLong = true;
        break;
      }
      for (; nextChart < charts.size() && charts[nextChart]->box.top() < runs.first()->box.top() &&
             status == LXW_NO_ERROR;
           ++nextChart) {
        status = insertChart(xlsx, sheet, row, *charts[nextChart]);
      }
      for (int col = 0; col < runs.size() && col < kMaxColumns && status == LXW_NO_ERROR; ++col) {
        const QString &text = runs[col]->text;
        if (const std::optional<XlsxNumber> n = xlsxNumber(text)) {
          status = xlsx->worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), n->value, formatFor(n->format));
        } else {
          status = xlsx->worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col),
                                                text.left(kMaxCellChars).toUtf8().constData(), nullptr);
        }
      }
      ++row;
    }
    for (; nextChart < charts.size() && row < kMaxRows && status == LXW_NO_ERROR && !tooLong; ++nextChart) {
      status = insertChart(xlsx, sheet, row, *charts[nextChart]);
    }
  }
  const lxw_error closed = xlsx->workbook_close(book);
  if (tooLong || status != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
    QFile::remove(partial);
    if (tooLong) {
      return fail(tr("the report has more lines than the %1 rows a worksheet holds").arg(kMaxRows));
    }
    return fail(QString::fromUtf8(xlsx->lxw_strerror(status != LXW_NO_ERROR ? status : closed)));
  }
  // rename() replaces the target in one step; QFile::rename would refuse an existing one.
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(fileName).constData()) != 0) {
    QFile::remove(partial);
    return fail(tr("it could not be put in place"));
  }
  return true;
}

}  // namespace kivo::report

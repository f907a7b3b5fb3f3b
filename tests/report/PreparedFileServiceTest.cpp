// The prepared-report file through the report service: the export switch writes it for a ".qrp"
// name, and previewing one reads it first, so a damaged file is named whether or not a preview is
// installed, and only a readable one reaches the preview.
#include "report/PreparedFile.h"
#include "report/ReportBuilders.h"
#include "report/ReportService.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace PreparedFileServiceTest_ {

PreparedReport threePages() {
  PreparedReport report;
  report.title = QStringLiteral("Three");
  for (int i = 1; i <= 3; ++i) {
    PreparedPage page;
    page.elements << makeRun(QStringLiteral("Page %1").arg(i), QRectF(100, 100, 600, 50));
    report.pages << page;
  }
  return report;
}

class RecordingPresenter final : public ReportPresenter {
public:
  QStringList shown;
  ReportServiceResult previewReport(const QString &, const ReportDefinition &, const ReportDataContext &,
                                    const PrepareOptions &) override {
    return {};
  }
  ReportServiceResult printReport(const QString &, const ReportDefinition &, const ReportDataContext &,
                                  const PrepareOptions &) override {
    return {};
  }
  ReportServiceResult previewPreparedFile(const QString &name) override {
    shown << name;
    const PreparedFileRead read = readPreparedReportFile(name);
    return {read.ok, read.error};
  }
};

TEST(PreparedFileService, ExportWritesTheFileThePreviewReadsBack) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Report.QRP"));
  QString error;
  ASSERT_TRUE(exportPreparedReport(threePages(), file, &error)) << error.toStdString();
  const PreparedFileRead read = readPreparedReportFile(file);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  ASSERT_EQ(read.report.pages.size(), 3);
  EXPECT_EQ(std::get<TextRun>(read.report.pages[2].elements[0]).text, QStringLiteral("Page 3"));

  // No preview installed: the file is read, then the missing preview is named.
  ReportServiceResult r = PreviewPreparedFile(file);
  EXPECT_FALSE(r.done);
  EXPECT_TRUE(r.message.contains(QStringLiteral("not available"))) << r.message.toStdString();

  RecordingPresenter presenter;
  ReportPresenter *previous = setReportPresenter(&presenter);
  r = PreviewPreparedFile(file);
  setReportPresenter(previous);
  EXPECT_TRUE(r.done) << r.message.toStdString();
  EXPECT_EQ(presenter.shown, QStringList{file});
}

TEST(PreparedFileService, ADamagedOrMissingFileIsNamedWithOrWithoutAPreview) {
  QTemporaryDir dir;
  const QString damaged = dir.filePath(QStringLiteral("damaged.qrp"));
  QFile f(damaged);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("PK\x03\x04 not really");
  f.close();
  const QString missing = dir.filePath(QStringLiteral("gone.qrp"));

  RecordingPresenter presenter;
  for (ReportPresenter *installed :
       {static_cast<ReportPresenter *>(nullptr), static_cast<ReportPresenter *>(&presenter)}) {
    ReportPresenter *previous = setReportPresenter(installed);
    const ReportServiceResult bad = PreviewPreparedFile(damaged);
    const ReportServiceResult gone = PreviewPreparedFile(missing);
    setReportPresenter(previous);
    EXPECT_FALSE(bad.done);
    EXPECT_TRUE(bad.message.contains(damaged) && bad.message.contains(QStringLiteral("cannot be read")))
        << bad.message.toStdString();
    EXPECT_FALSE(gone.done);
    EXPECT_TRUE(gone.message.contains(missing) && gone.message.contains(QStringLiteral("does not exist")))
        << gone.message.toStdString();
  }
  // The installed preview was handed the damaged file (it exists) and refused it itself; the
  // missing one never reached it.
  EXPECT_EQ(presenter.shown, QStringList{damaged});
}

}  // namespace PreparedFileServiceTest_

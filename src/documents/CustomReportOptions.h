// Custom reports: report files users keep in the custom folder under the report folder, their
// listing under the chooser's tabs, safe names, the copy that never leaves half a file, and
// "Report Options", the date options kept beside each file ("<name>.ini", [setup] DateOptions).
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class TfCustomReportOptions;
}

namespace kivo {

// One custom report listed under a tab: the caption shown, the file's full path and its name.
struct CustomReportEntry {
  QString caption;
  QString path;
  QString fileName;
  bool operator==(const CustomReportEntry &) const = default;
};

// The "*.qr2" files of `folder` listed under category `letter`, sorted by caption. A name that
// begins with "_" carries its category in the second character and loses its "_X_" prefix (or
// "_X" when no "_" follows) from the caption; it is listed only under that category (a name shorter than two characters
// never). Other names are listed under every category.
QList<CustomReportEntry> CustomReportList(const QString &folder, const QString &letter);

// A name typed for a report file in the custom folder: not blank, no folder separator ("/" or
// "\") and no "..", so the file can only land in that folder.
bool IsSafeCustomReportName(const QString &name);
// What a screen says when `name` is not such a name.
QString UnsafeReportNameMessage(const QString &name);
// The file name of a custom report typed as `name`: ".qr2" is added unless the name already ends
// in it (any case), so a name typed with its extension never gets a second one.
QString CustomReportFileName(const QString &name);

// Copies `source` to `target` through a temporary file renamed into place, so a failure never
// leaves a partial target. An existing target is replaced only when `overwrite`. False with the
// reason in `error` (the target existing and `overwrite` false included).
bool CopyReportFile(const QString &source, const QString &target, bool overwrite, QString *error);

// The options file of a custom report: the report's name with the extension ".ini".
QString CustomReportOptionsFile(const QString &reportFile);
// The report's date options ([setup] DateOptions of its options file), empty when missing.
QString ReadCustomReportDateOptions(const QString &reportFile);
// False when the options file cannot be written.
bool WriteCustomReportDateOptions(const QString &reportFile, const QString &dateOptions);

// "Report Options": the date options of one custom report, upper-cased as typed.
class TfCustomReportOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfCustomReportOptions(const QString &reportFile, QWidget *parent = nullptr);
  ~TfCustomReportOptions() override;

  QString DateOptions() const;
  void SetDateOptions(const QString &options);
  // Writes the edit's text to the options file; false (and said) when it cannot be written.
  bool Save();

private:
  std::unique_ptr<Ui::TfCustomReportOptions> ui;
  QString m_reportFile;
};

// Opens "Report Options" for `reportFile` through the dialogs service (prompt
// "TfCustomReportOptions", field "DateOptions"); on OK the answer is written back.
bool ShowCustomReportOptions(const QString &reportFile);
void registerCustomReportOptionsForm();

}  // namespace kivo

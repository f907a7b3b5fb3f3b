/*
 * Lists the .qr2 reports of a folder for one category letter, checks and completes typed report
 * names, copies report files, and edits the date options kept in an ini file beside each report.
 * Reading and writing the options both derive the ini path from the report's path, so they meet in
 * the same file. ShowCustomReportOptions sends a prompt whose kind the registration function ties
 * to the dialog; the registered form only hands back text, and the write follows once the answer
 * is OK.
 */
#include "documents/CustomReportOptions.h"

#include "ui_CustomReportOptions.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "ui/WidgetDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace kivo {

namespace CustomReportOptions_ {

const QString kKind = QStringLiteral("TfCustomReportOptions");
const QString kSetup = QStringLiteral("setup");
// Serves both as the ini key and as the prompt's field name, so ShowCustomReportOptions and the
// registered form must keep using the same constant.
const QString kDateOptions = QStringLiteral("DateOptions");

}  // namespace CustomReportOptions_

QList<CustomReportEntry> CustomReportList(const QString &folder, const QString &letter) {
  QList<CustomReportEntry> entries;
  const QDir dir(folder);
  // Hidden and system files count too, as they always did; the name match ignores case.
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.qr2")}, QDir::Files | QDir::Hidden | QDir::System,
                                                QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &file : files) {
    const QString name = file.fileName();
    // The filter lets through only names ending in .qr2, so dropping four characters removes the
    // extension whatever its case: "Sales.QR2" gives "Sales".
    QString caption = name.left(name.size() - 4);
    if (name.startsWith(QLatin1Char('_'))) {
      // The category is compared with its case: "_B_Stock.qr2" is listed as "Stock" under "B" but
      // is skipped under "b".
      if (name.size() < 2 || name.mid(1, 1) != letter) {
        continue;
      }
      // "_X_name" shows as "name"; an old "_Xname" without the second underscore as "name" too.
      caption = caption.mid(caption.mid(2, 1) == QLatin1String("_") ? 3 : 2);
    }
    entries.append({caption, file.absoluteFilePath(), name});
  }
  // The folder listing is ordered by file name, prefix included, so the captions need their own
  // sort; being stable, it leaves equal captions in file name order.
  std::stable_sort(entries.begin(), entries.end(), [](const CustomReportEntry &a, const CustomReportEntry &b) {
    return QString::compare(a.caption, b.caption, Qt::CaseInsensitive) < 0;
  });
  return entries;
}

bool IsSafeCustomReportName(const QString &name) {
  const QString trimmed = name.trimmed();
  return !trimmed.isEmpty() && !trimmed.contains(QLatin1Char('/')) && !trimmed.contains(QLatin1Char('\\')) &&
         !trimmed.contains(QLatin1String("..")) && !trimmed.contains(QChar(0));
}

QString UnsafeReportNameMessage(const QString &name) {
  return QCoreApplication::translate("CustomReports",
                                     "\"%1\" cannot be a report name: it may not hold a folder separator or \"..\".")
      .arg(name);
}

QString CustomReportFileName(const QString &name) {
  return name.endsWith(QLatin1String(".qr2"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".qr2");
}

bool CopyReportFile(const QString &source, const QString &target, bool overwrite, QString *error) {
  auto fail = [&](const QString &why) {
    if (error) {
      *error = why;
    }
    return false;
  };
  if (!overwrite && QFileInfo::exists(target)) {
    return fail(QCoreApplication::translate("CustomReports", "%1 already exists").arg(target));
  }
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    return fail(QCoreApplication::translate("CustomReports", "%1 cannot be read: %2").arg(source, in.errorString()));
  }
  // QSaveFile writes to a temporary file, so an existing target stays as it was until commit; a
  // return before that drops what was written.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) {
    return fail(
        QCoreApplication::translate("CustomReports", "%1 cannot be written: %2").arg(target, out.errorString()));
  }
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 16);
    // An empty read can mean the end or a failure, so the error state decides.
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
      out.cancelWriting();
      return fail(QCoreApplication::translate("CustomReports", "%1 cannot be read: %2").arg(source, in.errorString()));
    }
    if (out.write(chunk) != chunk.size()) {
      out.cancelWriting();
      return fail(
          QCoreApplication::translate("CustomReports", "%1 cannot be written: %2").arg(target, out.errorString()));
    }
  }
  // The rename into place happens here, and a write failure held back by buffering can still show
  // up, so success is known only after this call.
  if (!out.commit()) {
    return fail(
        QCoreApplication::translate("CustomReports", "%1 cannot be written: %2").arg(target, out.errorString()));
  }
  return true;
}

// Only the last extension goes: "Sales.2023.qr2" gives "Sales.2023.ini". A name whose only dot
// comes first is kept whole, so ".qr2" gives ".qr2.ini".
QString CustomReportOptionsFile(const QString &reportFile) {
  const QFileInfo info(reportFile);
  const QString name = info.fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return info.dir().filePath((dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini"));
}

QString ReadCustomReportDateOptions(const QString &reportFile) {
  return IniFile(CustomReportOptionsFile(reportFile))
      .readString(CustomReportOptions_::kSetup, CustomReportOptions_::kDateOptions);
}

bool WriteCustomReportDateOptions(const QString &reportFile, const QString &dateOptions) {
  IniFile ini(CustomReportOptionsFile(reportFile));
  return ini.writeString(CustomReportOptions_::kSetup, CustomReportOptions_::kDateOptions, dateOptions);
}

TfCustomReportOptions::TfCustomReportOptions(const QString &reportFile, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfCustomReportOptions>()), m_reportFile(reportFile) {
  ui->setupUi(this);
  // The edit takes upper case only, whatever is typed.
  connect(ui->eDateOptions, &QLineEdit::textEdited, this, [this](const QString &text) {
    // setText puts the cursor at the end, so the position is saved and restored, and text already
    // in upper case is left alone. setText does not emit textEdited, so this handler does not call
    // itself.
    if (text != text.toUpper()) {
      const int cursor = ui->eDateOptions->cursorPosition();
      ui->eDateOptions->setText(text.toUpper());
      ui->eDateOptions->setCursorPosition(cursor);
    }
  });
  SetDateOptions(ReadCustomReportDateOptions(reportFile));
}

TfCustomReportOptions::~TfCustomReportOptions() = default;

QString TfCustomReportOptions::DateOptions() const { return ui->eDateOptions->text().toUpper(); }

void TfCustomReportOptions::SetDateOptions(const QString &options) { ui->eDateOptions->setText(options.toUpper()); }

bool TfCustomReportOptions::Save() {
  if (WriteCustomReportDateOptions(m_reportFile, DateOptions())) {
    return true;
  }
  showMessage(tr("The options of %1 could not be saved.").arg(m_reportFile));
  return false;
}

bool ShowCustomReportOptions(const QString &reportFile) {
  Prompt p;
  p.kind = CustomReportOptions_::kKind;
  p.caption = QCoreApplication::translate("TfCustomReportOptions", "Report Options");
  p.buttons = OkCancel;
  p.value = reportFile;
  p.fields = {{CustomReportOptions_::kDateOptions, ReadCustomReportDateOptions(reportFile)}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok) {
    return false;
  }
  // Upper-cased here too, so the stored value does not depend on which form answered the prompt.
  const QString options = a.fields.value(CustomReportOptions_::kDateOptions).toString().toUpper();
  if (!WriteCustomReportDateOptions(reportFile, options)) {
    showMessage(
        QCoreApplication::translate("TfCustomReportOptions", "The options of %1 could not be saved.").arg(reportFile));
    return false;
  }
  return true;
}

void registerCustomReportOptionsForm() {
  registerPromptForm(CustomReportOptions_::kKind, [](const Prompt &p, QWidget *parent) {
    TfCustomReportOptions form(p.value, parent);
    // The constructor has already loaded the options from the file; the prompt's value replaces
    // them, so the form shows what the asker sent.
    form.SetDateOptions(p.fields.value(CustomReportOptions_::kDateOptions).toString());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{CustomReportOptions_::kDateOptions, form.DateOptions()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_CustomReportOptions.cpp"

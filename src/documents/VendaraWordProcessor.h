// The mail-merge letter writer: a letter template opened for editing, or merged with the rows of
// the report data module's selection table, one letter per row, printed one at a time or all as
// one job and logged as letter activities.
//
//   ShowWordVendaraProcessor(template, /*merge*/ true, /*printOnly*/ false);  // true: printed
//
// The merge fields of a template are named by the letter codes (LETFD's "RE" set): each field takes
// its code's dataset and field of the report data module; a field no code names merges as
// "Not Found!", and "PICTURE" is left as it is.
#pragma once

#include "documents/WordProcessor.h"

#include "report/LetterMerge.h"
#include "richtext/MergeMenuFile.h"

#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace kivo {

class TActivityAdder;
class TMergedLetterMailer;
class TReportDS;

namespace db {
class Dataset;
}

class TfDataWordProcessor : public TfWordProcessor {
  Q_OBJECT
public:
  explicit TfDataWordProcessor(QWidget *parent = nullptr);
  ~TfDataWordProcessor() override;

  // Opens the file for editing or merging (below); true when a letter was printed or e-mailed.
  bool Open(const QString &fileName, bool merge, bool printOnly);
  // Loads the file for editing or merging, without printing or showing the form: merged at the
  // first record in merge mode. False (with the reason shown) when the file cannot be read.
  bool Load(const QString &fileName, bool merge);
  bool Done() const { return m_done; }
  bool MergeMode() const { return m_merge; }

  void UpdateCaption() override;
  bool CanClose() override;

  // Logs one printed letter; an empty description is the letter file's name.
  virtual void LogLetterActivity(const QString &description = QString()) = 0;
  // What LogLetterActivity adds the activities through (Print All holds them for its batches);
  // none where letters are not logged so.
  virtual TActivityAdder *LetterActivities() { return nullptr; }
  // Merges the current record into the letter, pictures reloaded when asked.
  virtual void MergeRecord(bool refreshImages);

  QString RecordInfo() const;
  void MoveTo(int which);  // 0 first, 1 prior, 2 next, 3 last
  bool PrintCurrent();
  bool PrintAll();
  // The value a merge field takes at the current record.
  QString FieldValue(const QString &name) const;
  // The value of a data path ("Dataset.Field"); "Not Found!" when empty or unknown.
  QString DataPathValue(const QString &path) const;
  // The merge codes offered in the "Merge Fields" menu when there is no menu file.
  const QList<report::LetterCode> &Codes() const { return m_codes; }
  // The entries of the merge-field menu file, when it was read.
  const QList<MergeMenuEntry> &MenuEntries() const { return m_entries; }
  // Inserts the menu file's entry `number`: a field, or a picture refreshed from its data path.
  void InsertEntry(int number);

  // "Email": the current letter to its addressee, after asking. "Email All": every letter with an
  // address, then the question about the rows sent. "Attach": the files sent with each letter.
  void EmailCurrent();
  void EmailAll();
  void EmailAttachments();
  // The table whose record is the letter's addressee; none where letters are not e-mailed.
  virtual db::Dataset *RecipientDataset() const { return nullptr; }
  // What sends this form's letters (subject, delay and attachments kept while the form lives);
  // none where letters are not e-mailed.
  virtual TMergedLetterMailer *Mailer() { return nullptr; }

protected:
  virtual db::Dataset *Records() const = 0;
  virtual report::ReportDataContext DataContext() const = 0;
  // The dataset of a report-data name, about to be read at the current record; none when unknown.
  virtual db::Dataset *ReadDataset(const report::ReportDataContext &context, const QString &name) const {
    return context.dataset(name);
  }
  // Called as a file is loaded, merging over the records or not.
  virtual void Merging(bool /*merge*/) {}
  // Called as Print All starts walking the rows (true) and once it has walked them (false);
  // meanwhile MergeRecord runs for each row with PrintingAll() set.
  virtual void WalkingRows(bool /*walking*/) {}
  // Called however the walk ends, stopped by a failure part-way too (then without
  // WalkingRows(false)): lets go of what WalkingRows(true) took hold of. Never throws.
  virtual void RowsWalked() noexcept {}
  bool PrintingAll() const { return m_printingAll; }
  void buildMergeMenu(const QList<report::LetterCode> &codes);
  bool loadMergeMenu(const QString &fileName);
  void updateRecordInfo();
  void updateEmailActions();
  void refreshImages(const report::ReportDataContext &context);
  QString fieldValue(const QString &name, const report::ReportDataContext &context) const;
  QString dataPathValue(const QString &path, const report::ReportDataContext &context) const;

  bool m_merge = false;
  bool m_done = false;
  bool m_printingAll = false;
  QList<report::LetterCode> m_codes;
  QList<MergeMenuEntry> m_entries;
  bool m_menuFile = false;
  QDate m_today;
  QWidget *m_dataControls;
  QWidget *m_dataButtons;
  QLabel *m_recordInfo;
  QAction *m_insertPoints;
  QAction *m_emailSingle;
  QAction *m_emailAll;
  QPushButton *m_emailAttachments;
};

class TfVendaraWordProcessor : public TfDataWordProcessor {
  Q_OBJECT
public:
  explicit TfVendaraWordProcessor(QWidget *parent = nullptr);
  ~TfVendaraWordProcessor() override;
  void LogLetterActivity(const QString &description = QString()) override;
  TActivityAdder *LetterActivities() override;
  void MergeRecord(bool refreshImages) override;
  db::Dataset *RecipientDataset() const override { return recipients(); }
  TMergedLetterMailer *Mailer() override;

protected:
  db::Dataset *Records() const override;
  // The report data module's datasets, looked up once for each file loaded.
  report::ReportDataContext DataContext() const override;
  // While merging, the module's linked tables nobody reads are set aside (TReportDS::
  // SetAsideLinkedTables): every read here follows its table first.
  db::Dataset *ReadDataset(const report::ReportDataContext &context, const QString &name) const override;
  void Merging(bool merge) override;
  void WalkingRows(bool walking) override;
  void RowsWalked() noexcept override;

private:
  db::Dataset *recipients() const;
  mutable std::optional<report::ReportDataContext> m_context;
  mutable QPointer<TReportDS> m_contextOf;
  QSet<QString> m_logged;
  // The letters' activities, added through one table while the form lives.
  std::unique_ptr<TActivityAdder> m_activities;
  std::unique_ptr<TMergedLetterMailer> m_mailer;
  QString m_mailerFile;
};

// The merge-field menu file: the program's name with ".menu" beside it, unless set (tests).
QString MergeMenuFileName();
void SetMergeMenuFileName(const QString &fileName);

// The letter writer on a file, merged over the selection rows when `merge`, printed at once when
// `printOnly`. True when a letter was printed.
bool ShowWordVendaraProcessor(const QString &letterFile, bool merge, bool printOnly);
void ShowWordProcessor(const QString &letterFile, bool merge, bool printOnly);

}  // namespace kivo

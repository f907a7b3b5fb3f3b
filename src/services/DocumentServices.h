// What other subsystems use of letters, reports, e-mail and spell checking. Installed by
// src/documents. Reports, letters and e-mails read the selection rows that the caller put into
// the report data module beforehand.
#pragma once

#include "common/EmailMetaData.h"
#include "common/LetterTypes.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kivo {

class TReportDS;

class DocumentServices {
public:
  virtual ~DocumentServices() = default;

  // The long-lived modules the start-up creates (the spell checker, the letter manager) and
  // frees again; without the documents subsystem there is nothing to create.
  virtual void CreateSpellCheck() = 0;
  virtual void FreeSpellCheck() = 0;
  virtual void CreateWordPr() = 0;
  virtual void FreeWordPr() = 0;

  // The letter writer in use ("STD").
  virtual QString WPInUse() = 0;
  // The letter writer on `letterFile`, merged over the report module's selection rows (or none).
  // False: no letter was written.
  virtual bool DoLetter(const QString &letterFile, TReportDS *reportData, int flags) = 0;
  // "Select Letter to Merge / Print" over the given types. True with the chosen file's full
  // name; false (and `fileName` emptied) when cancelled.
  virtual bool GetLetterFileName(const QList<TLetterType> &types, QString &fileName) = 0;
  // The letter writer on a file, merged when `merge`, printed at once when `printOnly`. True
  // when the letter was printed.
  virtual bool ShowWordVendaraProcessor(const QString &letterFile, bool merge, bool printOnly) = 0;
  // The report chooser, one tab per category letter of `categories`.
  virtual void ShowSelectReports(const QString &categories) = 0;
  // "Contract Printing" over the listing the caller put into the selection rows.
  virtual void ShowVendaraContractPrinting() = 0;
  // "Email Selection": which way to send.
  virtual EmailClientChoice SelectEmailClient() = 0;
  // The e-mail wizard over `message` (contact and listing Code, -1 for none). True: go on to
  // ShowEmailClient.
  virtual bool ShowEmailWizard(int contactCode, int listingCode, TEmailMetaData &message, int merge,
                               const QString &sender) = 0;
  // The compose window; true (the edited message copied back) when sent.
  virtual bool ShowEmailClient(TEmailMetaData &message) = 0;
  // Checks the spelling of a text with the user; true when the text was changed.
  virtual bool SpellCheckText(QString &text) = 0;
  // The thesaurus on a word; true with the word chosen in its place.
  virtual bool ThesaurusLookup(QString &word) = 0;
  // "Send TXT Messages" over the selection rows the caller put into the report data module.
  virtual void ShowSendTXTMessages() = 0;
  // The mass mailer over these recipients: (e-mail address, greeting) each.
  virtual void ShowMassMailer(const QList<QPair<QString, QString>> &recipients) = 0;
  // "Report Table Editor" on the catalogue table `tableName` at category `category`; the editing panel when
  // `allowEdit`.
  virtual void ShowReportsTableEditor(bool allowEdit, const QString &category, const QString &tableName) = 0;
};

// The installed table, or the one that says each screen is not available yet.
DocumentServices &documentServices();
// Installs a table (not owned; nullptr: the not-available one). Returns the previous one.
DocumentServices *setDocumentServices(DocumentServices *table);

}  // namespace kivo

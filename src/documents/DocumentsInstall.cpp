// The documents subsystem's table: each entry forwards to the subsystem's own function.
#include "documents/DocumentsInstall.h"

#include "documents/ClauseSelector.h"
#include "documents/CustomReportOptions.h"
#include "documents/Designer.h"
#include "documents/Email.h"
#include "documents/EmailSender.h"
#include "documents/ExtraFormData.h"
#include "documents/LetterPrinting.h"
#include "documents/PageDelta.h"
#include "documents/PrintPage.h"
#include "documents/QRPrev.h"
#include "documents/RTE.h"
#include "documents/RepFormSel.h"
#include "documents/ReportCharts.h"
#include "documents/Reports.h"
#include "documents/SelectReportEmailFormat.h"
#include "documents/SpamEmailer.h"
#include "documents/SpellCheck.h"
#include "documents/TemplateSelection.h"
#include "documents/TextMessageSender.h"
#include "documents/VendaraWordProcessor.h"
#include "documents/WordPr.h"
#include "documents/WordProcessor.h"
#include "services/DocumentServices.h"

#include "common/NotAvailable.h"
#include "db/DbError.h"

#include <QTextEdit>

namespace kivo::documents {

namespace {

// Implements the services interface without any state of its own. The kivo:: prefix on a forwarded
// call matters where the member has the same name as the free function: unqualified,
// CreateWordPr() would find the member first and call itself without end.
class Services final : public DocumentServices {
public:
  void CreateSpellCheck() override { Create__dmSpellCheck(); }
  void FreeSpellCheck() override { Free__dmSpellCheck(); }
  void CreateWordPr() override { kivo::CreateWordPr(); }
  void FreeWordPr() override { kivo::FreeWordPr(); }
  QString WPInUse() override { return letterManager().WPInUse(); }
  // Goes through letterManager, so a letter can be the first thing asked for: the manager is
  // created on that call if there is none yet.
  bool DoLetter(const QString &letterFile, TReportDS *reportData, int flags) override {
    return letterManager().DoLetter(letterFile, reportData, flags);
  }
  bool GetLetterFileName(const QList<TLetterType> &types, QString &fileName) override {
    return kivo::GetLetterFileName(types, fileName);
  }
  bool ShowWordVendaraProcessor(const QString &letterFile, bool merge, bool printOnly) override {
    return kivo::ShowWordVendaraProcessor(letterFile, merge, printOnly);
  }
  void ShowSelectReports(const QString &categories) override { kivo::ShowSelectReports(categories); }
  void ShowVendaraContractPrinting() override { kivo::ShowVendaraContractPrinting(); }
  EmailClientChoice SelectEmailClient() override { return kivo::SelectEmailClient(); }
  bool ShowEmailWizard(int contactCode, int listingCode, TEmailMetaData &message, int merge,
                       const QString &sender) override {
    return kivo::ShowEmailWizard(contactCode, listingCode, message, merge, sender);
  }
  bool ShowEmailClient(TEmailMetaData &message) override { return kivo::ShowEmailClient(message); }
  // Both text services differ only in the module method they run, so that method is passed as a
  // member pointer and the editor handling is shared.
  bool SpellCheckText(QString &text) override { return throughEditor(text, &T__dmSpellCheck::SpellCheck); }
  bool ThesaurusLookup(QString &word) override { return throughEditor(word, &T__dmSpellCheck::ThesaurusLookup); }
  void ShowSendTXTMessages() override { kivo::ShowSendTXTMessages(); }
  void ShowMassMailer(const QList<QPair<QString, QString>> &recipients) override { kivo::ShowMassMailer(recipients); }
  void ShowReportsTableEditor(bool allowEdit, const QString &category, const QString &tableName) override {
    kivo::ShowReportsTableEditor(allowEdit, category, tableName);
  }

private:
  // The start-up's letter manager; a caller before (or without) the start-up gets one created.
  static TWordPr &letterManager() { return WordPr() ? *WordPr() : kivo::CreateWordPr(); }
  // The spell-check module works on editors: a text from elsewhere is checked in a hidden one.
  static bool throughEditor(QString &text, bool (T__dmSpellCheck::*check)(QTextEdit *)) {
    // A local editor that is never shown; it lives just for this call. The text goes in and comes
    // out as plain text.
    QTextEdit editor;
    editor.setPlainText(text);
    // Uses the existing module if there is one and otherwise creates it, so callers need not have
    // called CreateSpellCheck first.
    T__dmSpellCheck &module = dmSpellCheck() ? *dmSpellCheck() : Create__dmSpellCheck();
    // On false the caller's string is left untouched, even if the check had already altered the
    // text in the editor.
    if (!(module.*check)(&editor))
      return false;
    text = editor.toPlainText();
    return true;
  }
};

// The TXT screen's preview and messages take the letters' merge codes. A code list that cannot
// be read leaves the text as typed, so the screen still shows what will be sent.
QString mergeTxtText(const QString &text, TReportDS *reports) {
  // The codes are replaced in a copy because ReplaceFields edits its argument: if it throws
  // halfway, the half-merged copy is dropped and the original text is returned. Database errors
  // alone are caught; other exceptions reach the caller.
  QString merged = text;
  try {
    (WordPr() ? *WordPr() : kivo::CreateWordPr()).ReplaceFields(merged, reports);
  } catch (const db::DbError &) {
    return text;
  }
  return merged;
}

}  // namespace

// Connects the subsystem to the rest of the program: first the services object, then the merge
// function for text messages, then the previews, designer, charts and forms. Code that goes
// through the document services depends on this having run.
void install() {
  // Static because its address is handed out on the next line and has to stay valid after install
  // returns. A second call would pass the same object again.
  static Services services;
  setDocumentServices(&services);
  SetTxtMergeFunction(mergeTxtText);
  installReportPreview();
  setPreviewEmailAvailable(true);
  registerEmailSenderForm();
  registerSelectEmailFormatForm();
  registerCustomReportOptionsForm();
  installReportDesigner();
  installReportCharts();
  registerPageDeltaForm();
  registerPrintPageForm();
  registerTemplateSelectionForm();
  registerClauseSelectorForm();
  registerExtraFormDataForm();
  registerTextPrintDialog();
  registerSpellCheckForms();
  registerWordProcessorForms();
}

}  // namespace kivo::documents

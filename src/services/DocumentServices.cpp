// The documents subsystem's table and its not-available default.
#include "services/DocumentServices.h"

#include "common/NotAvailable.h"
#include "services/EntryTable.h"

namespace kivo {

namespace {

// Answers for letters, reports, e-mail and spelling while no documents table is installed. Most
// overrides go through the private notAvailable helper, which reports the function's name and
// yields false, so a bool method can return it directly and a void one ignores it. The create and
// free calls and WPInUse stay silent, because they open no screen. documentServices() reaches this
// object through the EntryTable holder whenever the installed pointer is null.
class NotAvailableDocumentServices final : public DocumentServices {
public:
  void CreateSpellCheck() override {}
  void FreeSpellCheck() override {}
  void CreateWordPr() override {}
  void FreeWordPr() override {}
  QString WPInUse() override { return QStringLiteral("STD"); }
  bool DoLetter(const QString &, TReportDS *, int) override { return notAvailable("DoLetter"); }
  // Cleared before the message, since the interface promises an emptied name with false; a name
  // left from an earlier choice must not survive.
  bool GetLetterFileName(const QList<TLetterType> &, QString &fileName) override {
    fileName.clear();
    return notAvailable("GetLetterFileName");
  }
  bool ShowWordVendaraProcessor(const QString &, bool, bool) override {
    return notAvailable("ShowWordVendaraProcessor");
  }
  void ShowSelectReports(const QString &) override { notAvailable("ShowSelectReports"); }
  void ShowVendaraContractPrinting() override { notAvailable("ShowVendaraContractPrinting"); }
  // The helper's bool does not fit this return type, so its result is dropped and Cancelled is
  // returned explicitly.
  EmailClientChoice SelectEmailClient() override {
    notAvailable("SelectEmailClient");
    return EmailClientChoice::Cancelled;
  }
  bool ShowEmailWizard(int, int, TEmailMetaData &, int, const QString &) override {
    return notAvailable("ShowEmailWizard");
  }
  bool ShowEmailClient(TEmailMetaData &) override { return notAvailable("ShowEmailClient"); }
  bool SpellCheckText(QString &) override { return notAvailable("SpellCheckText"); }
  bool ThesaurusLookup(QString &) override { return notAvailable("ThesaurusLookup"); }
  void ShowSendTXTMessages() override { notAvailable("ShowSendTXTMessages"); }
  void ShowMassMailer(const QList<QPair<QString, QString>> &) override { notAvailable("ShowMassMailer"); }
  void ShowReportsTableEditor(bool, const QString &, const QString &) override {
    notAvailable("ShowReportsTableEditor");
  }

private:
  // Says so and answers "nothing done".
  static bool notAvailable(const char *function) {
    // The name arrives as a pointer at run time, so QLatin1String wraps it; QStringLiteral accepts
    // only a literal. Names passed here must therefore stay Latin-1.
    ShowNotAvailable(QLatin1String(function));
    return false;
  }
};

// Declaration order matters: the holder refers to the fallback and must be built after it.
EntryTable<DocumentServices> &documentServicesTable() {
  static NotAvailableDocumentServices fallback;
  static EntryTable<DocumentServices> t(fallback);
  return t;
}

}  // namespace

DocumentServices &documentServices() { return documentServicesTable().get(); }

// The caller keeps ownership, so a table must be replaced here before it is destroyed; otherwise
// the holder is left with a dangling pointer.
DocumentServices *setDocumentServices(DocumentServices *services) { return documentServicesTable().set(services); }

}  // namespace kivo

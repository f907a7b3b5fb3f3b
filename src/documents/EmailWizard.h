// "Email Wizard": fills an e-mail record in up to three pages: the listing whose details and
// pictures go with it, the recipients, and a plain-text e-mail template merged into the body. The
// templates ("*.txt" in the contacts' letters folder) are managed from the last page.
#pragma once

#include "common/EmailMetaData.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class QAction;

namespace Ui {
class TfEmailWizard;
}

namespace kivo {

class TfEmailWizard : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailWizard(QWidget *parent = nullptr);
  ~TfEmailWizard() override;

  // The wizard's own record: the caller's is copied in before showing and out after Finish.
  TEmailMetaData &Record() { return m_record; }

  // Set-up, in the order ShowEmailWizard calls them.
  void ShowPages(bool listing, bool contact);
  // `merge`: the template is merged over a selection row the wizard makes for the chosen contact
  // and listing; otherwise over the row the caller prepared.
  void SetMerge(bool merge) { m_merge = merge; }
  void LocateContact(int code);
  void LocateListing(int code);
  // The record's Bcc, then To, then Cc addresses into the recipient list (as typed addresses).
  void FillRecipients(const TEmailMetaData &from);
  void OpenFirstPage();
  // An address (when it passes the address check) or a contact's LinkCode, whose full e-mail
  // address is then used; the record's sender when it resolves to one.
  void ApplySender(const QString &sender);

  bool IsFinished() const { return m_finished; }
  int CurrentContact() const { return m_contact; }
  int CurrentListing() const { return m_listing; }
  // The page on show: "tsListing", "tsContact" or "tsScripts".
  QString CurrentPage() const;

  // Navigation and Finish (also what the tests press).
  void Next();
  void Back();
  void Finish();

  // Contact page.
  void AddAddress();
  void RemoveAddress();
  void ClearAll();
  void PasteAddresses();
  void LookupContact();

  // Listing page.
  void LookupListing();
  void SetPictureBoxes();
  // Picture n (1 to 5) of the current listing; empty when it has none.
  QString PictureFile(int n) const;

  // Templates page.
  static QString TemplateFolder();
  void ReadTemplates();
  QString SelectedTemplate() const;  // full path; empty when none is selected
  void SelectTemplate(const QString &fileName);
  void UnselectTemplate();
  void EditTemplate();
  void NewTemplate();
  void DeleteTemplate();
  void RenameTemplate();
  void CopyTemplateToMedia();
  void CopyTemplateFromElsewhere();
  void OpenTemplateFolder();

private:
  void showPage(int index);
  void updateButtons();
  void updateTemplateButtons();
  void leavingPage();
  bool addressPasses(const QString &text) const;
  void copyPictures();
  // Merges the selected template into the record's body; false (the user told) when it failed.
  bool mergeTemplate(const QString &file);
  void prepareSelection();

  std::unique_ptr<Ui::TfEmailWizard> ui;
  TEmailMetaData m_record;
  QList<int> m_shown;  // page indexes on show, in order
  bool m_merge = true;
  bool m_finished = false;
  int m_contact = 0;  // the contact merged for; 0 for none
  int m_listing = 0;
  QString m_ref;
  int m_property = 0;
  int m_editCode = 0;  // the contact the address edit's text came from; 0 when typed
  QAction *m_paste = nullptr;
};

// Shows the wizard (contact and listing Code; -1 shows their page for the user to choose) on a
// copy of `message`; true with the filled record copied back when "Finish" completed, false and
// `message` unchanged when cancelled.
bool ShowEmailWizardForm(int contactCode, int listingCode, TEmailMetaData &message, bool merge, const QString &sender);

}  // namespace kivo

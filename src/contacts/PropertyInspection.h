// TfPropertyInspection, "Property Inspections": for one agent and one contact the agent records
// the comments made on each listing visited; each save writes a completed visit ("V").
//
//   ShowPropertyInspectionEditor(12);   // for contact 12 (its salesperson as the agent); 0: none
//
// The form and its module exist only while the editor is open; a visit not saved is cancelled
// on closing. A save needs an agent, a contact and a listing found or picked on this form;
// otherwise a message names what is missing and nothing is written.
#pragma once

#include "ui/KivostdForm.h"

#include <functional>
#include <memory>

namespace Ui {
class TfPropertyInspection;
}

namespace kivo {

class T__dmPropertyInspections;

class TfPropertyInspection : public TStdForm {
  Q_OBJECT
public:
  // The form over a module it does not own.
  explicit TfPropertyInspection(T__dmPropertyInspections &module, QWidget *parent = nullptr);
  ~TfPropertyInspection() override;

  // Starts a visit; for a contact code found, hides the agent group and the contact's controls.
  void Prepare(int contactCode);
  // "Save": the visit, or a message naming what is missing.
  void SaveVisit();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void done(int result) override;

private:
  void showNames();
  void lookup(QWidget *focused);
  void lookupAgent();
  void lookupContact();
  void lookupListing();
  void chooseDate();
  void editContact();
  void newContact();
  void insertStandardText();
  void addToStandardText();
  void updateSave();
  void guarded(const std::function<void()> &action);

  std::unique_ptr<Ui::TfPropertyInspection> ui;
  T__dmPropertyInspections &m_dm;
};

// Opens the editor modally for a contact code (0 for none); the form and module are freed after.
void ShowPropertyInspectionEditor(int contactCode);

}  // namespace kivo

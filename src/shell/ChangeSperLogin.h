// The change of salesperson on a single-salesperson copy: who acts, whose contacts show, and
// where the second listing agent comes from.
#pragma once

#include "common/Permissions.h"
#include "db/Dataset.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QButtonGroup;

namespace Ui {
class TfChangeSperLogin;
}

namespace kivo {

// The report data module's second-salesperson table (CONTACT rows) and its link to the current
// listing's ListBy2, as the dialog needs them.
struct SecondAgentSource {
  db::Dataset *table = nullptr;
  std::function<bool()> linked;         // the table follows the listing now
  std::function<void(bool)> setLinked;  // follow the listing (true) or stand alone (false)
};

// Choices take effect at once on the permission object and the second-salesperson table; the
// main menu applies them to its own display after the dialog closes.
// - rgDualAgent: one item per code of SYSTEM.Sper (";"-separated); shown only under "Show My
//   Contacts only" when there is more than one code. Choosing one makes it the acting code.
// - rgShowContacts: "Show All Contacts" acts as the office ("O"); "Show My Contacts only" acts as
//   the first code of the copy.
// - rgSecondAgent: "Link to Second Listing" links the table, "Choose Second Agent" unlinks it and
//   shows pSecondAgent with its FullName, LinkCode and a look-up of salespeople (status "SP").
class TfChangeSperLogin : public QDialog {
  Q_OBJECT
public:
  TfChangeSperLogin(const QString &systemSper, TPermission &permission, SecondAgentSource secondAgent,
                    QWidget *parent = nullptr);
  ~TfChangeSperLogin() override;

  // The codes of SYSTEM.Sper as rgDualAgent lists them.
  const QStringList &Codes() const { return m_codes; }
  // Runs the look-up of the second salesperson (the look-up button).
  void LookupSecondAgent();

private:
  void dualAgentChosen(int index);
  void showContactsChosen(int index);
  void secondAgentChosen(int index);
  void showSecondAgent();
  void updateVisibility();

  std::unique_ptr<Ui::TfChangeSperLogin> ui;
  TPermission &m_permission;
  SecondAgentSource m_second;
  QStringList m_codes;
  QButtonGroup *m_dualAgent = nullptr;
  QButtonGroup *m_showContacts = nullptr;
  QButtonGroup *m_secondAgent = nullptr;
};

}  // namespace kivo

// "Combine Contacts": the user highlights, among the contacts chosen in the Contact Database, the
// one to keep; the others are merged into it (see data/ContactMerge.h) and deleted.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class TfCombineContacts;
}

namespace kivo {

class T__dmContactList;
class DatasetModel;

class TfCombineContacts : public QDialog {
  Q_OBJECT
public:
  // The grid shows the module's clone (`cdsContactsClone`), which the caller has opened on the codes.
  explicit TfCombineContacts(T__dmContactList &module, QWidget *parent = nullptr);
  ~TfCombineContacts() override;

  // The codes of the highlighted contacts, as text.
  void setCodes(const QStringList &codes) { m_codes = codes; }
  // The kept contact's code once a combine has run, else 0.
  int ResultCode() const { return m_resultCode; }

  // "Combine Contacts": asks first; on Yes combines into the clone's current row, reports the
  // counts and closes with OK. A refusal or failure is shown, nothing changes and the dialog stays.
  void CombineContacts();

private:
  std::unique_ptr<Ui::TfCombineContacts> ui;
  T__dmContactList &m_module;
  DatasetModel *m_model = nullptr;
  QStringList m_codes;
  int m_resultCode = 0;
};

// Shows the dialog modally over the Contact Database's clone, opened here on those codes; the
// code of the kept contact, 0 when nothing was combined. The clone is closed afterwards.
int ShowCombineContacts(const QStringList &codes);

}  // namespace kivo

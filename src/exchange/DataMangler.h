// "Data Mangler": replaces the names, addresses, phones and e-mail of every contact, or the street
// address of every property, by made-up ones (demo data). Reached from the protected panel's
// "Mangle Data" after its question.
//
//   ShowDataMangler();   // modal
#pragma once

#include "maintenance/DataManglerEngine.h"

#include <QDialog>

namespace kivo {

class TfDataMangler : public QDialog {
  Q_OBJECT
public:
  // The random source is seeded here, once per form; tests give their own.
  explicit TfDataMangler(QWidget *parent = nullptr, TMangleRandom random = {});
  ~TfDataMangler() override;

  void ContactsClick();
  void PropertyClick();

private:
  TMangleRandom m_random;
};

void ShowDataMangler();

}  // namespace kivo

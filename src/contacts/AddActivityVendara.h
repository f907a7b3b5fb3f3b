// "fAddActivityVendara": the activity dialog the program uses, with the open-home follow-up.
#pragma once

#include "contacts/AddActivity.h"

namespace kivo {

// After an OK that leaves an open home (TypeID "O") completed, and while [Options] OHContacts is
// "TRUE" in any case, asks whether to enter the open home's visitors and opens that entry for the
// activity's listing, time and date.
class TfAddActivityVendara : public TAddActivity {
  Q_OBJECT
public:
  explicit TfAddActivityVendara(QWidget *parent = nullptr);
  ~TfAddActivityVendara() override;

  bool EditActivity(int contact, int listing, int code, int sysNo, db::Dataset *refresh) override;
};

}  // namespace kivo

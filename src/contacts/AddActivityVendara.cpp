// The activity dialog the program uses: the open-home follow-up after OK.
#include "contacts/AddActivityVendara.h"

#include "contacts/OHCont.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/contacts/AddActivityDS.h"

namespace kivo {

// Runs the shared activity editor and, once that succeeds, may lead on to entering an open home's
// contacts. EditActivity calls the base class first and only then reads the activity row in the
// module, so the follow-up judges the row as the edit left it.
TfAddActivityVendara::TfAddActivityVendara(QWidget *parent) : TAddActivity(parent) {
  // The geometry follows the caption: this form keeps its own.
  SaveGeometry();
  setWindowTitle(QStringLiteral("fAddActivityVendara"));
  LoadGeometry();
}

TfAddActivityVendara::~TfAddActivityVendara() = default;

bool TfAddActivityVendara::EditActivity(int contact, int listing, int code, int sysNo, db::Dataset *refresh) {
  const bool result = TAddActivity::EditActivity(contact, listing, code, sysNo, refresh);
  if (!result)
    return result;
  db::Dataset &a = Module().Activity;
  // The tests run from left to right and stop at the first failure. The question stands last, so
  // nobody is asked unless the type, the completion and the setting all agree.
  if (a.field(QStringLiteral("TypeID")).asString().trimmed() == QLatin1String("O") &&
      a.field(QStringLiteral("Completed")).isYes() &&
      kivoIni().readString(QStringLiteral("Options"), QStringLiteral("OHContacts")).toUpper() ==
          QLatin1String("TRUE") &&
      messageDlg(QStringLiteral("Open Home Completed\nEnter Contacts from this Open Home\n"), MsgType::Confirmation,
                 YesNo) == Yes)
    ShowOHContacts(QString::number(Module().ListingCode()), a.field(QStringLiteral("Date_")).asDate(),
                   a.field(QStringLiteral("Time_")).asTime());
  return result;
}

}  // namespace kivo

#include "moc_AddActivityVendara.cpp"

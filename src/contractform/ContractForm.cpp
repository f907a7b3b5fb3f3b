// The contract form model: finding objects by name, the check-group rule and the options text.
#include "contractform/ContractForm.h"

#include <QStringList>

namespace kivo {

namespace {

struct KindName {
  TWPFObjectKind kind;
  const char *name;
};
// Both directions of the name conversion read this table, so a new kind needs just one entry here
// to be written and read back.
constexpr KindName kContractKindNames[] = {
    {TWPFObjectKind::Text, "text"},       {TWPFObjectKind::FormattedText, "formattedtext"},
    {TWPFObjectKind::CheckMark, "check"}, {TWPFObjectKind::Label, "label"},
    {TWPFObjectKind::Line, "line"},       {TWPFObjectKind::Frame, "frame"},
};

}  // namespace

// A kind missing from the table is named "text".
QString WPFKindName(TWPFObjectKind kind) {
  for (const KindName &k : kContractKindNames)
    if (k.kind == kind)
      return QString::fromLatin1(k.name);
  return QStringLiteral("text");
}

// The comparison is case-sensitive, and `kind` keeps its value when the name is unknown.
bool WPFKindFromName(const QString &name, TWPFObjectKind &kind) {
  for (const KindName &k : kContractKindNames)
    if (name == QLatin1String(k.name)) {
      kind = k.kind;
      return true;
    }
  return false;
}

bool TWPFObject::IsNeverPrinted() const { return dataName.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0; }

// The handler receives references into the lists being walked, so it may change objects but must
// not add or remove pages or objects.
void TWPForm::RefreshAllData() {
  if (!OnRefreshData)
    return;
  for (TWPFPage &page : pages)
    for (TWPFObject &object : page.objects)
      if (!object.dataName.isEmpty())
        OnRefreshData(*this, object);
}

// The pointers lead into the form's own lists and hold only until pages or objects are added or
// removed. An empty name finds nothing, so unnamed objects can never be written in bulk.
QList<TWPFObject *> TWPForm::FindObjects(const QString &dataName) {
  QList<TWPFObject *> found;
  if (dataName.isEmpty())
    return found;
  for (TWPFPage &page : pages)
    for (TWPFObject &object : page.objects)
      if (object.dataName.compare(dataName, Qt::CaseInsensitive) == 0)
        found << &object;
  return found;
}

TWPFObject *TWPForm::FindObject(const QString &dataName) {
  const QList<TWPFObject *> found = FindObjects(dataName);
  return found.isEmpty() ? nullptr : found.first();
}

bool TWPForm::HasObject(const QString &dataName) const {
  // The cast is needed because FindObjects hands out writable pointers; here only their presence
  // is tested.
  return !const_cast<TWPForm *>(this)->FindObjects(dataName).isEmpty();
}

bool TWPForm::SetTextOf(const QString &dataName, const QString &text) {
  const QList<TWPFObject *> found = FindObjects(dataName);
  for (TWPFObject *object : found)
    object->text = text;
  return !found.isEmpty();
}

bool TWPForm::SetFormattedTextOf(const QString &dataName, const QString &rtf) {
  const QList<TWPFObject *> found = FindObjects(dataName);
  for (TWPFObject *object : found)
    object->formattedText = rtf;
  return !found.isEmpty();
}

// `object` must be the one inside the form, not a copy: it is told from its group by address, and
// the original would be unchecked. Unchecking touches no other mark, so a group may have none
// checked.
void TWPForm::SetChecked(TWPFObject &object, bool checked) {
  object.checked = checked;
  if (!checked || object.group.isEmpty())
    return;
  // Groups reach across pages, and their names, unlike data names, are compared with regard to
  // case.
  for (TWPFPage &page : pages)
    for (TWPFObject &other : page.objects)
      if (&other != &object && other.group == object.group)
        other.checked = false;
}

QString TWPForm::OptionValue(const QString &name) const {
  const QStringList lines = options.split(QLatin1Char('\n'));
  for (QString line : lines) {
    // Accepts CR LF as well as LF endings; "Copies = 2\r" gives "2" for the name "copies".
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      continue;
    if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return {};
}

int TWPForm::ObjectCount() const {
  int count = 0;
  for (const TWPFPage &page : pages)
    count += int(page.objects.size());
  return count;
}

}  // namespace kivo

// The spell-check data module.
#include "documents/SpellCheck.h"

#include "common/NotAvailable.h"

#include <QTextEdit>

namespace kivo {

namespace {
QPointer<T__dmSpellCheck> g_spellCheck;
}

void TSpellLink::Attach(QTextEdit *editor) {
  if (editor && !IsAttached(editor))
    m_editors.append(editor);
}

void TSpellLink::Detach(QTextEdit *editor) {
  m_editors.removeIf([editor](const QPointer<QTextEdit> &e) { return e.isNull() || e.data() == editor; });
}

bool TSpellLink::IsAttached(const QTextEdit *editor) const {
  for (const QPointer<QTextEdit> &e : m_editors)
    if (e && e.data() == editor)
      return true;
  return false;
}

int TSpellLink::AttachedCount() const {
  int n = 0;
  for (const QPointer<QTextEdit> &e : m_editors)
    n += e ? 1 : 0;
  return n;
}

T__dmSpellCheck::T__dmSpellCheck(QObject *parent) : QObject(parent), m_link(new TSpellLink(this)) {}

bool T__dmSpellCheck::SpellCheck(QTextEdit *) {
  ShowNotAvailable(QStringLiteral("SpellCheck"));
  return false;
}

bool T__dmSpellCheck::ThesaurusLookup(QTextEdit *) {
  ShowNotAvailable(QStringLiteral("ThesaurusLookup"));
  return false;
}

T__dmSpellCheck *dmSpellCheck() { return g_spellCheck.data(); }

T__dmSpellCheck &Create__dmSpellCheck() {
  if (!g_spellCheck)
    g_spellCheck = new T__dmSpellCheck();
  return *g_spellCheck;
}

void Free__dmSpellCheck() { delete g_spellCheck.data(); }

}  // namespace kivo

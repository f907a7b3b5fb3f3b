// The holder behind every entry-point table: the installed table, or the not-available one.
//
// Each subsystem's library installs its table at start-up (its install()); until then, and in a
// program that does not link that subsystem, callers get the table whose every screen says that
// it is not available in this version yet. Tables are not owned: an installer keeps its own.
#pragma once

namespace kivo {

template <class Table>
class EntryTable {
public:
  explicit EntryTable(Table &fallback) : m_fallback(fallback) {}
  Table &get() const { return m_installed ? *m_installed : m_fallback; }
  // Installs `table` (nullptr: the not-available one again) and returns the one it replaces.
  Table *set(Table *table) {
    Table *previous = m_installed;
    m_installed = table;
    return previous;
  }

private:
  Table &m_fallback;
  Table *m_installed = nullptr;
};

}  // namespace kivo

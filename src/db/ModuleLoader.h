// Shared modules loaded on first use: the libraries of single features (a browser engine, sound
// and video, the network transfers' client library, PostgreSQL's client library) live in modules
// of their own, so the program neither links nor starts them before the main menu shows.
//
//   QString problem;
//   auto factory = reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_curl"), "kivo_curl_api", &problem));
//   if (!factory) show(problem);    // "The module kivo_curl is not installed." and the like
//
// A module is looked for in the folders of OnDemandModuleFolders(), first match wins, and stays
// loaded for the rest of the run. Each module exports plain C factories that return objects of
// header-only interfaces, so a module needs nothing of the program but Qt or its own library.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdlib>

namespace kivo {

// Where modules are looked for: the folder the build puts them in, then "../lib/kivo" beside the
// program and the program's own folder.
QStringList OnDemandModuleFolders();
// Replaces the folders looked in (empty: the defaults again). Modules already loaded stay.
void SetOnDemandModuleFolders(const QStringList &folders);
// The factory `symbol` of module `name` ("kivo_webpage" looks for libkivo_webpage.so); nullptr
// with the reason in `problem` when the module or the symbol cannot be found or loaded.
void *OnDemandSymbol(const QString &name, const char *symbol, QString *problem);

// The table of functions module `name` hands out through its factory `symbol` (a function
// `const Api *symbol()`), also kept in `loaded` when one is given; nullptr with the reason in
// `problem`.
template <typename Api>
const Api *OnDemandApi(const QString &name, const char *symbol, QString *problem,
                       std::atomic<const Api *> *loaded = nullptr) {
  using Factory = const Api *(*)();
  QString why;
  auto factory = reinterpret_cast<Factory>(OnDemandSymbol(name, symbol, &why));
  const Api *api = factory ? factory() : nullptr;
  if (api && loaded)
    loaded->store(api);
  else if (!api && problem)
    *problem = why;
  return api;
}

// A module's table for the thin wrappers that call through it with the library's own names: each
// use first loads the table (looked for again at every call, as the folders say then; a module
// once loaded stays), and the wrappers then read the table kept by the last load that succeeded.
//
//   OnDemandTable<ZipApi> zipTable("kivo_zip", "kivo_zip_api");
//   const ZipApi *LoadZipApi(QString *problem) { return zipTable.load(problem); }
//   const ZipApi &libzip::detail::api() { return zipTable.loaded(); }
template <typename Api>
class OnDemandTable {
public:
  constexpr OnDemandTable(const char *name, const char *symbol) : m_name(name), m_symbol(symbol) {}
  OnDemandTable(const OnDemandTable &) = delete;
  OnDemandTable &operator=(const OnDemandTable &) = delete;

  // The table; nullptr with the reason, naming the module, in `problem`. Safe from any thread.
  const Api *load(QString *problem) { return OnDemandApi(QString::fromLatin1(m_name), m_symbol, problem, &m_loaded); }
  // The table a load() found. Every caller loads first and stops when it cannot, so a wrapper
  // reached without a table is a fault of the program: it stops here rather than calling nothing.
  const Api &loaded() const {
    const Api *api = m_loaded.load();
    if (!api)
      std::abort();
    return *api;
  }

private:
  const char *m_name;
  const char *m_symbol;
  std::atomic<const Api *> m_loaded{nullptr};
};

}  // namespace kivo

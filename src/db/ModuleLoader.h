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

}  // namespace kivo

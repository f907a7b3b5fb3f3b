// The main() of a benchmark that shows windows over the benchmark databases.
#pragma once

#include "BenchDb.h"

#include <QApplication>

namespace kivo::bench {

// As runBenchMain, with an application for widgets, on a screen of no one's (the offscreen
// platform) unless QT_QPA_PLATFORM names another.
inline int runWidgetBenchMain(int argc, char **argv, void (*registerAll)(), void (*cleanup)() = nullptr) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return detail::runBenchMainWith<QApplication>(argc, argv, registerAll, cleanup);
}

}  // namespace kivo::bench

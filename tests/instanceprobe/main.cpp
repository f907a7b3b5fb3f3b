// A stand-in Kivo for the single-instance test: claims the data folder given as its argument.
// Prints "primary" and waits until another start asks it to come forward, then prints "raised"
// and ends with 0 (3 when nobody asks within the time-out); or prints "secondary" plus
// "answered" when the running copy confirmed the request, and ends with 0.
#include "common/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2)
    return 2;
  kivo::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
  if (!instance.Claim()) {
    std::printf("secondary\n%s\n", instance.RaiseAnswered() ? "answered" : "unanswered");
    return 0;
  }
  std::printf("primary\n");
  std::fflush(stdout);
  QObject::connect(&instance, &kivo::SingleInstance::raiseRequested, &app, [] {
    std::printf("raised\n");
    std::fflush(stdout);
    // Leave the loop after the answer went out.
    QTimer::singleShot(200, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  });
  QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
  return app.exec();
}

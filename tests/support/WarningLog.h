// Collects the messages Qt logs while it lives, from `least` up (warnings by default), then puts
// the previous handler back.
//
//   kivo::test::WarningLog log;
//   ...
//   EXPECT_TRUE(log.lines.join(u'\n').contains("names the file"));
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kivo::test {

class WarningLog {
public:
  explicit WarningLog(QtMsgType least = QtWarningMsg) : least_(least) {
    current = this;
    previous_ = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() {
    qInstallMessageHandler(previous_);
    current = nullptr;
  }
  WarningLog(const WarningLog &) = delete;
  WarningLog &operator=(const WarningLog &) = delete;

  QStringList lines;

private:
  // QtMsgType is not in order of severity (QtInfoMsg comes last), so rank it.
  static int rank(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 4;
  }
  static void handle(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (current && rank(type) >= rank(current->least_))
      current->lines << text;
  }
  static inline WarningLog *current = nullptr;
  QtMsgType least_;
  QtMessageHandler previous_;
};

}  // namespace kivo::test

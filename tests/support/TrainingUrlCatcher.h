// Catches the URLs the desktop would open, as a handler registered for their scheme.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace kivo::test {

class TrainingUrlCatcher : public QObject {
  Q_OBJECT
public:
  explicit TrainingUrlCatcher(const QString &scheme) : m_scheme(scheme) {
    QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~TrainingUrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }

  QList<QUrl> urls;

public Q_SLOTS:
  void open(const QUrl &url) { urls.append(url); }

private:
  QString m_scheme;
};

}  // namespace kivo::test

// Catches the URLs the desktop would open, as the desktop-services handler registered for their
// scheme: what a screen hands QDesktopServices::openUrl lands in urls instead of a browser.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace kivo::test {

class DesktopUrlCatcher : public QObject {
  Q_OBJECT
public:
  explicit DesktopUrlCatcher(const QString &scheme) : m_scheme(scheme) {
    QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~DesktopUrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }

  QList<QUrl> urls;

public Q_SLOTS:
  void open(const QUrl &url) { urls.append(url); }

private:
  QString m_scheme;
};

}  // namespace kivo::test

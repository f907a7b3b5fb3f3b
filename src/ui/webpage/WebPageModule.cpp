// The browser engine behind embedded pages, loaded when the first such page opens.
#include "ui/OnDemandModule.h"

#include <QtGui/private/qopenglcontext_p.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace kivo::webpage {

// The engine's sandbox cannot run for root: the engine would end the whole process at its first
// page. Nothing else is given up there, as root already holds every right the sandbox withholds.
void prepareEngine() {
  static bool prepared = false;
  if (prepared)
    return;
  prepared = true;
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The engine draws through a drawing context shared with the program's windows. The program
  // does not make it at start, since that loads the graphics driver for every user: the first page
  // makes it here, before the engine starts.
  if (!qt_gl_global_share_context()) {
    auto *shared = new QOpenGLContext(qApp);
    shared->create();
    qt_gl_set_global_share_context(shared);
  }
}

QString terminationText(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
  switch (status) {
  case QWebEnginePage::NormalTerminationStatus:
    return QStringLiteral("The page's process ended (exit code %1).").arg(exitCode);
  case QWebEnginePage::AbnormalTerminationStatus:
    return QStringLiteral("The page's process ended abnormally (exit code %1).").arg(exitCode);
  case QWebEnginePage::CrashedTerminationStatus: return QStringLiteral("The page's process crashed.");
  case QWebEnginePage::KilledTerminationStatus: return QStringLiteral("The page's process was killed.");
  }
  return QStringLiteral("The page's process ended.");
}

class Page final : public QObject, public WebPageEngine {
public:
  explicit Page(QWidget *parent) : QObject(parent), m_view(new QWebEngineView(parent)) {
    m_view->setObjectName(QStringLiteral("WebBrowser1"));
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (parent->layout())
      parent->layout()->addWidget(m_view);
    else
      (new QVBoxLayout(parent))->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
      if (onLoadStarted)
        onLoadStarted();
    });
    connect(m_view, &QWebEngineView::loadProgress, this, [this](int progress) {
      if (onLoadProgress)
        onLoadProgress(progress);
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
      if (onLoadFinished)
        onLoadFinished(ok);
    });
    connect(m_view->page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
              if (onFailure)
                onFailure(terminationText(status, exitCode));
            });
  }

  QWidget *widget() const override { return m_view; }
  void setUrl(const QUrl &url) override {
    if (m_view)
      m_view->setUrl(url);
  }
  QUrl url() const override { return m_view ? m_view->url() : QUrl(); }
  void back() override {
    if (m_view)
      m_view->back();
  }
  void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &done) override {
    if (!m_view)
      return;
    QPointer<Page> self(this);
    m_view->page()->runJavaScript(script, [self, done](const QVariant &value) {
      if (self && done)
        done(value);
    });
  }

private:
  QPointer<QWebEngineView> m_view;
};

}  // namespace kivo::webpage

extern "C" Q_DECL_EXPORT kivo::WebPageEngine *kivo_create_web_page(QWidget *parent, QString *problem) {
  if (!parent) {
    if (problem)
      *problem = QStringLiteral("A web page needs a window to show in.");
    return nullptr;
  }
  kivo::webpage::prepareEngine();
  return new kivo::webpage::Page(parent);
}

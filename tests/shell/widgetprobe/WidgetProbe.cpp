// A probe the program tests load into the real program (LD_PRELOAD) beside nothing else: while
// KIVO_WIDGET_PROBE_FILE names a file, the shown windows and their named widgets are written
// there every tenth of a second, one a line, whenever that changes:
//
//   window <TAB> title <TAB> class <TAB> x y w h
//   widget <TAB> window title <TAB> objectName <TAB> class <TAB> enabled <TAB> x y w h <TAB> text
//   tab <TAB> window title <TAB> tab widget's objectName <TAB> index <TAB> x y w h <TAB> text
//
// Places are global (the screen's). The program itself is not changed: the tests still reach it
// only through the X server, with the keyboard and the mouse.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

QString placeOf(const QWidget *w) {
  const QPoint corner = w->mapToGlobal(QPoint(0, 0));
  return QStringLiteral("%1 %2 %3 %4").arg(corner.x()).arg(corner.y()).arg(w->width()).arg(w->height());
}

QString textOf(const QWidget *w) {
  QString text;
  if (const auto *b = qobject_cast<const QAbstractButton *>(w))
    text = b->text();
  else if (const auto *c = qobject_cast<const QComboBox *>(w))
    text = c->currentText();
  else if (const auto *e = qobject_cast<const QLineEdit *>(w))
    text = e->text();
  text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

QByteArray describe() {
  QString out;
  for (QWidget *window : QApplication::topLevelWidgets()) {
    if (!window->isVisible())
      continue;
    const QString title = window->windowTitle();
    out += QStringLiteral("window\t%1\t%2\t%3\n")
               .arg(title, QString::fromLatin1(window->metaObject()->className()), placeOf(window));
    for (QWidget *w : window->findChildren<QWidget *>()) {
      if (w->objectName().isEmpty() || !w->isVisible() || w->window() != window)
        continue;
      out += QStringLiteral("widget\t%1\t%2\t%3\t%4\t%5\t%6\n")
                 .arg(title, w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                 .arg(w->isEnabled() ? 1 : 0)
                 .arg(placeOf(w), textOf(w));
    }
    for (QTabBar *bar : window->findChildren<QTabBar *>()) {
      const QWidget *owner = bar->parentWidget();
      if (!bar->isVisible() || !owner || owner->objectName().isEmpty())
        continue;
      for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        const QPoint corner = bar->mapToGlobal(r.topLeft());
        out += QStringLiteral("tab\t%1\t%2\t%3\t%4 %5 %6 %7\t%8\n")
                   .arg(title, owner->objectName())
                   .arg(i)
                   .arg(corner.x())
                   .arg(corner.y())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(bar->tabText(i));
      }
    }
  }
  return out.toUtf8();
}

void startProbe() {
  const QString file = qEnvironmentVariable("KIVO_WIDGET_PROBE_FILE");
  if (file.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
    return;
  auto *timer = new QTimer(QCoreApplication::instance());
  auto last = std::make_shared<QByteArray>();
  QObject::connect(timer, &QTimer::timeout, [file, last] {
    const QByteArray now = describe();
    if (now == *last)
      return;
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(now) == now.size() && out.commit())
      *last = now;
  });
  timer->start(100);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

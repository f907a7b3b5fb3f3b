// Which controls of a window a user cannot see whole: cut at the window's edge, clipped by a
// parent (a scroll strip, a too-small group) or squeezed to nothing, on every page of its tabs.
//
//   window.resize(1280, 760);
//   EXPECT_EQ(test::ControlsOutOfSight(&window), QStringList{});
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace kivo::test {

// The work area a window gets on a 1,280 x 800 screen: its title bar and a desktop panel off.
inline QSize smallScreenWindowSize() { return {1280, 740}; }

inline void settleLayouts() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

// The controls shown now (by the pages now current) that are not whole inside the window.
inline QStringList controlsOutOfSightNow(QWidget *window) {
  QStringList out;
  QList<QWidget *> controls;
  for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
    controls << b;
  for (QComboBox *c : window->findChildren<QComboBox *>())
    controls << c;
  for (QWidget *control : controls) {
    // Parts of composite widgets (a combo's arrow, a tab bar's scroll arrows, a grid's corner) are
    // theirs to show.
    if (!control->isVisibleTo(window) || control->objectName().startsWith(QLatin1String("qt_")) ||
        control->inherits("QTableCornerButton"))
      continue;
    const QRect own(control->mapTo(window, QPoint(0, 0)), control->size());
    QRect seen = own & window->rect();
    for (QWidget *p = control->parentWidget(); p && p != window; p = p->parentWidget())
      seen &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    const QString name =
        control->objectName().isEmpty()
            ? QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(':') +
                  (qobject_cast<QAbstractButton *>(control) ? qobject_cast<QAbstractButton *>(control)->text()
                                                            : QString())
            : control->objectName();
    if (own.width() < 4 || own.height() < 4)
      out << name + QStringLiteral(" (squeezed)");
    else if (seen != own)
      out << name;
  }
  return out;
}

// Every page of every tab widget is shown in turn (each widget put back afterwards); a control
// is named once, with the page it was out of sight on.
inline QStringList ControlsOutOfSight(QWidget *window) {
  settleLayouts();
  QStringList out = controlsOutOfSightNow(window);
  QStringList named = out;
  for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
    if (!tabs->isVisibleTo(window))
      continue;
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
        continue;
      tabs->setCurrentIndex(i);
      settleLayouts();
      for (const QString &name : controlsOutOfSightNow(window)) {
        if (named.contains(name))
          continue;
        named << name;
        out << name + QStringLiteral(" on ") + tabs->tabText(i);
      }
    }
    tabs->setCurrentIndex(was);
  }
  return out;
}

}  // namespace kivo::test

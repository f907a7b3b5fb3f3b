// Push buttons that follow an action, as the old framework's action links did.
#pragma once

#include <QAction>
#include <QPushButton>

namespace kivo {

// The button takes the action's enabled state whenever it changes; a click triggers the action
// (only while it is enabled, so a queued click after the action was switched off does nothing).
inline void bindButtonToAction(QPushButton *button, QAction *action) {
  button->setEnabled(action->isEnabled());
  QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  QObject::connect(button, &QPushButton::clicked, action, [action] {
    if (action->isEnabled())
      action->trigger();
  });
}

}  // namespace kivo

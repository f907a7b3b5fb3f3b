// The Begin, Cancel and Close row of the transfer windows built in code.
#pragma once

#include <QBoxLayout>
#include <QPushButton>

namespace kivo {

struct TransferButtons {
  QPushButton *begin = nullptr;
  QPushButton *cancel = nullptr;  // off until a run starts
  QPushButton *close = nullptr;
};

// Adds the row, right-aligned, at the end of `layout`; the buttons belong to `owner` and are
// named "bbBegin", "bbCancel" and "bbClose". None is a default button (Enter never starts a run).
inline TransferButtons addTransferButtons(QWidget *owner, QBoxLayout *layout) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  TransferButtons buttons;
  const auto add = [&](const QString &text, const char *name) {
    auto *b = new QPushButton(text, owner);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  buttons.begin = add(QStringLiteral("Begin"), "bbBegin");
  buttons.cancel = add(QStringLiteral("Cancel"), "bbCancel");
  buttons.cancel->setEnabled(false);
  buttons.close = add(QStringLiteral("Close"), "bbClose");
  layout->addLayout(row);
  return buttons;
}

}  // namespace kivo

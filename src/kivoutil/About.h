// The about box of the utilities.
#pragma once

class QWidget;

namespace kivo::kivoutil {
void ShowAbout(QWidget *parent);
}

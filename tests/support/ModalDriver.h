// Drives the next modal window of a GUI test: whenModal, beside whenShown in WhenShown.h.
#pragma once

#include "WhenShown.h"

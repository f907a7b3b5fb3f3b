// GMime's header, shielded from Qt's keyword macros (GLib's structures have members named
// "signals"). Include this instead of <gmime/gmime.h>: the mail core through mail/MimeApi.h (it
// reaches GMime through the module kivo_mime), code that links GMime itself (the tests) directly.
#pragma once

#pragma push_macro("signals")
#pragma push_macro("slots")
#pragma push_macro("emit")
#undef signals
#undef slots
#undef emit
#include <gmime/gmime.h>
#pragma pop_macro("emit")
#pragma pop_macro("slots")
#pragma pop_macro("signals")

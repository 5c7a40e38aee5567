#pragma once

// The image of a system symbol named by a text, as views show it: the symbol from the symbol font
// (platform::SymbolIcons), in the application's text colour, scaling with the size it is drawn at.
//
//   button->setIcon(divodizara::sfImg("gearshape"));
//
// A name the symbol table lacks gives a null icon. Main thread (it reads the application's palette).

#include "divodizara_export.h"

#include <QIcon>

#include <string_view>

namespace divodizara {

DIVODIZARA_EXPORT QIcon sfImg(std::string_view symbolName);

}  // namespace divodizara

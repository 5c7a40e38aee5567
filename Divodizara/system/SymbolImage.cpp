/*
 * Turns a UTF-8 symbol name into an icon, checking the symbol table first.
 */
#include "Divodizara/system/SymbolImage.h"

#include "platform/ui/SymbolIcons.h"

#include <QGuiApplication>
#include <QPalette>

namespace divodizara {

QIcon sfImg(std::string_view symbolName) {
    // The size is passed because a string_view need not end in a null character.
    const QString name = QString::fromUtf8(symbolName.data(), static_cast<qsizetype>(symbolName.size()));
    if (!platform::SymbolIcons::contains(name)) return {};
    return platform::SymbolIcons::icon(name, QGuiApplication::palette().color(QPalette::WindowText));
}

}  // namespace divodizara

/*
 * Tags a window with its kind by writing a fixed string into the window's identifier, and reads it
 * back by comparing that identifier with each kind's string. A search by kind walks the window
 * list and stops at the first match, so untagged windows it passes get their generated identifier
 * on the way.
 */
#include "app/uicommon/WndKind.h"

#include "platform/ui/Window.h"

#include <QUuid>

#include <array>

namespace lumbra {

namespace {
// Reading a kind tries just the entries here, so an enumerator left out would be read back as
// `any` even after its window was tagged.
constexpr std::array<WndKind, 6> allKinds = {WndKind::main,     WndKind::about,   WndKind::preferences,
                                            WndKind::whatsNew, WndKind::menubar, WndKind::any};
}

std::string rawValue(WndKind kind) {
    switch (kind) {
        case WndKind::main: return "wnd_Main";
        case WndKind::about: return "wnd_About";
        case WndKind::preferences: return "wnd_Preferences";
        case WndKind::whatsNew: return "wnd_WhatsNew";
        case WndKind::menubar: return "wnd_Menubar";
        case WndKind::any: break;
    }
    return "wnd_any";
}

void setKind(platform::Window& window, WndKind kind) { window.setIdentifier(QString::fromStdString(rawValue(kind))); }

WndKind kind(platform::Window& window) {
    if (window.identifier().isEmpty()) window.setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const std::string identifier = window.identifier().toStdString();
    for (WndKind k : allKinds)
        if (rawValue(k) == identifier) return k;
    return WndKind::any;
}

platform::Window* firstWindow(WndKind wanted) {
    for (platform::Window* window : platform::Window::allWindows())
        if (kind(*window) == wanted) return window;
    return nullptr;
}

}  // namespace lumbra

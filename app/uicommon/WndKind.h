#pragma once

// The kind of an application window, stored as the window's identifier: the openers tag their
// windows, and code finds the main panel or the application's other own windows by kind among
// the application's windows.
//
// Reading the kind of an untagged window first gives it a generated unique identifier, so it
// reads as `any` from then on with a stable identity. The tray's own windows belong to the tray
// host and never appear among the application's windows, so `menubar` is a kind no window of
// ours is found with; it stays so the vocabulary is complete.

#include <string>

namespace platform {
class Window;
}

namespace lumbra {

enum class WndKind { main, about, preferences, whatsNew, menubar, any };

// "wnd_Main", "wnd_About", "wnd_Preferences", "wnd_WhatsNew", "wnd_Menubar", "wnd_any".
std::string rawValue(WndKind kind);

void setKind(platform::Window& window, WndKind kind);
WndKind kind(platform::Window& window);

// The first of the application's windows (in creation order) of that kind, or nullptr.
platform::Window* firstWindow(WndKind kind);

}  // namespace lumbra

#pragma once

// What a person reads in a window laid out at its real size: every shown text whole in the room it
// is shown in. A label that does not wrap needs its size hint; one that wraps needs its longest
// word across and the height of its lines at its width; a button or a drop-down needs its size
// hint; a widget that paints its own text names it in its "shownText" property and needs its size
// hint. The room is the part of the widget that its parents leave visible, up to its window, so a
// page wider than its window counts as cut too. The settings window checks its page after each fit
// and logs what is cut; tests check every window in every language.
//
// Main thread. Cost: one walk over the window's widgets and their size hints.

#include <QRect>

#include <string>
#include <vector>

class QToolBar;
class QWidget;

namespace lumbra {

// The part of `widget` its ancestors leave visible, in its own coordinates.
QRect visibleRoom(const QWidget* widget);

// Every text under `root` (a shown window or a widget of one) that does not fit its room, each as
// `Class "text": why`. Empty when everything is whole.
std::vector<std::string> textsCutShort(QWidget* root);

// The items of a tool bar that are not wholly on the bar itself (put behind its extension button
// "»", or cut at its edge), by text.
std::vector<std::string> toolbarItemsOutOfReach(QToolBar* bar);

}  // namespace lumbra

/*
 * Holds one process-wide pointer to the installed control; it is borrowed and never deleted here.
 */
#include "app/uicommon/PanelControl.h"

namespace lumbra {

namespace {

PanelControl* g_panelControl = nullptr;

}  // namespace

PanelControl* PanelControl::current() { return g_panelControl; }

void PanelControl::install(PanelControl* control) { g_panelControl = control; }

}  // namespace lumbra

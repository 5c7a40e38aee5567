/*
 * Rings the application's bell for "Basso" and ignores other names.
 */
#include "app/uicommon/NamedSound.h"

#include <QApplication>

namespace lumbra {

void playNamedSound(const std::string& name) {
    if (name == "Basso") QApplication::beep();
}

}  // namespace lumbra

/*
 * The public constructor delegates to the one taking a service, so the subscription is made in one
 * place; its handler gets the model as `self` and announces objectWillChange before changed().
 */
#include "app/onboarding/PreludeColorsModel.h"

#include "platform/basalt/Basalt.h"

namespace lumbra {

PreludeColorsModel::PreludeColorsModel(QObject* parent) : PreludeColorsModel(basalt::Basalt::signals(), parent) {}

PreludeColorsModel::PreludeColorsModel(basalt::SignalsService& signals, QObject* parent)
    : QObject(parent), themeChanges_(signals.subscribeFor<basalt::Signal::ColorThemeDidChange>()) {
    themeChanges_.onUpdate(*this, [](PreludeColorsModel& self, const basalt::Signal::ColorThemeDidChange&) {
        self.objectWillChange.send();
        Q_EMIT self.changed();
    });
}

}  // namespace lumbra

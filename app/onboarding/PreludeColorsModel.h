#pragma once

// What an onboarding page holds to repaint when the colour theme changes: it carries no colours,
// it only announces (objectWillChange, then changed()) on the main queue on each of Basalt's
// colour-theme signals, and the page reads the palette (Oru) again. The folder-access screen of
// the main window uses it the same way.
//
// Lives as long as its holder; the subscription ends with it. Main thread only.

#include "app/base/RelayContext.h"

#include "platform/basalt/ColorThemeDidChange.h"
#include "platform/futures/Channel.h"
#include "platform/reactive/ObservableObject.h"

#include <QObject>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class PreludeColorsModel : public QObject, public RelayContext::Main, public platform::ObservableObject {
    Q_OBJECT
public:
    // On Basalt's process-wide signals service.
    explicit PreludeColorsModel(QObject* parent = nullptr);
    // On another signals service (tests).
    explicit PreludeColorsModel(basalt::SignalsService& signals, QObject* parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    platform::Channel<basalt::Signal::ColorThemeDidChange> themeChanges_;
};

}  // namespace lumbra

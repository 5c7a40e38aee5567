#pragma once

// The content of the About window: the application icon, the product name, version and build,
// the credits, a line on the product's origin, buttons for the website and a support mail, and
// links to the privacy policy and the terms of use. Fixed size. openAboutWindow() hosts it in a
// panel that re-renders it after a language change.

#include <QWidget>

#include <functional>
#include <string>

class QLabel;

namespace pavane {
class MaterialView;
}

namespace platform {
class Bundle;
class URL;
}  // namespace platform

namespace lumbra {

class AboutView : public QWidget {
public:
    static constexpr const char* privacyPolicyURL = "https://qendro.com/lumbra/privacy";
    static constexpr const char* termsOfUseURL = "https://qendro.com/lumbra/terms";

    // How the view opens its links and the support mail; the desktop's handler (openURL) by default.
    using URLOpener = std::function<void(const platform::URL&)>;

    // Over the main bundle, or another one and another opener (tests).
    explicit AboutView(QWidget* parent = nullptr);
    explicit AboutView(const platform::Bundle& bundle, QWidget* parent = nullptr, URLOpener opener = {});

    // "<short version> (<build>)" as the bundle gives them (placeholders for missing values).
    static std::string versionText(const platform::Bundle& bundle);

    QLabel* versionLabel() const { return version_; }
    // The under-window material behind everything, filling the view.
    pavane::MaterialView* backdrop() const { return backdrop_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const platform::Bundle& bundle);
    void open(std::string_view address) const;
    URLOpener opener_;
    QLabel* version_ = nullptr;
    pavane::MaterialView* backdrop_ = nullptr;
};

// Builds the About window on first use (kind "wnd_About"), shows it and brings it to the front.
// It floats, as the main panel and the settings window do, and is on every workspace; its backdrop
// is translucent where the desktop composites windows, plain otherwise.
void openAboutWindow();

}  // namespace lumbra

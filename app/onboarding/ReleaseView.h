#pragma once

// One release: its heading ("whatsnew_release_title" with the version) and a card per section that
// keeps at least one item for the interface language; a section left without items disappears,
// header included. Build, date, title and subtitle are not shown. Main thread only.

#include "app/onboarding/WhatsNewData.h"

#include "platform/ui/Appearance.h"

#include <QWidget>

#include <optional>
#include <string>

namespace lumbra {

class ReleaseView : public QWidget {
    Q_OBJECT
public:
    ReleaseView(const Release& release, platform::ColorScheme scheme, QWidget* parent = nullptr);

    // Its layout's preferred size (see ReleaseSectionView::columnSizeHint).
    QSize sizeHint() const override;

    // The language the filter compares with: the release notes' language code, else "en".
    static std::string filterLanguageCode();
    // Whether an item is for the language: no list, or an entry equal to the code or a prefix of
    // it followed by "-" ("de" takes "de" and "de-AT"). Case-sensitive.
    static bool passesLanguageFilter(const ReleaseItem& item, const std::string& code);
    // The section with only the items for the language, or none when no item is left.
    static std::optional<ReleaseSection> filteredSection(const ReleaseSection& section, const std::string& code);
};

}  // namespace lumbra

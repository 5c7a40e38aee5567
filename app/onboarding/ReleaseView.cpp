/*
 * Stacks a heading and the section cards in one column, built once in the constructor from a
 * release that is not kept. The language code is read once per build; filteredSection then copies
 * each section with the items passesLanguageFilter accepts, and what is left moves into its card.
 * A change of language needs a new view.
 */
#include "app/onboarding/ReleaseView.h"

#include "app/onboarding/ReleaseSectionView.h"

#include "Pavane/foundation/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumbra {

ReleaseView::ReleaseView(const Release& release, platform::ColorScheme scheme, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReleaseView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* heading = new QLabel(pavane::localizedQString("whatsnew_release_title", std::nullopt, {release.version}), this);
    heading->setObjectName(QStringLiteral("releaseHeading"));
    QFont font = heading->font();
    font.setPointSizeF(17);
    font.setBold(true);
    heading->setFont(font);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    const std::string code = filterLanguageCode();
    for (const ReleaseSection& section : release.sections)
        if (auto shown = filteredSection(section, code)) column->addWidget(new ReleaseSectionView(std::move(*shown), scheme, this));
}

QSize ReleaseView::sizeHint() const { return ReleaseSectionView::columnSizeHint(*this); }

std::string ReleaseView::filterLanguageCode() { return whatsNewLanguageCode().value_or("en"); }

bool ReleaseView::passesLanguageFilter(const ReleaseItem& item, const std::string& code) {
    // No list means every language, whereas a list that is present but empty matches none.
    if (!item.onlyForLanguages) return true;
    for (const std::string& entry : *item.onlyForLanguages) {
        if (entry == code) return true;
        // For the code "de-AT" the entry "de" matches, as the character at index 2 is the hyphen;
        // for "den" it does not. The size test comes first and keeps that index in range, and it
        // also stops an entry "de-AT" from taking the code "de".
        if (code.size() > entry.size() && code.compare(0, entry.size(), entry) == 0 && code[entry.size()] == '-') return true;
    }
    return false;
}

std::optional<ReleaseSection> ReleaseView::filteredSection(const ReleaseSection& section, const std::string& code) {
    // The title goes along because the section's kind, and so its colour and symbol, come from it.
    ReleaseSection copy{section.title, {}};
    for (const ReleaseItem& item : section.items)
        if (passesLanguageFilter(item, code)) copy.items.push_back(item);
    if (copy.items.empty()) return std::nullopt;
    return copy;
}

}  // namespace lumbra

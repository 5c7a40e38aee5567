#pragma once

// One section of a release as a rounded card: the kind's symbol and localised title, then the items,
// each with a coloured bullet, its title, a media button when it has media, and its description as
// markdown paragraphs (one label per paragraph, split at blank lines).
//
// The kind (from the title, see ReleaseSection::kind) gives the displayed title, the accent colour
// (light: a darker tone that holds its contrast on a bright background; dark: the platform's
// standard colour) and the symbol. A title outside the table is shown as stored, in the secondary
// colour. The section handed in is already reduced to the items for the interface language.
//
// Main thread only.

#include "app/onboarding/WhatsNewData.h"

#include "platform/ui/Appearance.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace lumbra {

class ReleaseSectionView : public QWidget {
    Q_OBJECT
public:
    ReleaseSectionView(ReleaseSection section, platform::ColorScheme scheme, QWidget* parent = nullptr);

    const ReleaseSection& section() const { return section_; }
    QString displayTitle() const { return displayTitle(section_); }
    QColor sectionColor() const { return sectionColor(section_.kind(), scheme_); }

    // "whatsnew_section_<kind>" looked up, or the title as stored for an unknown kind.
    static QString displayTitle(const ReleaseSection& section);
    static QColor sectionColor(ReleaseSectionKind kind, platform::ColorScheme scheme);
    // A description's paragraphs: split at every "\n\n", in order; a single line break stays.
    static std::vector<QString> paragraphs(const std::string& description);
    // Space below an item: none after the last; 18 with a description, 10 without.
    static int itemBottomPadding(const ReleaseItem& item, bool isLast);

    // The size hint of a column of the notes (a section, a release, the list of releases): its
    // layout's preferred size. QWidget's own hint also measures the height for the hint's width,
    // which lays out every paragraph below at a width never shown; the layouts that place the
    // column ask its height for the width it gets, so the hint's height only sums its children's.
    static QSize columnSizeHint(const QWidget& column);
    QSize sizeHint() const override { return columnSizeHint(*this); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReleaseSection section_;
    platform::ColorScheme scheme_;
};

}  // namespace lumbra

#pragma once

// The common layout of an onboarding page: a large title, part of it in the accent colour, a
// subtitle under it (at most 660 wide), then the page's content taking the rest of the page.
// Padded 32 left and right, `topPadding` on top, 16 at the bottom.
//
// The title stays on one line while it can: too long, it shrinks to at most 0.75 of its 28-point
// size, and what is still too long then goes on in more lines at that size, broken between words
// (never cut: every language's title is read whole). The accent part is the first occurrence of
// `titleColored` in the title (case-sensitive); a part that does not occur colours nothing.
// Colours follow the palette (Oru) and change with the colour theme (the chrome holds its own
// PreludeColorsModel). The header is one accessible element: the title and the subtitle.
//
// Main thread only; the chrome owns the subtitle and content widgets it is given.

#include <QString>
#include <QWidget>


class QLabel;

namespace lumbra {

class PreludeColorsModel;

class PreludeScreenChrome : public QWidget {
    Q_OBJECT
public:
    struct TitleRuns {
        QString before, colored, after;
        bool operator==(const TitleRuns&) const = default;
    };

    // An empty `titleColored` colours nothing.
    PreludeScreenChrome(QString title, QString titleColored, int topPadding, int contentSpacing, QWidget* subtitle,
                        QWidget* content, QWidget* parent = nullptr);

    // The title split around the first occurrence of the coloured part; the whole title in
    // `before` when there is none (or the part is empty).
    static TitleRuns titleRuns(const QString& title, const QString& colored);
    // The main colour of titles, light or dark.
    static QColor titleColor(bool light);
    // The colour of page text: dark grey in light appearance, white in dark.
    static QColor pageTextColor(bool light);

    const QString& title() const { return title_; }
    // The point size the title is drawn at for the current width (28 down to 21).
    double titlePointSize() const;
    QWidget* titleView() const { return titleLabel_; }
    PreludeColorsModel* colors() const { return colors_; }
    QWidget* subtitleWidget() const { return subtitle_; }
    QWidget* contentWidget() const { return content_; }

private:
    QString title_;
    QString titleColored_;
    PreludeColorsModel* colors_ = nullptr;
    QWidget* titleLabel_ = nullptr;
    QWidget* subtitle_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace lumbra

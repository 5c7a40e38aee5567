#pragma once

// General modifiers for widgets: wrappers that return the decorated widget (parented to the
// wrapper), event filters, and painting helpers.
//
// animationDisable        changes inside the widget never animate: Pavane's animated controls in
// animationMovementDisable it (or below it) jump to their end value (animationsDisabled)
// applyVisionStyle        a floating card: content clipped to a 30 px rounded rectangle over a
//                         thin-material outline and an ultra-thin-material fill with an inner
//                         shadow, two shadows (black 0.35 r8 at (8, 8), black 0.2 r5 at (-5, -5)),
//                         25 px padding; fades in (0.3 s ease-in-out) when shown; the content
//                         itself never animates (animationMovementDisable)
// backgroundGaussianBlur  a material (and optionally a colour over it) behind the widget
// centredHoriz/Vert       the widget between two flexible spacers
// dragAs                  the widget becomes a drag source of text, with the open-hand cursor
// getFrameInfo(2)         reports the widget's frame in an ancestor's coordinates on every change
// glowVibro               a blurred copy of the widget behind it, pulsing forever between full
//                         strength (blur radius, opacity 1) and 70 %
// letterSpacing           absolute letter spacing of a widget's font
// maskReverse             the content with the mask's opaque parts punched out
// if_/ifElse/modify       conditional and free-form transforms

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"
#include "Pavane/foundation/VisualEffectView.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pavane {

// Both mark the widget; on widgets the two are one rule (there is no per-change transaction to
// clear apart from the animations themselves).
PAVANE_EXPORT QWidget* animationDisable(QWidget* view);
PAVANE_EXPORT QWidget* animationMovementDisable(QWidget* view);
// Whether the widget or one of its ancestors is marked: the question every animation of the
// library asks before it starts.
PAVANE_EXPORT bool animationsDisabled(const QWidget* widget);

PAVANE_EXPORT QWidget* applyVisionStyle(QWidget* content);

PAVANE_EXPORT QWidget* backgroundGaussianBlur(QWidget* view, BlendingMode type, GausianMaterial material,
                                              std::optional<Color> color = std::nullopt);

PAVANE_EXPORT QWidget* centredHoriz(QWidget* view);
PAVANE_EXPORT QWidget* centredVert(QWidget* view);

// The text a drag offers: the string, with one space before and after when asked.
PAVANE_EXPORT QString dragText(const QString& string, bool addSpaceBeginEnd);
PAVANE_EXPORT QWidget* dragAs(QWidget* view, const QString& string, bool addSpaceBeginEnd);

// Calls `report` with the widget's frame in `space`'s coordinates (nullptr: global screen
// coordinates) now and whenever it changes (the widget or an ancestor moved or resized).
PAVANE_EXPORT QWidget* getFrameInfo(QWidget* view, QWidget* space, std::function<void(QRect)> report);

// The same into one entry of a dictionary shared by many widgets: only `key`'s entry is replaced.
template <class Key>
QWidget* getFrameInfo2(QWidget* view, Key key, QWidget* space, Binding<std::map<Key, QRect>> pos) {
    return getFrameInfo(view, space, [key, pos](QRect frame) {
        auto dict = pos.get();
        dict[key] = frame;
        pos.set(std::move(dict));
    });
}

PAVANE_EXPORT QWidget* glowVibro(QWidget* view, double radius, double duration);

PAVANE_EXPORT void letterSpacing(QWidget* text, double amount);

// `content` with every opaque part of `mask` (placed by `alignment` inside it) made transparent.
PAVANE_EXPORT QImage maskReverse(const QImage& content, const QImage& mask, Qt::Alignment alignment = Qt::AlignCenter);

template <class F>
QWidget* modify(QWidget* view, F&& transform) {
    return std::forward<F>(transform)(view);
}

template <class F>
QWidget* if_(bool condition, QWidget* view, F&& transform) {
    return condition ? std::forward<F>(transform)(view) : view;
}

template <class F, class G>
QWidget* ifElse(bool condition, QWidget* view, F&& ifTrue, G&& ifFalse) {
    return condition ? std::forward<F>(ifTrue)(view) : std::forward<G>(ifFalse)(view);
}

}  // namespace pavane

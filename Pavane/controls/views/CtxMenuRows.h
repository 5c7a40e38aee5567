#pragma once

// Rows from which a client builds context and pull-down menus. Each row is a value; addTo(menu)
// puts it into a QMenu as a submenu or an action (rebuild the menu to show changed values).
//
//   CtxMenuBtn("doc.on.clipboard", "Copy path", 40, std::nullopt, [=] { copy(); }).addTo(menu);
//   CtxMenuToggle("menu_show_hidden", {[&] { return showHidden; }, [&](bool v) { showHidden = v; }})
//       .addTo(menu);
//
// Labels are plain text: "&" is shown as itself (never a mnemonic) and a label is never used as
// a format. A label is first looked up as the argument of the "%@" entry of the strings table in
// the system's locale, which leaves it unchanged unless the table defines "%@". Images and single
// characters (an emoji) go into the item's icon slot, never into its text: Qt reads a tab in an
// action's text as the start of the shortcut column.
//
//   CtxMenu         a submenu: symbol + label; an empty symbol name: the label alone; an image:
//                   image + label; neither: nothing is added
//   CtxMenuBtn      an action; the label shortened in the middle to maxLength characters
//                   ("…" between halves); a symbol name of several characters: symbol + label,
//                   uncoloured; one character (or none): that character as the image, coloured
//                   text; an image: image + label, coloured text
//   CtxMenuToggle   checked: the "checkmark" symbol + the key's text; unchecked: six spaces + the
//                   key's text (both in the library's forced locale, else the system's); choosing
//                   it writes the negation through the binding
//   CtxMenuToggle2  the same look from a value; choosing it runs the action only
//
// Main thread only; actions run when the item is chosen.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace pavane {

// The row label after the "%@" lookup in the system locale.
PAVANE_EXPORT QString ctxMenuLabel(const QString& label);
// An action text that shows `text` verbatim ("&" doubled, tabs made spaces).
PAVANE_EXPORT QString plainActionText(const QString& text);

class PAVANE_EXPORT CtxMenu {
public:
    CtxMenu(QString sfImg, const QString& lbl, std::function<void(QMenu&)> content);
    CtxMenu(QIcon img, const QString& lbl, std::function<void(QMenu&)> content);

    const std::optional<QString>& sfImg() const { return sfImg_; }
    const QString& lbl() const { return lbl_; }
    const std::optional<QIcon>& img() const { return img_; }

    // The submenu added (its content built now), or null when the row draws nothing.
    QMenu* addTo(QMenu& menu) const;

private:
    std::optional<QString> sfImg_;
    QString lbl_;
    std::function<void(QMenu&)> content_;
    std::optional<QIcon> img_;
};

class PAVANE_EXPORT CtxMenuBtn {
public:
    CtxMenuBtn(QString sfImg, const QString& lbl, int maxLength, std::optional<Color> color, std::function<void()> action);
    CtxMenuBtn(QIcon img, const QString& lbl, int maxLength, std::optional<Color> color, std::function<void()> action);

    const std::optional<QString>& sfImg() const { return sfImg_; }
    const QString& lbl() const { return lbl_; }
    const std::optional<Color>& color() const { return color_; }
    const std::optional<QIcon>& img() const { return img_; }

    // The action added, or null when the row draws nothing.
    QAction* addTo(QMenu& menu) const;

private:
    std::function<void()> action_;
    std::optional<QString> sfImg_;
    QString lbl_;
    std::optional<Color> color_;
    std::optional<QIcon> img_;
};

class PAVANE_EXPORT CtxMenuToggle {
public:
    CtxMenuToggle(QString key, Binding<bool> checked);
    QAction* addTo(QMenu& menu) const;

private:
    QString lbl_;
    Binding<bool> checked_;
};

class PAVANE_EXPORT CtxMenuToggle2 {
public:
    CtxMenuToggle2(QString key, bool checked, std::function<void()> action);
    QAction* addTo(QMenu& menu) const;

private:
    QString lbl_;
    bool checked_;
    std::function<void()> action_;
};

}  // namespace pavane

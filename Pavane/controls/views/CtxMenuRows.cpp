/*
 * Each row value stores a prepared label, an image source and a callback, and its addTo appends
 * one entry to the given QMenu. A plain label is looked up and, for buttons, shortened at
 * construction, then escaped by plainActionText on its way into the menu; toggle rows instead look
 * their key up when added. Colour travels as a property on the action, which a style installed on
 * that menu reads back at paint time. The connections hold copies of the callbacks, so a row may
 * be destroyed once addTo returns.
 */
#include "Pavane/controls/views/CtxMenuRows.h"

#include "Divodizara/core/Character.h"
#include "Divodizara/core/Strings.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/LocalizedFormat.h"
#include "platform/ui/SymbolIcons.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace pavane {

namespace {

QColor menuText() { return QApplication::palette().color(QPalette::Text); }

// A single character (an emoji, a glyph) drawn as an image for the icon slot.
QIcon characterIcon(const QString& character) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels, 32 by 32 at a ratio of 2. Setting the ratio lets
    // the drawing below keep working in 16 by 16 logical units.
    QPixmap pixmap(QSize(16, 16) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(menuText());
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter | Qt::TextSingleLine, character);
    return QIcon(pixmap);
}

// QString::size would count UTF-16 units and give 2 for many a single emoji, which
// CtxMenuBtn::addTo would then take for a symbol name.
std::size_t characters(const QString& s) { return divodizara::characterCount(s.toStdString()); }

// The action property holding a row's text colour.
constexpr const char* textColourKey = "pavane_ctx_text_colour";

// QMenu has no per-item text colour: a menu holding a coloured row draws through this style,
// which paints that row's text (not its highlighted form, which keeps the desktop's contrast) in
// the row's colour. Everything else is the application's style.
class ColouredRowsStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (element == CE_MenuItem && item && menu && !(item->state & State_Selected)) {
            // The style option does not carry its action, so the action is found by position. This
            // relies on the item's rectangle being in the menu's own coordinates.
            const QAction* action = menu->actionAt(item->rect.center());
            const QVariant colour = action ? action->property(textColourKey) : QVariant();
            // A disabled row keeps the usual disabled look even when it has a colour.
            if (colour.isValid() && action->isEnabled()) {
                QStyleOptionMenuItem coloured(*item);
                // Styles differ in the role they take menu text from, so all three are set, on a
                // copy because the option is const.
                for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                    coloured.palette.setColor(role, colour.value<QColor>());
                QProxyStyle::drawControl(element, &coloured, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

void colourAction(QMenu& menu, QAction& action, const std::optional<Color>& color) {
    if (!color) return;
    // Painting reads only the property set on the next line; the action's data carries the same
    // colour.
    action.setData(QVariant::fromValue(color->ns()));
    action.setProperty(textColourKey, QVariant::fromValue(color->ns()));
    // One style serves every coloured row of a menu, so a second coloured row stops here.
    if (dynamic_cast<ColouredRowsStyle*>(menu.style())) return;
    // The menu owns its style, so it goes with the menu.
    auto* style = new ColouredRowsStyle;
    style->setParent(&menu);
    menu.setStyle(style);
}

// The checked state is fixed when the row is added. The unchecked text is indented by spaces
// because it has no symbol in front of it.
QAction* toggleRow(QMenu& menu, const QString& key, bool checked) {
    QAction* action = menu.addAction(QString());
    // The key is the library's: the forced locale holds, with the English retry.
    const QString text = QString::fromStdString(localizedStr(LocalizedStringKey{key.toStdString()}));
    if (checked) {
        action->setIcon(platform::SymbolIcons::icon("checkmark", menuText()));
        action->setText(plainActionText(text));
    } else {
        action->setText(plainActionText(QStringLiteral("      ") + text));
    }
    return action;
}

}  // namespace

QString ctxMenuLabel(const QString& label) {
    const std::string format = localizedLookup("%@", systemLocaleIdentifier(), {});
    // With the plain entry, formatting is skipped. Otherwise the label goes in as an argument, so
    // a "%" inside it is not read as part of a format.
    if (format == "%@") return label;
    return QString::fromStdString(formatLocalized(format, {LocalizedArg(label.toStdString())}));
}

// Apply this exactly once, on the way into a menu: "R&D" becomes "R&&D" and shows as "R&D", but a
// second pass would show "R&&D". The stored labels are therefore unescaped.
QString plainActionText(const QString& text) {
    QString t = text;
    t.replace(u'&', QStringLiteral("&&"));
    t.replace(u'\t', u' ');
    return t;
}

// ---- CtxMenu ----

CtxMenu::CtxMenu(QString sfImg, const QString& lbl, std::function<void(QMenu&)> content)
    : sfImg_(std::move(sfImg)), lbl_(ctxMenuLabel(lbl)), content_(std::move(content)) {}

// Leaves sfImg_ unset, which is how addTo tells an image row from a symbol row; an empty symbol
// name still counts as set.
CtxMenu::CtxMenu(QIcon img, const QString& lbl, std::function<void(QMenu&)> content)
    : lbl_(ctxMenuLabel(lbl)), content_(std::move(content)), img_(std::move(img)) {}

QMenu* CtxMenu::addTo(QMenu& menu) const {
    QMenu* sub = nullptr;
    if (sfImg_ && !sfImg_->isEmpty()) {
        sub = menu.addMenu(platform::SymbolIcons::icon(*sfImg_, menuText()), plainActionText(lbl_));
    } else if (sfImg_) {
        sub = menu.addMenu(plainActionText(lbl_));
    } else if (img_) {
        sub = menu.addMenu(*img_, plainActionText(lbl_));
    }
    // The content runs before addTo returns, and only after the submenu is in its parent menu.
    if (sub && content_) content_(*sub);
    return sub;
}

// ---- CtxMenuBtn ----

CtxMenuBtn::CtxMenuBtn(QString sfImg, const QString& lbl, int maxLength, std::optional<Color> color, std::function<void()> action)
    : action_(std::move(action)), sfImg_(std::move(sfImg)),
      lbl_(QString::fromStdString(divodizara::truncCenter(ctxMenuLabel(lbl).toStdString(), maxLength, "\u2026"))),
      color_(std::move(color)) {}

// The label is shortened after its lookup but before escaping, so a doubled "&" does not count
// towards maxLength.
CtxMenuBtn::CtxMenuBtn(QIcon img, const QString& lbl, int maxLength, std::optional<Color> color, std::function<void()> action)
    : action_(std::move(action)),
      lbl_(QString::fromStdString(divodizara::truncCenter(ctxMenuLabel(lbl).toStdString(), maxLength, "\u2026"))),
      color_(std::move(color)), img_(std::move(img)) {}

QAction* CtxMenuBtn::addTo(QMenu& menu) const {
    QAction* action = nullptr;
    if (img_) {
        action = menu.addAction(*img_, plainActionText(lbl_));
        colourAction(menu, *action, color_);
    } else if (sfImg_ && characters(*sfImg_) > 1) {
        // This is the one branch that ignores color_.
        action = menu.addAction(platform::SymbolIcons::icon(*sfImg_, menuText()), plainActionText(lbl_));
    } else if (sfImg_) {
        action = sfImg_->isEmpty() ? menu.addAction(plainActionText(lbl_))
                                   : menu.addAction(characterIcon(*sfImg_), plainActionText(lbl_));
        colourAction(menu, *action, color_);
    }
    // The action is also the context object, so the connection ends with it. The lambda owns a
    // copy of the callback and does not refer to the row.
    if (action && action_) QObject::connect(action, &QAction::triggered, action, [run = action_] { run(); });
    return action;
}

// ---- toggles ----

CtxMenuToggle::CtxMenuToggle(QString key, Binding<bool> checked) : lbl_(std::move(key)), checked_(std::move(checked)) {}

QAction* CtxMenuToggle::addTo(QMenu& menu) const {
    QAction* action = toggleRow(menu, lbl_, checked_.get ? checked_.get() : false);
    QObject::connect(action, &QAction::triggered, action, [checked = checked_] {
        // The value is read again when the item is chosen, not taken from the drawn state. If the
        // row was drawn unchecked and the value has since become true, choosing it writes false.
        if (checked.get && checked.set) checked.set(!checked.get());
    });
    return action;
}

CtxMenuToggle2::CtxMenuToggle2(QString key, bool checked, std::function<void()> action)
    : lbl_(std::move(key)), checked_(checked), action_(std::move(action)) {}

// Choosing the row leaves checked_ as it was; showing another state takes a new row value.
QAction* CtxMenuToggle2::addTo(QMenu& menu) const {
    QAction* action = toggleRow(menu, lbl_, checked_);
    if (action_) QObject::connect(action, &QAction::triggered, action, [run = action_] { run(); });
    return action;
}

}  // namespace pavane

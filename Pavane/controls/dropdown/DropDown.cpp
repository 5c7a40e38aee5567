/*
 * Keeps a combo box in step with a value that is reached through two callbacks. A user's
 * activation goes to choose(), which writes the position and then calls refresh(); new titles and
 * a new style end in refresh() too. That method rebuilds the items, reads the position back and
 * applies the style.
 */
#include "Pavane/controls/dropdown/DropDown.h"

#include "Pavane/controls/dropdown/MultiplyEffect.h"

namespace pavane {

DropDownStyle& DropDownStyle::defaultStyle() {
    static DropDownStyle* style = new DropDownStyle;
    return *style;
}

// No items are built here: the callbacks may read members of a derived class that are not
// constructed yet, so the first refresh() is left to that class.
DropDownBase::DropDownBase(std::function<int()> position, std::function<void(int)> choose, QStringList titles,
                           DropDownStyle style, QWidget* parent)
    : QComboBox(parent), position_(std::move(position)), choose_(std::move(choose)), titles_(std::move(titles)),
      style_(std::move(style)) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) { this->choose(index); });
}

DropDownBase::~DropDownBase() = default;

void DropDownBase::setTitles(QStringList titles) {
    titles_ = std::move(titles);
    refresh();
}

void DropDownBase::setDropDownStyle(DropDownStyle style) {
    style_ = std::move(style);
    refresh();
}

void DropDownBase::choose(int index) {
    if (index >= 0 && index < titles_.size() && choose_) choose_(index);
    refresh();
}

void DropDownBase::refresh() {
    // Listeners outside do not see the index changes caused by the rebuild.
    const QSignalBlocker quiet(this);
    clear();
    // One item per element, in order, also when titles repeat.
    for (const QString& title : titles_) addItem(title);
    const int position = position_ ? position_() : -1;
    // Needed even for no selection, since adding to an empty combo box makes item 0 current.
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
    if (style_.font) setFont(*style_.font);
    if (style_.fontColor) {
        const QColor c = style_.fontColor->ns();
        for (int i = 0; i < count(); ++i) setItemData(i, c, Qt::ForegroundRole);
        QPalette pal = palette();
        pal.setColor(QPalette::ButtonText, c);
        pal.setColor(QPalette::Text, c);
        setPalette(pal);
    }
    if (style_.colorMultiply) {
        auto* effect = qobject_cast<MultiplyEffect*>(graphicsEffect());
        if (!effect) {
            effect = new MultiplyEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setColor(style_.colorMultiply->ns());
    } else if (qobject_cast<MultiplyEffect*>(graphicsEffect())) {
        setGraphicsEffect(nullptr);
    }
}

}  // namespace pavane

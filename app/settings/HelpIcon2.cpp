/*
 * Puts a question-mark icon on a flat button and wraps the caller's content in a padded frame for
 * the popover. The open state lives in presented_, which the popover button reads and writes
 * through a binding, so isPresented() follows it.
 */
#include "app/settings/HelpIcon2.h"

#include "platform/ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra {

HelpIcon2::HelpIcon2(int width, std::function<QWidget*()> content, QWidget* parent) : QWidget(parent), width_(width) {
    auto* label = new QLabel;
    label->setPixmap(platform::SymbolIcons::image(QStringLiteral("questionmark.circle.fill"), 16,
                                                  palette().color(QPalette::PlaceholderText)));
    // The label lies on the button, so it must let mouse events through for the click to reach the
    // button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto frame = [width, content = std::move(content)]() -> QWidget* {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(5, 5, 5, 5);
        v->setAlignment(Qt::AlignHCenter);
        // An empty function or a null result gives an empty frame of the same width. At width 300
        // the content has 300 - 2 * 5 = 290.
        if (QWidget* inner = content ? content() : nullptr) v->addWidget(inner, 0, Qt::AlignHCenter);
        box->setFixedWidth(width);
        return box;
    };
    pavane::Binding<bool> presented{[this] { return presented_; },
                                    [this](bool on) { presented_ = on; }};
    button_ = new pavane::PopoverButt(pavane::Edge::top, presented, label, frame, this);
    button_->button()->setFlat(true);
    button_->button()->setFixedSize(24, 24);
    button_->button()->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button_->button()->setAccessibleName(QStringLiteral("?"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace lumbra

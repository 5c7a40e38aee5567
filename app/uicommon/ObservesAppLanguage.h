#pragma once

// A window root that follows the in-app language: it holds one content widget made by the factory
// it is given, and makes it again from scratch each time AppLanguage's update counter changes, so
// every text is looked up in the new language and the content starts over from its initial state
// (an onboarding returns to its first page). The old content is deleted on the next turn of the
// event loop, so a control inside it may safely be the one that switched the language.
//
// The factory runs on the main thread, once at construction and once per change. Lives as long as
// its parent; stops following the language when destroyed.

#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QVBoxLayout;

namespace lumbra {

class AppLanguage;

class ObservesAppLanguage : public QWidget {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*()>;

    ObservesAppLanguage(AppLanguage& language, ContentFactory makeContent, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

private:
    void rebuild();

    ContentFactory makeContent_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    std::int64_t counter_ = 0;
    platform::AnyCancellable subscription_;
};

}  // namespace lumbra

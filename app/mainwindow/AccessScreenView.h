#pragma once

// The folder-access screen, the onboarding's second page: the folders the application wants to
// read, one row each, with their state. What it reads and calls of the access model is passed in
// (AccessScreenModel); of(access) wires an access model, shared() the process's. Main thread.
//
// This is the screen's least form for the onboarding (title, subtitle and one line per folder);
// the main window's folder-access work completes it.

#include "platform/core/URL.h"
#include "platform/reactive/AnyPublisher.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace lumbra {

class AccessViewModel;

struct AccessScreenModel {
    std::function<std::vector<platform::URL>()> pickerRows;
    std::function<std::vector<platform::URL>()> pickerEntitlementRow;
    std::function<std::set<std::string>()> watchedPaths;
    std::optional<platform::AnyPublisher<std::set<std::string>>> watchedPathsChanges;
    std::function<void(const std::vector<platform::URL>&)> requestAccess;
    std::function<void(const std::vector<platform::URL>&)> revokeAccess;
    std::function<bool(const platform::URL&)> isReadable;

    // Over the given access model (it outlives the screen).
    static AccessScreenModel of(AccessViewModel& access);
    // Over AccessViewModel::shared().
    static AccessScreenModel shared();
};

class AccessScreenView : public QWidget {
    Q_OBJECT
public:
    AccessScreenView(AccessScreenModel model, double actionColWidth, QWidget* parent = nullptr);

    bool screenSettled() const { return screenSettled_; }
    // Rebuilds the rows from the model.
    void rebuild();

private:
    AccessScreenModel model_;
    double actionColWidth_;
    bool screenSettled_ = false;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace lumbra

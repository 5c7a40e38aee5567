#include "Divodizara/flow/ErrorsViewModel.h"

#include "Divodizara/core/Character.h"

namespace divodizara {

ErrorsViewModel::ErrorsViewModel(Passkey, std::shared_ptr<ErrorPool> pool) : pool_(std::move(pool)) {}
ErrorsViewModel::~ErrorsViewModel() = default;

std::shared_ptr<ErrorsViewModel> ErrorsViewModel::make(std::shared_ptr<ErrorPool> pool) {
    auto model = std::make_shared<ErrorsViewModel>(Passkey{}, std::move(pool));
    // Subscribe before reading, so an error appended in between is delivered, not skipped.
    std::weak_ptr<ErrorsViewModel> weak = model;
    model->pool_->recentError()->onUpdate(platform::DispatchQueue::main(), [weak](const ErrorRef& error) {
        if (auto self = weak.lock()) self->receive(error);
    });
    if (auto current = model->pool_->recentError()->currentValue(); current && *current) {
        model->initial_ = *current;
        model->initialSeen_ = false;
        model->recentError.set(*current);
    }
    return model;
}

void ErrorsViewModel::receive(const ErrorRef& error) {
    if (!initialSeen_) {
        // Deliveries scheduled before the initial read are older than what is shown.
        if (error == initial_) initialSeen_ = true;
        return;
    }
    if (error == recentError.get()) return;
    recentError.set(error);
}

std::string ErrorsViewModel::shortDescription() const {
    auto error = recentError.get();
    if (!error) return {};
    auto description = error->localizedDescription();
    auto boundaries = characterBoundaries(description);
    // boundaries holds one offset per character plus the end.
    if (boundaries.size() <= 101) return description;
    return description.substr(0, boundaries[100]);
}

}  // namespace divodizara

#pragma once

// Base of objects whose state views observe. objectWillChange fires before any Published member
// changes (and whenever the object announces a change itself with objectWillChange.send()).

#include "platform/reactive/PassthroughSubject.h"
#include "platform_reactive_export.h"

namespace platform {

using ObservableObjectPublisher = PassthroughSubject<Void>;

class PLATFORM_REACTIVE_EXPORT ObservableObject {
public:
    ObservableObject();
    virtual ~ObservableObject();
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

    ObservableObjectPublisher objectWillChange;
};

}  // namespace platform

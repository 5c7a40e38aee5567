#pragma once

// Everything of the publisher library in one include.

#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/CancellableBag.h"
#include "platform/reactive/CurrentValueSubject.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

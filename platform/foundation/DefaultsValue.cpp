/*
 * Equality recurses through nested arrays and dictionaries; a NaN never equals itself.
 */
#include "platform/foundation/DefaultsValue.h"

namespace platform {

bool DefaultsValue::operator==(const DefaultsValue& other) const { return value_ == other.value_; }

}  // namespace platform

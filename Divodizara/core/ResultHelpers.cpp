/*
 * The parts of the result helpers that need no template. They name a type for messages, word the
 * failure for an empty optional with that name, and turn a C string into a result after checking
 * its bytes.
 */
#include "Divodizara/core/ResultHelpers.h"

#include "platform/core/Data.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace divodizara {

namespace detail {

std::string unqualifiedTypeName(const std::type_info& type) {
    // std::string is an alias, so demangling would give the basic_string template with its
    // arguments.
    if (type == typeid(std::string)) return "string";
    int status = 0;
    // __cxa_demangle allocates its buffer with malloc, so free must release it. When it fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Drop the qualifiers of the outermost name only: "ns::Box<ns::Item>" becomes "Box<ns::Item>".
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

platform::Error nilOptionalError(std::string_view context, const std::type_info& type) {
    std::string message = "nil for optional value of type <" + unqualifiedTypeName(type) + ">";
    if (!context.empty()) message = "[" + std::string(context) + "] " + message;
    return WTF(std::move(message), 0);
}

}  // namespace detail

platform::Result<std::string> validatingUTF8(const char* cString) {
    // The null test must come before strlen reads the pointer.
    if (cString == nullptr) return WTF("can't validate cString", 0);
    std::string_view text(cString, std::strlen(cString));
    if (!platform::isValidUTF8(text)) return WTF("can't validate cString", 0);
    return std::string(text);
}

}  // namespace divodizara

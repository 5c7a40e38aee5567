/*
 * Loads the media library on first use and hands out the Module its entry function returns. The
 * outcome is kept for the life of the process, so a failed load isn't tried again, and module()
 * and loadError() report on the same attempt.
 */
#include "platform/ui/MediaModule.h"

#include <dlfcn.h>

#include <string>

namespace platform::media {

namespace {

struct Loaded {
    Module* module = nullptr;
    std::string error;
};

const Loaded& loaded() {
    static const Loaded once = [] {
        Loaded result;
        // Beside this library: the build's lib folder, or the installed one.
        Dl_info self{};
        // Used as it stands when dladdr can't tell where this library lies.
        std::string path = LUMBRA_MEDIA_MODULE;
        if (dladdr(reinterpret_cast<void*>(&loaded), &self) && self.dli_fname) {
            const std::string library = self.dli_fname;
            if (const auto slash = library.rfind('/'); slash != std::string::npos)
                path = library.substr(0, slash + 1) + LUMBRA_MEDIA_MODULE;
        }
        // The handle is never closed, since the module's code has to stay mapped while its objects
        // are in use.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Read once into a variable, because dlerror clears its message when called.
            const char* why = dlerror();
            result.error = "the media module could not be loaded (" + std::string(why ? why : path) + ")";
            return result;
        }
        using Entry = Module* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, LUMBRA_MEDIA_MODULE_ENTRY));
        if (!entry) {
            result.error = "the media module " + path + " has no " LUMBRA_MEDIA_MODULE_ENTRY;
            return result;
        }
        result.module = entry();
        return result;
    }();
    return once;
}

}  // namespace

Module* module() { return loaded().module; }
const std::string& loadError() { return loaded().error; }

}  // namespace platform::media

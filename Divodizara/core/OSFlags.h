#pragma once

// Which operating system this build runs on, for code shared between platforms. The answers are
// constants of the build: on the Linux builds of this library both flags are false.

namespace divodizara {

struct ThisDevice {
    ThisDevice() = delete;

    struct Os {
        Os() = delete;
#if defined(__APPLE__) && defined(__MACH__)
        static constexpr bool isMacOS = true;
#else
        static constexpr bool isMacOS = false;
#endif
        static constexpr bool isIOS = false;
    };
};

}  // namespace divodizara

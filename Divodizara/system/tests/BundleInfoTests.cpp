/*
 * Checks the bundle texts shown to the user and the mapping from processor codes and machine names
 * to a processor type. Bundles are built in memory from a dictionary, so the text checks don't
 * depend on how the test program is packaged. The processor checks chain two steps, machine name
 * to code and code to type, and end with the architecture of the running build.
 */
#include "Divodizara/system/BundleInfo.h"
#include "Divodizara/system/Haptics.h"

#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

using divodizara::CPU;
using divodizara::CPUType;
using platform::Bundle;

TEST(SysBundleInfo, infoTextsAndWarnings) {
    const std::string warning = "\xE2\x9A\xA0\xEF\xB8\x8F";
    // A bundle with no dictionary at all; the lookup of "Missing" further down covers a dictionary
    // that lacks the key.
    const Bundle none(std::nullopt, {});
    for (auto text : {divodizara::appName(none), divodizara::appBuild(none), divodizara::appVersionLong(none),
                      divodizara::copyright(none)}) {
        EXPECT_EQ(text, warning);
    }
    const Bundle bundle(Bundle::InfoDictionary{{"CFBundleName", std::string("Lumbra")},
                                               {"CFBundleVersion", std::int64_t{42}},
                                               {"CFBundleShortVersionString", std::string("1.2.3")},
                                               {"NSHumanReadableCopyright", std::string("A\\nB\nC\\tD\\")}},
                        {});
    EXPECT_EQ(divodizara::appName(bundle), "Lumbra");
    EXPECT_EQ(divodizara::appBuild(bundle), warning);  // a number, not text
    EXPECT_EQ(divodizara::appVersionLong(bundle), "1.2.3");
    EXPECT_EQ(divodizara::copyright(bundle), "A\nB\nC\\tD\\");
    EXPECT_EQ(divodizara::infoText(bundle, "Missing"), warning);
}

TEST(SysBundleInfo, processorTypes) {
    // 0x01000007 and 7 differ only in the bit 0x01000000 and must give the same type.
    EXPECT_EQ(CPU::fromCpuType(0x01000007), CPUType::x86);
    EXPECT_EQ(CPU::fromCpuType(0x0100000C), CPUType::arm);
    EXPECT_EQ(CPU::fromCpuType(7), CPUType::x86);
    EXPECT_EQ(CPU::fromCpuType(18), CPUType::undefined);
    EXPECT_EQ(CPU::fromCpuType(CPU::cpuTypeForMachine("x86_64")), CPUType::x86);
    EXPECT_EQ(CPU::fromCpuType(CPU::cpuTypeForMachine("i686")), CPUType::x86);
    EXPECT_EQ(CPU::fromCpuType(CPU::cpuTypeForMachine("aarch64")), CPUType::arm);
    EXPECT_EQ(CPU::fromCpuType(CPU::cpuTypeForMachine("armv7l")), CPUType::arm);
    // An unknown machine name yields -1 instead of a code.
    EXPECT_EQ(CPU::cpuTypeForMachine("riscv64"), -1);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(CPU::architecture(), CPUType::x86);
#elif defined(__aarch64__) || defined(__arm__)
    EXPECT_EQ(CPU::architecture(), CPUType::arm);
#endif
    divodizara::ZelHaptic::vibrate(divodizara::HapticPattern::generic);  // inert on Linux: returns
}

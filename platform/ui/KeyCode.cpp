/*
 * Translates between stored key codes, Qt keys and XKB key codes by searching one constant table
 * in whichever direction is asked. Key events go through fromEvent(), which prefers the physical
 * key and falls back to the Qt key. Keys outside the table give nullopt or 0, depending on the
 * direction.
 */
#include "platform/ui/KeyCode.h"

#include <QGuiApplication>
#include <QKeyEvent>


namespace platform {

namespace {

// One physical key in its three numberings. Lookups return the first match, so a value repeated in
// a column would hide the later row.
struct Row {
    std::uint16_t code;   // the stored key code
    int qtKey;            // Qt::Key
    std::uint16_t evdev;  // Linux input event code (XKB key code - 8); 0 when none
};

// ANSI layout. Letters and digits first: they are what shortcuts use.
constexpr Row kRows[] = {
    {0, Qt::Key_A, 30},          {1, Qt::Key_S, 31},           {2, Qt::Key_D, 32},
    {3, Qt::Key_F, 33},          {4, Qt::Key_H, 35},           {5, Qt::Key_G, 34},
    {6, Qt::Key_Z, 44},          {7, Qt::Key_X, 45},           {8, Qt::Key_C, 46},
    {9, Qt::Key_V, 47},          {11, Qt::Key_B, 48},          {12, Qt::Key_Q, 16},
    {13, Qt::Key_W, 17},         {14, Qt::Key_E, 18},          {15, Qt::Key_R, 19},
    {16, Qt::Key_Y, 21},         {17, Qt::Key_T, 20},          {18, Qt::Key_1, 2},
    {19, Qt::Key_2, 3},          {20, Qt::Key_3, 4},           {21, Qt::Key_4, 5},
    {22, Qt::Key_6, 7},          {23, Qt::Key_5, 6},           {24, Qt::Key_Equal, 13},
    {25, Qt::Key_9, 10},         {26, Qt::Key_7, 8},           {27, Qt::Key_Minus, 12},
    {28, Qt::Key_8, 9},          {29, Qt::Key_0, 11},          {30, Qt::Key_BracketRight, 27},
    {31, Qt::Key_O, 24},         {32, Qt::Key_U, 22},          {33, Qt::Key_BracketLeft, 26},
    {34, Qt::Key_I, 23},         {35, Qt::Key_P, 25},          {36, Qt::Key_Return, 28},
    {37, Qt::Key_L, 38},         {38, Qt::Key_J, 36},          {39, Qt::Key_Apostrophe, 40},
    {40, Qt::Key_K, 37},         {41, Qt::Key_Semicolon, 39},  {42, Qt::Key_Backslash, 43},
    {43, Qt::Key_Comma, 51},     {44, Qt::Key_Slash, 53},      {45, Qt::Key_N, 49},
    {46, Qt::Key_M, 50},         {47, Qt::Key_Period, 52},     {48, Qt::Key_Tab, 15},
    {49, Qt::Key_Space, 57},     {50, Qt::Key_QuoteLeft, 41},  {51, Qt::Key_Backspace, 14},
    {53, Qt::Key_Escape, 1},     {76, Qt::Key_Enter, 96},      {96, Qt::Key_F5, 63},
    {97, Qt::Key_F6, 64},        {98, Qt::Key_F7, 65},         {99, Qt::Key_F3, 61},
    {100, Qt::Key_F8, 66},       {101, Qt::Key_F9, 67},        {103, Qt::Key_F11, 87},
    {109, Qt::Key_F10, 68},      {111, Qt::Key_F12, 88},       {115, Qt::Key_Home, 102},
    {116, Qt::Key_PageUp, 104},  {117, Qt::Key_Delete, 111},   {118, Qt::Key_F4, 62},
    {119, Qt::Key_End, 107},     {120, Qt::Key_F2, 60},        {121, Qt::Key_PageDown, 109},
    {122, Qt::Key_F1, 59},       {123, Qt::Key_Left, 105},     {124, Qt::Key_Right, 106},
    {125, Qt::Key_Down, 108},    {126, Qt::Key_Up, 103},
};

}  // namespace

// Qt names a key by what it types, so the result follows the keyboard layout, unlike that of
// fromXkbKeyCode().
std::optional<std::uint16_t> KeyCode::fromQtKey(int qtKey) {
    for (const Row& row : kRows)
        if (row.qtKey == qtKey) return row.code;
    return std::nullopt;
}

std::optional<std::uint16_t> KeyCode::fromXkbKeyCode(std::uint32_t xkbKeyCode) {
    // The subtraction is unsigned: a code below 8 would wrap round to a huge number.
    if (xkbKeyCode < 8) return std::nullopt;
    // XKB code 41 gives evdev 33, the row of F, and so the stored code 3.
    const auto evdev = xkbKeyCode - 8;
    for (const Row& row : kRows)
        if (row.evdev != 0 && row.evdev == evdev) return row.code;
    return std::nullopt;
}

std::optional<std::uint16_t> KeyCode::fromEvent(const QKeyEvent& event) {
    // X11 and Wayland report the XKB key code of the physical key; other platforms (offscreen
    // tests, synthetic events) leave it 0, and the Qt key is what there is.
    if (event.nativeScanCode() != 0) {
        // A scan code is an XKB key code only on these platforms; elsewhere its numbering may
        // differ, so it is ignored. On a French layout the key that types "a" has scan code 24,
        // evdev 16, and gives 12, the code of the ANSI Q key. A scan code without a row falls
        // through to the Qt key.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
            if (auto code = fromXkbKeyCode(event.nativeScanCode())) return code;
    }
    return fromQtKey(event.key());
}

// Returns 0 for a code without a row; no row has 0 as its Qt key.
int KeyCode::toQtKey(std::uint16_t keyCode) {
    for (const Row& row : kRows)
        if (row.code == keyCode) return row.qtKey;
    return 0;
}

// The reverse of fromXkbKeyCode(): code 3 gives 33 + 8 = 41. HotKeyGrabber::keycodeForMacKeyCode()
// uses it for the physical key and passes 0 on as "no key".
std::uint32_t KeyCode::toXkbKeyCode(std::uint16_t keyCode) {
    for (const Row& row : kRows)
        if (row.code == keyCode && row.evdev != 0) return row.evdev + 8u;
    return 0;
}

}  // namespace platform

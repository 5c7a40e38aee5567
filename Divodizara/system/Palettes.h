/*
 * Keeps each palette as a list macro and turns the lists into function declarations; Palettes.cpp
 * expands the same lists into the definitions, so a name and its numbers are written once. A list
 * takes the name of another macro, X, and calls it for each entry, and X decides what the entry
 * becomes. One new entry in a colour list therefore gives both the declaration and the definition.
 * The list macros stay defined after this header because Palettes.cpp needs them, while the two
 * declaring macros are removed at the end.
 */
#pragma once

// Four ready-made palettes of named opaque colours: brand colours of social services, the Material
// Design palette (2014), the CSS named colours and a flat-design palette. Each colour is a function
// returning the one constant made on its first call (thread-safe, once per name), so
// &Material::red() == &Material::red500(): every base hue is its 500 shade. Other names of equal
// value (CSS gray and grey) are distinct constants.

#include "divodizara_export.h"
#include "platform/core/Color.h"

// X(name, red, green, blue), channels 0...255.
#define DIVODIZARA_SOCIAL_COLORS(X) \
    X(facebook, 59, 89, 152) \
    X(twitter, 0, 182, 241) \
    X(googlePlus, 223, 74, 50) \
    X(linkedIn, 0, 123, 182) \
    X(vimeo, 69, 187, 255) \
    X(youtube, 179, 18, 23) \
    X(instagram, 195, 42, 163) \
    X(pinterest, 203, 32, 39) \
    X(flickr, 244, 0, 131) \
    X(yahoo, 67, 2, 151) \
    X(soundCloud, 67, 2, 151) \
    X(tumblr, 44, 71, 98) \
    X(foursquare, 252, 69, 117) \
    X(swarm, 255, 176, 0) \
    X(dribbble, 234, 76, 137) \
    X(reddit, 255, 87, 0) \
    X(devianArt, 74, 93, 78) \
    X(pocket, 238, 64, 86) \
    X(quora, 170, 34, 182) \
    X(slideShare, 247, 146, 30) \
    X(px500, 0, 153, 229) \
    X(listly, 223, 109, 70) \
    X(vine, 0, 180, 137) \
    X(skype, 0, 175, 240) \
    X(stumbleUpon, 235, 73, 36) \
    X(snapchat, 255, 252, 0) \
    X(whatsApp, 37, 211, 102)

// Nothing separates the entries, so X must bring its own ending: the declaring macro ends in a
// semicolon, the defining one in a closing brace. The whole list is one logical line. Every entry
// but the last needs its trailing backslash, and a // comment after an entry would swallow the
// entries joined on below it. A name must be a valid identifier and occur once in its list, since
// a repeat would define the same function twice. The names are what callers write, so renaming
// carrot breaks code that calls FlatUI::carrot().
#define DIVODIZARA_FLATUI_COLORS(X) \
    X(turquoise, 26, 188, 156) \
    X(greenSea, 22, 160, 133) \
    X(emerald, 46, 204, 113) \
    X(nephritis, 39, 174, 96) \
    X(peterRiver, 52, 152, 219) \
    X(belizeHole, 41, 128, 185) \
    X(amethyst, 155, 89, 182) \
    X(wisteria, 142, 68, 173) \
    X(wetAsphalt, 52, 73, 94) \
    X(midnightBlue, 44, 62, 80) \
    X(sunFlower, 241, 196, 15) \
    X(flatOrange, 243, 156, 18) \
    X(carrot, 230, 126, 34) \
    X(pumkin, 211, 84, 0) \
    X(alizarin, 231, 76, 60) \
    X(pomegranate, 192, 57, 43) \
    X(clouds, 236, 240, 241) \
    X(silver, 189, 195, 199) \
    X(asbestos, 127, 140, 141) \
    X(concerte, 149, 165, 166)

// Material: every shade; base hue names are listed apart as X(name, shade).
#define DIVODIZARA_MATERIAL_COLORS(X) \
    X(red50, 255, 235, 238) \
    X(red100, 255, 205, 210) \
    X(red200, 239, 154, 154) \
    X(red300, 229, 115, 115) \
    X(red400, 239, 83, 80) \
    X(red500, 244, 67, 54) \
    X(red600, 229, 57, 53) \
    X(red700, 211, 47, 47) \
    X(red800, 198, 40, 40) \
    X(red900, 183, 28, 28) \
    X(redA100, 255, 138, 128) \
    X(redA200, 255, 82, 82) \
    X(redA400, 255, 23, 68) \
    X(redA700, 213, 0, 0) \
    X(pink50, 252, 228, 236) \
    X(pink100, 248, 187, 208) \
    X(pink200, 244, 143, 177) \
    X(pink300, 240, 98, 146) \
    X(pink400, 236, 64, 122) \
    X(pink500, 233, 30, 99) \
    X(pink600, 216, 27, 96) \
    X(pink700, 194, 24, 91) \
    X(pink800, 173, 20, 87) \
    X(pink900, 136, 14, 79) \
    X(pinkA100, 255, 128, 171) \
    X(pinkA200, 255, 64, 129) \
    X(pinkA400, 245, 0, 87) \
    X(pinkA700, 197, 17, 98) \
    X(purple50, 243, 229, 245) \
    X(purple100, 225, 190, 231) \
    X(purple200, 206, 147, 216) \
    X(purple300, 186, 104, 200) \
    X(purple400, 171, 71, 188) \
    X(purple500, 156, 39, 176) \
    X(purple600, 142, 36, 170) \
    X(purple700, 123, 31, 162) \
    X(purple800, 106, 27, 154) \
    X(purple900, 74, 20, 140) \
    X(purpleA100, 234, 128, 252) \
    X(purpleA200, 224, 64, 251) \
    X(purpleA400, 213, 0, 249) \
    X(purpleA700, 170, 0, 255) \
    X(deepPurple50, 237, 231, 246) \
    X(deepPurple100, 209, 196, 233) \
    X(deepPurple200, 179, 157, 219) \
    X(deepPurple300, 149, 117, 205) \
    X(deepPurple400, 126, 87, 194) \
    X(deepPurple500, 103, 58, 183) \
    X(deepPurple600, 94, 53, 177) \
    X(deepPurple700, 81, 45, 168) \
    X(deepPurple800, 69, 39, 160) \
    X(deepPurple900, 49, 27, 146) \
    X(deepPurpleA100, 179, 136, 255) \
    X(deepPurpleA200, 124, 77, 255) \
    X(deepPurpleA400, 101, 31, 255) \
    X(deepPurpleA700, 98, 0, 234) \
    X(indigo50, 232, 234, 246) \
    X(indigo100, 197, 202, 233) \
    X(indigo200, 159, 168, 218) \
    X(indigo300, 121, 134, 203) \
    X(indigo400, 92, 107, 192) \
    X(indigo500, 63, 81, 181) \
    X(indigo600, 57, 73, 171) \
    X(indigo700, 48, 63, 159) \
    X(indigo800, 40, 53, 147) \
    X(indigo900, 26, 35, 126) \
    X(indigoA100, 140, 158, 255) \
    X(indigoA200, 83, 109, 254) \
    X(indigoA400, 61, 90, 254) \
    X(indigoA700, 48, 79, 254) \
    X(blue50, 227, 242, 253) \
    X(blue100, 187, 222, 251) \
    X(blue200, 144, 202, 249) \
    X(blue300, 100, 181, 246) \
    X(blue400, 66, 165, 245) \
    X(blue500, 33, 150, 243) \
    X(blue600, 30, 136, 229) \
    X(blue700, 25, 118, 210) \
    X(blue800, 21, 101, 192) \
    X(blue900, 13, 71, 161) \
    X(blueA100, 130, 177, 255) \
    X(blueA200, 68, 138, 255) \
    X(blueA400, 41, 121, 255) \
    X(blueA700, 41, 98, 255) \
    X(lightBlue50, 225, 245, 254) \
    X(lightBlue100, 179, 229, 252) \
    X(lightBlue200, 129, 212, 250) \
    X(lightBlue300, 79, 195, 247) \
    X(lightBlue400, 41, 182, 246) \
    X(lightBlue500, 3, 169, 244) \
    X(lightBlue600, 3, 155, 229) \
    X(lightBlue700, 2, 136, 209) \
    X(lightBlue800, 2, 119, 189) \
    X(lightBlue900, 1, 87, 155) \
    X(lightBlueA100, 128, 216, 255) \
    X(lightBlueA200, 64, 196, 255) \
    X(lightBlueA400, 0, 176, 255) \
    X(lightBlueA700, 0, 145, 234) \
    X(cyan50, 224, 247, 250) \
    X(cyan100, 178, 235, 242) \
    X(cyan200, 128, 222, 234) \
    X(cyan300, 77, 208, 225) \
    X(cyan400, 38, 198, 218) \
    X(cyan500, 0, 188, 212) \
    X(cyan600, 0, 172, 193) \
    X(cyan700, 0, 151, 167) \
    X(cyan800, 0, 131, 143) \
    X(cyan900, 0, 96, 100) \
    X(cyanA100, 132, 255, 255) \
    X(cyanA200, 24, 255, 255) \
    X(cyanA400, 0, 229, 255) \
    X(cyanA700, 0, 184, 212) \
    X(teal50, 224, 242, 241) \
    X(teal100, 178, 223, 219) \
    X(teal200, 128, 203, 196) \
    X(teal300, 77, 182, 172) \
    X(teal400, 38, 166, 154) \
    X(teal500, 0, 150, 136) \
    X(teal600, 0, 137, 123) \
    X(teal700, 0, 121, 107) \
    X(teal800, 0, 105, 92) \
    X(teal900, 0, 77, 64) \
    X(tealA100, 167, 255, 235) \
    X(tealA200, 100, 255, 218) \
    X(tealA400, 29, 233, 182) \
    X(tealA700, 0, 191, 165) \
    X(green50, 232, 245, 233) \
    X(green100, 200, 230, 201) \
    X(green200, 165, 214, 167) \
    X(green300, 129, 199, 132) \
    X(green400, 102, 187, 106) \
    X(green500, 76, 175, 80) \
    X(green600, 67, 160, 71) \
    X(green700, 56, 142, 60) \
    X(green800, 46, 125, 50) \
    X(green900, 27, 94, 32) \
    X(greenA100, 185, 246, 202) \
    X(greenA200, 105, 240, 174) \
    X(greenA400, 0, 230, 118) \
    X(greenA700, 0, 200, 83) \
    X(lightGreen50, 241, 248, 233) \
    X(lightGreen100, 220, 237, 200) \
    X(lightGreen200, 197, 225, 165) \
    X(lightGreen300, 174, 213, 129) \
    X(lightGreen400, 156, 204, 101) \
    X(lightGreen500, 139, 195, 74) \
    X(lightGreen600, 124, 179, 66) \
    X(lightGreen700, 104, 159, 56) \
    X(lightGreen800, 85, 139, 47) \
    X(lightGreen900, 51, 105, 30) \
    X(lightGreenA100, 204, 255, 144) \
    X(lightGreenA200, 178, 255, 89) \
    X(lightGreenA400, 118, 255, 3) \
    X(lightGreenA700, 100, 221, 23) \
    X(lime50, 249, 251, 231) \
    X(lime100, 240, 244, 195) \
    X(lime200, 230, 238, 156) \
    X(lime300, 220, 231, 117) \
    X(lime400, 212, 225, 87) \
    X(lime500, 205, 220, 57) \
    X(lime600, 192, 202, 51) \
    X(lime700, 175, 180, 43) \
    X(lime800, 158, 157, 36) \
    X(lime900, 130, 119, 23) \
    X(limeA100, 244, 255, 129) \
    X(limeA200, 238, 255, 65) \
    X(limeA400, 198, 255, 0) \
    X(limeA700, 174, 234, 0) \
    X(yellow50, 255, 253, 231) \
    X(yellow100, 255, 249, 196) \
    X(yellow200, 255, 245, 157) \
    X(yellow300, 255, 241, 118) \
    X(yellow400, 255, 238, 88) \
    X(yellow500, 255, 235, 59) \
    X(yellow600, 253, 216, 53) \
    X(yellow700, 251, 192, 45) \
    X(yellow800, 249, 168, 37) \
    X(yellow900, 245, 127, 23) \
    X(yellowA100, 255, 255, 141) \
    X(yellowA200, 255, 255, 0) \
    X(yellowA400, 255, 234, 0) \
    X(yellowA700, 255, 214, 0) \
    X(amber50, 255, 248, 225) \
    X(amber100, 255, 236, 179) \
    X(amber200, 255, 224, 130) \
    X(amber300, 255, 213, 79) \
    X(amber400, 255, 202, 40) \
    X(amber500, 255, 193, 7) \
    X(amber600, 255, 179, 0) \
    X(amber700, 255, 160, 0) \
    X(amber800, 255, 143, 0) \
    X(amber900, 255, 111, 0) \
    X(amberA100, 255, 229, 127) \
    X(amberA200, 255, 215, 64) \
    X(amberA400, 255, 196, 0) \
    X(amberA700, 255, 171, 0) \
    X(orange50, 255, 243, 224) \
    X(orange100, 255, 224, 178) \
    X(orange200, 255, 204, 128) \
    X(orange300, 255, 183, 77) \
    X(orange400, 255, 167, 38) \
    X(orange500, 255, 152, 0) \
    X(orange600, 251, 140, 0) \
    X(orange700, 245, 124, 0) \
    X(orange800, 239, 108, 0) \
    X(orange900, 230, 81, 0) \
    X(orangeA100, 255, 209, 128) \
    X(orangeA200, 255, 171, 64) \
    X(orangeA400, 255, 145, 0) \
    X(orangeA700, 255, 109, 0) \
    X(deepOrange50, 251, 233, 231) \
    X(deepOrange100, 255, 204, 188) \
    X(deepOrange200, 255, 171, 145) \
    X(deepOrange300, 255, 138, 101) \
    X(deepOrange400, 255, 112, 67) \
    X(deepOrange500, 255, 87, 34) \
    X(deepOrange600, 244, 81, 30) \
    X(deepOrange700, 230, 74, 25) \
    X(deepOrange800, 216, 67, 21) \
    X(deepOrange900, 191, 54, 12) \
    X(deepOrangeA100, 255, 158, 128) \
    X(deepOrangeA200, 255, 110, 64) \
    X(deepOrangeA400, 255, 61, 0) \
    X(deepOrangeA700, 221, 44, 0) \
    X(brown50, 239, 235, 233) \
    X(brown100, 215, 204, 200) \
    X(brown200, 188, 170, 164) \
    X(brown300, 161, 136, 127) \
    X(brown400, 141, 110, 99) \
    X(brown500, 121, 85, 72) \
    X(brown600, 109, 76, 65) \
    X(brown700, 93, 64, 55) \
    X(brown800, 78, 52, 46) \
    X(brown900, 62, 39, 35) \
    X(grey50, 250, 250, 250) \
    X(grey100, 245, 245, 245) \
    X(grey200, 238, 238, 238) \
    X(grey300, 224, 224, 224) \
    X(grey400, 189, 189, 189) \
    X(grey500, 158, 158, 158) \
    X(grey600, 117, 117, 117) \
    X(grey700, 97, 97, 97) \
    X(grey800, 66, 66, 66) \
    X(grey900, 33, 33, 33) \
    X(blueGrey50, 236, 239, 241) \
    X(blueGrey100, 207, 216, 220) \
    X(blueGrey200, 176, 190, 197) \
    X(blueGrey300, 144, 164, 174) \
    X(blueGrey400, 120, 144, 156) \
    X(blueGrey500, 96, 125, 139) \
    X(blueGrey600, 84, 110, 122) \
    X(blueGrey700, 69, 90, 100) \
    X(blueGrey800, 55, 71, 79) \
    X(blueGrey900, 38, 50, 56) \
    X(black, 0, 0, 0) \
    X(white, 255, 255, 255)
// An entry names a function, not numbers: X(red, red500) becomes a red() that returns red500(), so
// new numbers for red500, now 244, 67, 54, reach red() as well. The second name must be in
// DIVODIZARA_MATERIAL_COLORS. The first must not be, or the function would be defined twice; black
// and white, which have no shades, are listed there and have no entry here. A hue whose shades are
// added there without an entry here can be reached by its numbered names only. Entries have two
// arguments where the colour lists have four, so this list needs macros of its own.
#define DIVODIZARA_MATERIAL_HUES(X) \
    X(red, red500) \
    X(pink, pink500) \
    X(purple, purple500) \
    X(deepPurple, deepPurple500) \
    X(indigo, indigo500) \
    X(blue, blue500) \
    X(lightBlue, lightBlue500) \
    X(cyan, cyan500) \
    X(teal, teal500) \
    X(green, green500) \
    X(lightGreen, lightGreen500) \
    X(lime, lime500) \
    X(yellow, yellow500) \
    X(amber, amber500) \
    X(orange, orange500) \
    X(deepOrange, deepOrange500) \
    X(brown, brown500) \
    X(grey, grey500) \
    X(blueGrey, blueGrey500)
// Several CSS keywords are two names for one value: aqua and cyan are both 0, 255, 255, fuchsia
// and magenta both 255, 0, 255, and the gray and grey spellings go in pairs. Each entry carries
// its own numbers, so a change to one of a pair must be made to the other too. The values follow
// the web standard even where the words suggest something else: darkGray, 169 in each channel, is
// lighter than gray at 128, and green is 0, 128, 0 while the full 0, 255, 0 is called lime.
#define DIVODIZARA_CSS_COLORS(X) \
    X(aliceBlue, 240, 248, 255) \
    X(antiqueWhite, 250, 235, 215) \
    X(aqua, 0, 255, 255) \
    X(aquamarine, 127, 255, 212) \
    X(azure, 240, 255, 255) \
    X(beige, 245, 245, 220) \
    X(bisque, 255, 228, 196) \
    X(black, 0, 0, 0) \
    X(blanchedAlmond, 255, 235, 205) \
    X(blue, 0, 0, 255) \
    X(blueViolet, 138, 43, 226) \
    X(brown, 165, 42, 42) \
    X(burlyWood, 222, 184, 135) \
    X(cadetBlue, 95, 158, 160) \
    X(chartreuse, 127, 255, 0) \
    X(chocolate, 210, 105, 30) \
    X(coral, 255, 127, 80) \
    X(cornflowerBlue, 100, 149, 237) \
    X(cornsilk, 255, 248, 220) \
    X(crimson, 220, 20, 60) \
    X(cyan, 0, 255, 255) \
    X(darkBlue, 0, 0, 139) \
    X(darkCyan, 0, 139, 139) \
    X(darkGoldenRod, 184, 134, 11) \
    X(darkGray, 169, 169, 169) \
    X(darkGrey, 169, 169, 169) \
    X(darkGreen, 0, 100, 0) \
    X(darkKhaki, 189, 183, 107) \
    X(darkMagenta, 139, 0, 139) \
    X(darkOliveGreen, 85, 107, 47) \
    X(darkOrange, 255, 140, 0) \
    X(darkOrchid, 153, 50, 204) \
    X(darkRed, 139, 0, 0) \
    X(darkSalmon, 233, 150, 122) \
    X(darkSeaGreen, 143, 188, 143) \
    X(darkSlateBlue, 72, 61, 139) \
    X(darkSlateGray, 47, 79, 79) \
    X(darkSlateGrey, 47, 79, 79) \
    X(darkTurquoise, 0, 206, 209) \
    X(darkViolet, 148, 0, 211) \
    X(deepPink, 255, 20, 147) \
    X(deepSkyBlue, 0, 191, 255) \
    X(dimGray, 105, 105, 105) \
    X(dimGrey, 105, 105, 105) \
    X(dodgerBlue, 30, 144, 255) \
    X(fireBrick, 178, 34, 34) \
    X(floralWhite, 255, 250, 240) \
    X(forestGreen, 34, 139, 34) \
    X(fuchsia, 255, 0, 255) \
    X(gainsboro, 220, 220, 220) \
    X(ghostWhite, 248, 248, 255) \
    X(gold, 255, 215, 0) \
    X(goldenRod, 218, 165, 32) \
    X(gray, 128, 128, 128) \
    X(grey, 128, 128, 128) \
    X(green, 0, 128, 0) \
    X(greenYellow, 173, 255, 47) \
    X(honeyDew, 240, 255, 240) \
    X(hotPink, 255, 105, 180) \
    X(indianRed, 205, 92, 92) \
    X(indigo, 75, 0, 130) \
    X(ivory, 255, 255, 240) \
    X(khaki, 240, 230, 140) \
    X(lavender, 230, 230, 250) \
    X(lavenderBlush, 255, 240, 245) \
    X(lawnGreen, 124, 252, 0) \
    X(lemonChiffon, 255, 250, 205) \
    X(lightBlue, 173, 216, 230) \
    X(lightCoral, 240, 128, 128) \
    X(lightCyan, 224, 255, 255) \
    X(lightGoldenRodYellow, 250, 250, 210) \
    X(lightGray, 211, 211, 211) \
    X(lightGrey, 211, 211, 211) \
    X(lightGreen, 144, 238, 144) \
    X(lightPink, 255, 182, 193) \
    X(lightSalmon, 255, 160, 122) \
    X(lightSeaGreen, 32, 178, 170) \
    X(lightSkyBlue, 135, 206, 250) \
    X(lightSlateGray, 119, 136, 153) \
    X(lightSlateGrey, 119, 136, 153) \
    X(lightSteelBlue, 176, 196, 222) \
    X(lightYellow, 255, 255, 224) \
    X(lime, 0, 255, 0) \
    X(limeGreen, 50, 205, 50) \
    X(linen, 250, 240, 230) \
    X(magenta, 255, 0, 255) \
    X(maroon, 128, 0, 0) \
    X(mediumAquaMarine, 102, 205, 170) \
    X(mediumBlue, 0, 0, 205) \
    X(mediumOrchid, 186, 85, 211) \
    X(mediumPurple, 147, 112, 219) \
    X(mediumSeaGreen, 60, 179, 113) \
    X(mediumSlateBlue, 123, 104, 238) \
    X(mediumSpringGreen, 0, 250, 154) \
    X(mediumTurquoise, 72, 209, 204) \
    X(mediumVioletRed, 199, 21, 133) \
    X(midnightBlue, 25, 25, 112) \
    X(mintCream, 245, 255, 250) \
    X(mistyRose, 255, 228, 225) \
    X(moccasin, 255, 228, 181) \
    X(navajoWhite, 255, 222, 173) \
    X(navy, 0, 0, 128) \
    X(oldLace, 253, 245, 230) \
    X(olive, 128, 128, 0) \
    X(oliveDrab, 107, 142, 35) \
    X(orange, 255, 165, 0) \
    X(orangeRed, 255, 69, 0) \
    X(orchid, 218, 112, 214) \
    X(paleGoldenRod, 238, 232, 170) \
    X(paleGreen, 152, 251, 152) \
    X(paleTurquoise, 175, 238, 238) \
    X(paleVioletRed, 219, 112, 147) \
    X(papayaWhip, 255, 239, 213) \
    X(peachPuff, 255, 218, 185) \
    X(peru, 205, 133, 63) \
    X(pink, 255, 192, 203) \
    X(plum, 221, 160, 221) \
    X(powderBlue, 176, 224, 230) \
    X(purple, 128, 0, 128) \
    X(rebeccaPurple, 102, 51, 153) \
    X(red, 255, 0, 0) \
    X(rosyBrown, 188, 143, 143) \
    X(royalBlue, 65, 105, 225) \
    X(saddleBrown, 139, 69, 19) \
    X(salmon, 250, 128, 114) \
    X(sandyBrown, 244, 164, 96) \
    X(seaGreen, 46, 139, 87) \
    X(seaShell, 255, 245, 238) \
    X(sienna, 160, 82, 45) \
    X(silver, 192, 192, 192) \
    X(skyBlue, 135, 206, 235) \
    X(slateBlue, 106, 90, 205) \
    X(slateGray, 112, 128, 144) \
    X(slateGrey, 112, 128, 144) \
    X(snow, 255, 250, 250) \
    X(springGreen, 0, 255, 127) \
    X(steelBlue, 70, 130, 180) \
    X(tan, 210, 180, 140) \
    X(teal, 0, 128, 128) \
    X(thistle, 216, 191, 216) \
    X(tomato, 255, 99, 71) \
    X(turquoise, 64, 224, 208) \
    X(violet, 238, 130, 238) \
    X(wheat, 245, 222, 179) \
    X(white, 255, 255, 255) \
    X(whiteSmoke, 245, 245, 245) \
    X(yellow, 255, 255, 0) \
    X(yellowGreen, 154, 205, 50)

// Drops the numbers: X(carrot, 230, 126, 34) becomes an exported declaration of carrot(), and a
// caller gets the colour by calling into Palettes.cpp. The three unused parameters must stay,
// because a macro with four parameters accepts neither more nor fewer arguments. The return type
// has to match the defining macro's; functions cannot differ in return type alone, so changing
// just one of the two stops Palettes.cpp from compiling. The export mark stands here and not in
// the defining macro, which is why Palettes.cpp has to see these declarations before its
// definitions.
#define DIVODIZARA_PALETTE_DECLARE(name, r, g, b) DIVODIZARA_EXPORT const platform::Color& name();
// The shade is dropped, so red() is declared just as red500() is, and a caller cannot tell an
// alias from a shade by its signature. A misspelt shade, say X(red, red550), therefore passes here
// and in files that merely include this header. It fails in Palettes.cpp, where the entry becomes
// a call of red550(), a function nobody declared.
#define DIVODIZARA_PALETTE_DECLARE_ALIAS(name, shade) DIVODIZARA_EXPORT const platform::Color& name();

namespace divodizara {
namespace Social {
// This expansion has a twin in Palettes.cpp that runs the same list through the defining macro.
// Both must stand in the same namespace: were the definitions moved to another one, callers would
// still compile against Social::reddit() and then fail to link. A new palette needs its list, an
// expansion here and the twin there.
DIVODIZARA_SOCIAL_COLORS(DIVODIZARA_PALETTE_DECLARE)
}
namespace Material {
// Both lists go into one namespace because an alias calls its shade by its plain name: grey()
// returns grey500(), which is looked up in Material. The order of the two lists does not matter,
// here or in Palettes.cpp, since this header has declared every shade before the first alias body
// is compiled. Without the second expansion callers would lose red() while red500() stayed.
DIVODIZARA_MATERIAL_COLORS(DIVODIZARA_PALETTE_DECLARE)
DIVODIZARA_MATERIAL_HUES(DIVODIZARA_PALETTE_DECLARE_ALIAS)
}  // namespace Material
namespace CSS {
// Many of these names also exist in Material with other numbers: CSS::red() is 255, 0, 0 and
// Material::red() is 244, 67, 54; CSS::lime() is 0, 255, 0 and Material::lime() is 205, 220, 57.
// With using-directives for both namespaces a plain red() is ambiguous and does not compile. With
// only one of them it compiles and quietly means that palette's colour, so the qualified name is
// the clearer one to write.
DIVODIZARA_CSS_COLORS(DIVODIZARA_PALETTE_DECLARE)
}
namespace FlatUI {
// The names turquoise, midnightBlue and silver are CSS names too, with other values:
// FlatUI::silver() is 189, 195, 199 where CSS::silver() is 192 in each channel. Exchanging one
// namespace for the other still compiles for these three and changes the colour, while for a name
// such as carrot it is an error. This is the last use of the declaring macro, so it can be
// undefined below; any further palette has to be expanded before that point.
DIVODIZARA_FLATUI_COLORS(DIVODIZARA_PALETTE_DECLARE)
}
}  // namespace divodizara

#undef DIVODIZARA_PALETTE_DECLARE
#undef DIVODIZARA_PALETTE_DECLARE_ALIAS

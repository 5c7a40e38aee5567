#pragma once

// A colour value in JSON: its coded text "RRGGBBAA" (colorCodedText), or null for a grey, which
// has no such text. Decoding reads text through toRGBA, so malformed hex decodes without error;
// null or a value that is not text fails with the decoder's error. Kept apart from ColorCodes.h so
// only code that codes colours pulls in the JSON machinery.

#include "Divodizara/system/ColorCodes.h"
#include "platform/core/JSONCoding.h"

template <>
struct platform::JSONCoding<platform::Color> {
    static JSON encode(JSONEncoder& encoder, const Color& value) {
        auto text = divodizara::colorCodedText(value);
        if (!text) return JSON(nullptr);
        return encoder.encodeValue(*text);
    }
    static void decode(JSONDecoder& decoder, const JSON& node, Color& out) {
        std::string text;
        decoder.decodeValue(node, text);
        out = divodizara::colorFromCodedText(text);
    }
};

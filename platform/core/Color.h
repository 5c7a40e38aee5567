#pragma once

// A colour value: red, green, blue and alpha as doubles in the sRGB colour space, or a grey (white
// and alpha) in the grey colour space. Components are nominally 0...1 and never clamped here; a
// channel v (0...255) is the component v / 255. Header-only and free of QtGui: views convert with
// toQColor from "platform/core/ColorQt.h".

#include <vector>

namespace platform {

struct Color {
    enum class Model { rgb, grey };

    Model model = Model::rgb;
    // For a grey, red, green and blue all hold the white value.
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color rgb(double red, double green, double blue, double alpha = 1) {
        return Color{Model::rgb, red, green, blue, alpha};
    }
    static constexpr Color grey(double white, double alpha = 1) { return Color{Model::grey, white, white, white, alpha}; }
    // Channels 0...255, each divided by 255.
    static constexpr Color channels(int red, int green, int blue, double alpha = 1) {
        return rgb(red / 255.0, green / 255.0, blue / 255.0, alpha);
    }

    bool isGrey() const { return model == Model::grey; }
    double white() const { return red; }

    // The component list in the colour's own space: (red, green, blue, alpha), or (white, alpha).
    std::vector<double> components() const {
        if (isGrey()) return {red, alpha};
        return {red, green, blue, alpha};
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform

#pragma once

// The colour field for forms: a round swatch of the bound colour; a click opens a popover with two
// tabs, the palette (the palette's cells, then twelve greys from white to black) and the circle
// (the hue ring with the pipette in its middle). Clicking or dragging over a cell writes its colour
// into the binding at once (nothing when it is the bound colour already); the popover stays open.
// The chosen tab is kept while the picker lives.
//
//   auto picker = new ZelColorPicker({[&] { return tint; }, [&](Color c) { tint = c; }}, Edge::bottom);
//
// Main thread only.

#include "pavane_export.h"

#include "Pavane/controls/colour/PaletteConfig.h"
#include "Pavane/foundation/Binding.h"
#include "Pavane/foundation/Color.h"
#include "Pavane/foundation/PopoverButtons.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace pavane {

class PopoverButt;

class PAVANE_EXPORT ZelColorPicker : public QWidget {
    Q_OBJECT
public:
    enum class PickerType { palette, circle };

    ZelColorPicker(Binding<Color> color, Edge arrowEdge, std::optional<PaletteConfig> palette = std::nullopt,
                   QWidget* parent = nullptr);
    ~ZelColorPicker() override;

    bool isPresented() const { return presented_; }
    void setPresented(bool presented);
    PickerType pickerType() const { return pickerType_; }
    void setPickerType(PickerType type);
    const PaletteConfig& palette() const { return palette_; }
    // Reads the bound colour again.
    void refresh();

    // The popover's content as it is built at each opening (the tab bar and the picker area). A
    // change of tab while it is open swaps the tab bar and the picker area inside it; the popover
    // stays open.
    QWidget* makeContent();
    // A palette grid widget over a binding (what the palette tab shows).
    static QWidget* makePalettePicker(Binding<Color> color, const PaletteConfig& config, QWidget* parent = nullptr);
    // The hue ring with the pipette in its middle (what the circle tab shows).
    static QWidget* makeCirclePicker(Binding<Color> color, QWidget* parent = nullptr);
    // The pipette: starts a sampling and writes a picked colour (none leaves the colour as it is).
    static QAbstractButton* makePipetteButton(Binding<Color> color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {24, 24}; }

Q_SIGNALS:
    void colorChanged();

private:
    // The tab bar and the picker area of the current tab.
    QWidget* makeBody(QWidget* parent);

    Binding<Color> color_;
    Binding<Color> picked_;
    bool presented_ = false;
    PickerType pickerType_ = PickerType::palette;
    PaletteConfig palette_;
    Edge arrowEdge_;
    PopoverButt* button_;
    QPointer<QWidget> content_;  // the open popover's content (gone with the popover)
    QPointer<QWidget> body_;     // its tab bar and picker area
};

}  // namespace pavane

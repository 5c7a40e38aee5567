/*
 * Builds one scrolling page of sample controls, a titled row for each group, and ties the
 * interactive ones to a shared GalleryState. That state lives inside the page widget, and the
 * bindings are pairs of lambdas that read and write it by reference. The setters for the colour
 * and for the drop-down choice also send a line of text to the report function when one was given.
 * The page is filled completely before it is handed to the scroll area, which is what the caller
 * gets back.
 */
#include "Pavane/gallery/GalleryForm.h"

#include "Pavane/controls/buttons/BtnZelStylesSet.h"
#include "Pavane/controls/buttons/ButtStyle.h"
#include "Pavane/controls/buttons/LabelButtonStyles.h"
#include "Pavane/controls/buttons/NeuButtonStyle.h"
#include "Pavane/controls/buttons/PopOverButtonStyles.h"
#include "Pavane/controls/buttons/RectButtonStyles.h"
#include "Pavane/controls/buttons/TabButtonStyle.h"
#include "Pavane/controls/colour/ColorWheel.h"
#include "Pavane/controls/colour/ZelColorPicker.h"
#include "Pavane/controls/dropdown/DropDown.h"
#include "Pavane/controls/dropdown/ZelDropDown.h"
#include "Pavane/controls/toggles/CheckboxToggleStyle.h"
#include "Pavane/controls/toggles/NoLblIosToggleStyleCustom.h"
#include "Pavane/controls/toggles/RadioBtnToggleStyle.h"
#include "Pavane/controls/toggles/StyledToggle.h"
#include "Pavane/controls/toggles/ToggStyle.h"
#include "Pavane/controls/toggles/ToggleMixed.h"
#include "Pavane/controls/views/DotsTabView.h"
#include "Pavane/controls/views/FileImages.h"
#include "Pavane/controls/views/GifyVideoView.h"
#include "Pavane/controls/views/LoadingViews.h"
#include "Pavane/controls/views/Space.h"
#include "Pavane/controls/views/StyledText.h"
#include "Pavane/controls/wheel/WheelPicker.h"
#include "Pavane/foundation/ProgressLine.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pavane::gallery {

namespace {

// The page widget carries the state as a member, so the references held by the bindings stay valid
// after buildGalleryForm() returns.
class StateHolder : public QWidget {
public:
    explicit StateHolder(QWidget* parent) : QWidget(parent) {}
    GalleryState state;
};

// Adding a widget to the layout makes it a child of the row's box, whatever parent it was created
// with. That is why some controls below can be created without a parent.
QWidget* row(const QString& title, std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    auto* label = new QLabel(title, box);
    label->setTextFormat(Qt::PlainText);
    // A common minimum width lines up the first control of the rows, as long as no title needs
    // more than 110 pixels.
    label->setMinimumWidth(110);
    h->addWidget(label);
    for (QWidget* w : widgets) h->addWidget(w);
    // Takes up the spare width, so the controls stay together on the left.
    h->addStretch();
    return box;
}

}  // namespace

// With a null parent the caller owns the returned widget and must delete it; the smoke test holds
// it in a unique_ptr.
QWidget* buildGalleryForm(bool dark, QWidget* parent, GalleryReport report) {
    auto* scroll = new QScrollArea(parent);
    // Lets the page follow the size of the viewport; otherwise it would keep its own size when the
    // window is resized.
    scroll->setWidgetResizable(true);
    auto* page = new StateHolder(scroll);
    // The setters below capture this reference, which names the heap-allocated page's member and
    // not a local object.
    GalleryState& s = page->state;
    // The palette is set before the controls are created, so they inherit it as children. Only
    // these five roles change; the others keep their usual colours.
    if (dark) {
        QPalette pal = scroll->palette();
        pal.setColor(QPalette::Window, QColor(0x2B, 0x2F, 0x36));
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::ButtonText, Qt::white);
        pal.setColor(QPalette::Base, QColor(0x20, 0x22, 0x26));
        pal.setColor(QPalette::Text, Qt::white);
        scroll->setPalette(pal);
        page->setPalette(pal);
    }
    // Makes the page paint its own Window colour behind the controls, which is what shows the dark
    // background.
    page->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(page);
    // Captures by reference and is used only while the form is being built; do not store it in a
    // control.
    auto button = [&](const QString& text, std::shared_ptr<const ButtonStyle> style) { return new StyledButton(text, std::move(style), page); };
    // Blue has the same components as the initial colour in GalleryState but is a separate
    // constant, so picking another colour leaves these samples as they are.
    const Color red(1, 0, 0), blue(0.1, 0.4, 0.9);

    v->addWidget(row("Zel styles", {button("Fancy", BtnZelStyle::default_()), button("Highlight", BtnZelStyle::highlight()),
                                    button("Scale", BtnZelStyle::scale())}, page));
    v->addWidget(row("Rectangles", {button("Solid", std::make_shared<ButtStyle::RectSolid>(6, blue)),
                                    button("Stroke", std::make_shared<ButtStyle::RectStroke>(6)),
                                    button("Theme", std::make_shared<ButtStyle::RectTheme>(6)),
                                    button("Shapes", std::make_shared<ButtStyle>(ButtStyle::Shapes::rect(6),
                                                                                 ButtStyle::Modifiers{}.theme(Theme::normal(Blender::lvl_2), Theme::normal(Blender::lvl_3),
                                                                                                              Theme::normal(Blender::lvl_4), Theme::normal(Blender::lvl_1))))},
                         page));
    v->addWidget(row("Tabs", {button("One", std::make_shared<ButtStyle::Tab>(true, false, true)),
                              button("Two", std::make_shared<ButtStyle::Tab>(false, false, false)),
                              button("Three", std::make_shared<ButtStyle::Tab>(false, true, false))}, page));
    v->addWidget(row("Neumorphic", {button("Press me", std::make_shared<ButtStyle::Fancy>(1, 0, 3, 1.0, 140, 12))}, page));
    v->addWidget(row("Label styles", {button("", std::make_shared<ButtStyle::Icon>("gearshape", std::nullopt)),
                                      button("", std::make_shared<ButtStyle::Icon>("trash", red)),
                                      button("In between", std::make_shared<ButtStyle::InBetween>(std::nullopt, 0.6)),
                                      button("Label", std::make_shared<ButtStyle::Label>(std::nullopt, std::nullopt)),
                                      button("Label −2", std::make_shared<ButtStyle::Label>(red, -2))}, page));
    v->addWidget(row("Pop-over", {button("Options", std::make_shared<ButtStyle::PopOver::InBetween>(blue, 0.6)),
                                  button("Sort", std::make_shared<ButtStyle::PopOver::Label>(std::nullopt, 2, ButtStyle::PopOver::Direction::up))},
                     page));

    // The index selects one of the six entries of GalleryState::toggles and is not checked, so it
    // must be 0 to 5.
    auto toggle = [&](const QString& label, std::shared_ptr<const ToggleStyle> style, int i) {
        auto* t = new StyledToggle(label, std::move(style), page);
        // The index is captured by value because it is a parameter that ends with this call, while
        // the state is captured by reference so that both lambdas see the same entry.
        t->setBinding({[&s, i] { return s.toggles[i]; }, [&s, i](bool on) { s.toggles[i] = on; }});
        return t;
    };
    // The five bound toggles use the entries 0 to 4, so they start on, off, on, off, on. The mixed
    // one takes its state from its argument and is not bound.
    v->addWidget(row("Toggles", {toggle("Slider", std::make_shared<ToggStyle::Slider>(blue, 26), 0), toggle("Oru", std::make_shared<ToggStyle::Oru>(), 1),
                                 toggle("Check & box", ToggleStyle::checkboxCust(), 2), toggle("Radio", ToggleStyle::radioBtnCust(), 3),
                                 toggle("", ToggleStyle::nolblIosStyle(), 4),
                                 new ToggleMixed(ToggleMixed::CheckState::mixed, 30, 20, {}, page)},
                     page));

    // The three tags and the three labels belong together; adding a page means extending both
    // lists. The state starts at 0, which is the first tag.
    auto* dots = new DotsTabView<int>({[&s] { return s.page; }, [&s](int p) { s.page = p; }}, {0, 1, 2}, {},
                                      {new QLabel("First page"), new QLabel("Second page"), new QLabel("Third page")}, page);
    dots->setMinimumHeight(90);
    v->addWidget(row("Dots", {dots}, page));

    // The words to be styled are given as text, so rewording the sentence means changing them too.
    StyledText text = StyledText("Styled text with bold, italic and a colour", {})
                          .style(TextStyle::bold(), {"bold"}, false)
                          .style(TextStyle::italic(), {"italic"}, false)
                          .style(TextStyle::foregroundColor(red), {"colour"}, false);
    v->addWidget(row("Text", {new StyledTextView(text, page)}, page));

    auto* progress = new ProgressLine(0.6, blue.ns(), page);
    progress->setFixedSize(160, 6);
    auto* spinner2 = new LoadingView2(page);
    v->addWidget(row("Progress", {progress, new LoadingView(page), spinner2}, page));
    // Picture loads can outlast the form. A test that drops the form should wait until
    // ZELImage::pendingLoads() is zero, as the smoke test does.
    v->addWidget(row("Images", {new ZELImage("/etc/hostname", 32, page),
                                new DoubleIcon("doc", std::nullopt, 32, "checkmark", Color(0, 0.7, 0), 12, 0, 0, 4, page),
                                new GifyVideoView("no_such_video", "mp4", page)},
                     page));

    // The report function is captured by value, because the parameter is gone by the time the user
    // makes a choice. The row count starts at 20, one of the offered values.
    v->addWidget(row("Drop-downs", {new DropDown<int>({[&s] { return s.rows; }, [&s](int r) { s.rows = r; }}, {10, 20, 50}),
                                    new ZelDropDown<QString>(DDConfig(150, 26, 6, 6, Color(1, 1, 1), Color(0, 0, 0, 0.1),
                                                                      DDConfig::DropDownPickerState::bottom, true, 8, "chevron.down", "Choose…"),
                                                             {"Apples", "Pears", "Plums"},
                                                             {[&s] { return s.zelChoice; }, [&s, report](std::optional<QString> c) {
                                                                  // A cleared choice is stored as well but not
                                                                  // reported, since the line needs a text to show.
                                                                  s.zelChoice = c;
                                                                  if (report && c) report("choice " + *c);
                                                              }},
                                                             [](const QString& t) { return t; }, page)},
                     page));
    // The drop-down was created inside the row's list, so it has to be looked up by type. With a
    // second control of this type on the page, the search order would decide which one gets the
    // name.
    if (auto* zel = page->findChild<ZelDropDownBase*>()) zel->setObjectName("gallery.zelDropDown");

    // The ring, the swatch, the palette cells and the pipette all get this binding, so they read
    // and write the same colour. HexRgb leaves out the opacity: pure red is reported as "colour
    // #ff0000" whatever its alpha.
    const Binding<Color> colour{[&s] { return s.colour; }, [&s, report](Color c) {
                                    s.colour = c;
                                    if (report) report("colour " + c.ns().name(QColor::HexRgb));
                                }};
    auto* ring = new ColorPickerRing(colour, 20, page);
    ring->setFixedSize(120, 120);
    auto* swatch = new ZelColorPicker(colour, Edge::bottom, std::nullopt, page);
    // The gallery program's report mode finds controls by the "gallery." prefix and prints their
    // names, so renaming one changes what a script reads.
    swatch->setObjectName("gallery.colourSwatch");
    auto* cells = ZelColorPicker::makePalettePicker(colour, PaletteConfig({{0xFF0000, 0x00AA00, 0x0000FF}}, QSizeF(24, 24)), page);
    cells->setObjectName("gallery.palette");
    auto* pipette = ZelColorPicker::makePipetteButton(colour, page);
    pipette->setObjectName("gallery.pipette");
    v->addWidget(row("Colour", {ring, swatch, cells, pipette}, page));

    std::vector<int> items;
    // Gives the values 0 to 9999, which include the initial wheel value of 42.
    for (int i = 0; i < 10000; ++i) items.push_back(i);
    auto* wheel = new WheelPicker<int>({[&s] { return s.wheelValue; }, [&s](std::optional<int> w) { s.wheelValue = w; }}, items,
                                       ZelWheelConfig(24, true, std::nullopt, false),
                                       [](QPainter& p, const int& value, const QRectF& r) { p.drawText(r, Qt::AlignCenter, QString::number(value)); },
                                       page);
    wheel->setFixedWidth(120);
    v->addWidget(row("Wheel", {wheel}, page));
    // Takes up the spare height, so the rows stay together at the top of a tall window.
    v->addStretch();
    // Comes after the layout is in place, as QScrollArea expects, and gives the scroll area
    // ownership of the page.
    scroll->setWidget(page);
    return scroll;
}

}  // namespace pavane::gallery

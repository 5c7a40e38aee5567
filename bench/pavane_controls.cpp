// The controls' costs at 60 fps, each against a reference measured in the same run:
// - the gallery form (every button and toggle style, two drop-downs of each kind, one open with 50
//   rows, 200 styled runs, a pager, a swatch, a wheel of 10,000 items) painted whole at device
//   pixel ratio 2, against the same form of stock Qt widgets in the Fusion style. Goal: ≤ 15 % of
//   a 16.7 ms frame and ≤ 1.5× the stock form;
// - one frame of a button's hover transition (goal ≤ 0.25 ms);
// - one wheel scroll frame over 10,000 items against one over 100 (goal ≤ 1 ms, ≤ 1.1×);
// - one move of the colour sampler's loupe over a snapshot of a 1920×1080 screen (goal ≤ 0.5 ms);
// - 1,000 styled runs laid out, against a QLabel laying out the same as rich text (goal ≤ 0.5×).
// Frames are painted into an image as a window's backing store receives them. CPU time counts every
// thread of the process: Qt hands parts of image work to threads of its own.

#include "Pavane/controls/buttons/ButtStyle.h"
#include "Pavane/controls/buttons/RectButtonStyles.h"
#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/controls/colour/ScreenColorSampler.h"
#include "Pavane/controls/dropdown/DropDown.h"
#include "Pavane/controls/dropdown/ZelDropDown.h"
#include "Pavane/controls/views/StyledText.h"
#include "Pavane/controls/wheel/WheelPicker.h"
#include "Pavane/gallery/GalleryForm.h"
#include "platform/core/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr double kDpr = 2.0;
const QSize kFormSize(760, 1500);

// Paints a widget and its children into an image at device pixel ratio 2.
void paintFrame(QWidget& w, QImage& target) {
    target.fill(Qt::transparent);
    w.render(&target);
    benchmark::DoNotOptimize(target.constBits());
}

QImage frameFor(const QWidget& w) {
    QImage target(w.size() * kDpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(kDpr);
    return target;
}

// A text of `words` words; every other word is styled (colour, bold, italic in turn).
pavane::StyledText styledRuns(int words) {
    QString text;
    for (int i = 0; i < words; ++i) text += QStringLiteral("word%1 ").arg(i);
    std::vector<pavane::TextStyle> styles{pavane::TextStyle::foregroundColor(pavane::Color(0.8, 0.1, 0.1)),
                                          pavane::TextStyle::bold(), pavane::TextStyle::italic()};
    pavane::StyledText styled(text, {});
    qsizetype at = 0;
    for (int i = 0; i < words; ++i) {
        const qsizetype length = QStringLiteral("word%1").arg(i).size();
        if (i % 2 == 0) {
            const pavane::TextRange range{at, length};
            styled = styled.style(styles[size_t(i / 2) % styles.size()], [range](const QString&) { return range; });
        }
        at += length + 1;
    }
    return styled;
}

// The same words as rich text for a QLabel.
QString richRuns(int words) {
    static const char* open[] = {"<span style=\"color:#cc1a1a\">", "<b>", "<i>"};
    static const char* close[] = {"</span>", "</b>", "</i>"};
    QString html;
    for (int i = 0; i < words; ++i) {
        const QString word = QStringLiteral("word%1").arg(i);
        if (i % 2 == 0) {
            const size_t k = size_t(i / 2) % 3;
            html += QLatin1String(open[k]) + word + QLatin1String(close[k]) + ' ';
        } else {
            html += word + ' ';
        }
    }
    return html;
}

// The gallery form with what the benchmark adds: a second drop-down of each kind, one of them open
// with 50 rows, and 200 styled runs. Bound values live as long as the form.
struct PavaneForm {
    std::unique_ptr<QWidget> form;
    int rows = 20;
    std::optional<QString> choice;

    PavaneForm() : form(pavane::gallery::buildGalleryForm(false)) {
        auto* scroll = static_cast<QScrollArea*>(form.get());
        QWidget* page = scroll->widget();
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        auto* extra = new QWidget(page);
        auto* h = new QHBoxLayout(extra);
        h->addWidget(new pavane::DropDown<int>({[this] { return rows; }, [this](int r) { rows = r; }}, {10, 20, 50}));
        std::vector<QString> items;
        for (int i = 0; i < 50; ++i) items.push_back(QStringLiteral("Row %1").arg(i));
        auto* zel = new pavane::ZelDropDown<QString>(
            pavane::DDConfig(150, 26, 6, 6, pavane::Color(1, 1, 1), pavane::Color(0, 0, 0, 0.1),
                             pavane::DDConfig::DropDownPickerState::bottom, true, 8, "chevron.down", "Choose…"),
            items, {[this] { return choice; }, [this](std::optional<QString> c) { choice = c; }},
            [](const QString& t) { return t; }, extra);
        h->addWidget(zel);
        h->addStretch();
        v->insertWidget(0, extra);
        auto* text = new pavane::StyledTextView(styledRuns(400), page);
        v->insertWidget(1, text);
        form->resize(kFormSize);
        form->show();
        QApplication::processEvents();
        zel->tapField();
        QApplication::processEvents();
    }
};

// The same form of stock widgets: one stock control for each control of the gallery.
std::unique_ptr<QWidget> stockForm() {
    auto scroll = std::make_unique<QScrollArea>();
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(page);
    auto row = [&](const QString& title, std::initializer_list<QWidget*> widgets) {
        auto* box = new QWidget(page);
        auto* h = new QHBoxLayout(box);
        auto* label = new QLabel(title, box);
        label->setMinimumWidth(110);
        h->addWidget(label);
        for (QWidget* w : widgets) h->addWidget(w);
        h->addStretch();
        v->addWidget(box);
    };
    auto combo = [](int n) {
        auto* c = new QComboBox;
        for (int i = 0; i < n; ++i) c->addItem(QStringLiteral("Row %1").arg(i));
        return c;
    };
    auto* open = new QListWidget;
    for (int i = 0; i < 50; ++i) open->addItem(QStringLiteral("Row %1").arg(i));
    open->setFixedSize(150, 6 * 26);
    row("Drop-downs", {combo(3), combo(50), open});
    auto* text = new QLabel(richRuns(400));
    text->setWordWrap(true);
    v->addWidget(text);
    auto buttons = [](std::initializer_list<const char*> names) {
        std::vector<QWidget*> out;
        for (const char* n : names) out.push_back(new QPushButton(n));
        return out;
    };
    auto add = [&](const QString& title, const std::vector<QWidget*>& widgets) {
        auto* box = new QWidget(page);
        auto* h = new QHBoxLayout(box);
        h->addWidget(new QLabel(title, box));
        for (QWidget* w : widgets) h->addWidget(w);
        h->addStretch();
        v->addWidget(box);
    };
    add("Zel styles", buttons({"Fancy", "Highlight", "Scale"}));
    add("Rectangles", buttons({"Solid", "Stroke", "Theme", "Shapes"}));
    add("Tabs", buttons({"One", "Two", "Three"}));
    add("Neumorphic", buttons({"Press me"}));
    add("Label styles", buttons({"", "", "In between", "Label", "Label −2"}));
    add("Pop-over", buttons({"Options", "Sort"}));
    row("Toggles", {new QCheckBox("Slider"), new QCheckBox("Oru"), new QCheckBox("Check & box"), new QRadioButton("Radio"),
                    new QCheckBox, new QCheckBox("Mixed")});
    auto* tabs = new QTabWidget;
    tabs->addTab(new QLabel("First page"), "1");
    tabs->addTab(new QLabel("Second page"), "2");
    tabs->addTab(new QLabel("Third page"), "3");
    tabs->setMinimumHeight(90);
    row("Dots", {tabs});
    row("Text", {new QLabel("Styled text with <b>bold</b>, <i>italic</i> and a <span style=\"color:red\">colour</span>")});
    auto* progress = new QProgressBar;
    progress->setValue(60);
    row("Progress", {progress, new QProgressBar, new QProgressBar});
    row("Images", {new QLabel("img"), new QLabel("icon"), new QLabel("video")});
    row("Drop-downs", {combo(3), combo(3)});
    auto* dial = new QDial;
    dial->setFixedSize(120, 120);
    row("Colour", {dial, new QToolButton});
    auto* wheel = new QListWidget;
    wheel->setUniformItemSizes(true);
    for (int i = 0; i < 10000; ++i) wheel->addItem(QString::number(i));
    wheel->setFixedSize(120, 7 * 24);
    wheel->setCurrentRow(42);
    row("Wheel", {wheel});
    v->addStretch();
    scroll->setWidget(page);
    scroll->resize(kFormSize);
    scroll->show();
    QApplication::processEvents();
    return scroll;
}

void BM_GalleryFormFrame(benchmark::State& state) {
    PavaneForm form;
    QImage target = frameFor(*form.form);
    for (auto _ : state) paintFrame(*form.form, target);
    state.counters["widgets"] = double(form.form->findChildren<QWidget*>().size());
}
BENCHMARK(BM_GalleryFormFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_StockFormFrame(benchmark::State& state) {
    auto form = stockForm();
    QImage target = frameFor(*form);
    for (auto _ : state) paintFrame(*form, target);
    state.counters["widgets"] = double(form->findChildren<QWidget*>().size());
}
BENCHMARK(BM_StockFormFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A frame of the 0.35 s transition into hover: the animation moved on by one 60 fps frame, the
// button painted. Styles: 0 the themed plate (colour-burn or colour-dodge blending), 1 a solid
// colour, 2 a stroke.
void BM_ButtonHoverFrame(benchmark::State& state) {
    using namespace pavane;
    QWidget window;
    window.resize(200, 60);
    std::shared_ptr<const ButtonStyle> style;
    if (state.range(0) == 0) style = std::make_shared<ButtStyle::RectTheme>(6);
    else if (state.range(0) == 1) style = std::make_shared<ButtStyle::RectSolid>(6, Color(0.2, 0.4, 0.9));
    else style = std::make_shared<ButtStyle::RectStroke>(6);
    auto* button = new StyledButton("Theme", style, &window);
    button->resize(120, 32);
    window.show();
    QApplication::processEvents();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(button, &enter);
    QVariantAnimation* anim = button->stateAnimation();
    anim->pause();
    QImage target = frameFor(*button);
    int t = 0;
    for (auto _ : state) {
        t = (t + 16) % 350;
        anim->setCurrentTime(t);
        paintFrame(*button, target);
    }
}
BENCHMARK(BM_ButtonHoverFrame)->ArgName("style")->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The reference for the hover frame: a stock push button painted the same way.
void BM_StockButtonFrame(benchmark::State& state) {
    QWidget window;
    window.resize(200, 60);
    auto* button = new QPushButton("Theme", &window);
    button->resize(120, 32);
    window.show();
    QApplication::processEvents();
    QImage target = frameFor(*button);
    for (auto _ : state) paintFrame(*button, target);
}
BENCHMARK(BM_StockButtonFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// One touchpad scroll step and the wheel painted, over `range(0)` items.
void BM_WheelScrollFrame(benchmark::State& state) {
    using namespace pavane;
    // The 150 ms end of a scroll waits on this clock: it never fires during the run.
    platform::ScopedManualClock clock;
    const int n = int(state.range(0));
    std::vector<int> items(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) items[size_t(i)] = i;
    std::optional<int> value = n / 2;
    WheelPicker<int> wheel({[&] { return value; }, [&](std::optional<int> v) { value = v; }}, items,
                           ZelWheelConfig(24, true, std::nullopt, false),
                           [](QPainter& p, const int& v, const QRectF& r) { p.drawText(r, Qt::AlignCenter, QString::number(v)); });
    wheel.resize(120, 7 * 24);
    wheel.show();
    QApplication::processEvents();
    wheel.scrollToRow(n / 2, false);
    QImage target = frameFor(wheel);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over two rows, so the run never reaches an end of the list.
        const double dy = (step++ / 8) % 2 ? 6.0 : -6.0;
        QWheelEvent e(QPointF(60, 80), QPointF(60, 80), QPoint(0, int(dy)), QPoint(0, int(dy * 8)), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
        QApplication::sendEvent(&wheel, &e);
        paintFrame(wheel, target);
    }
}
BENCHMARK(BM_WheelScrollFrame)->Arg(100)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The loupe follows the pointer: a capture cut from the snapshot, the loupe painted.
void BM_LoupeMove(benchmark::State& state) {
    using namespace pavane;
    QImage screen(1920, 1080, QImage::Format_RGB32);
    {
        QPainter p(&screen);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::blue);
        p.fillRect(screen.rect(), g);
    }
    ScreenColorSampler::setSnapshotProvider([screen] { return screen; });
    ScreenColorSampler::shared().show([](std::optional<QColor>) {});
    QWidget* loupe = ScreenColorSampler::shared().loupe();
    if (!loupe) {
        state.SkipWithError("the loupe did not open");
        return;
    }
    QImage target = frameFor(*loupe);
    int x = 500;
    for (auto _ : state) {
        x = x >= 1400 ? 500 : x + 3;
        const QPointF global(x, 540);
        QMouseEvent move(QEvent::MouseMove, QPointF(62, 62), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(loupe, &move);
        paintFrame(*loupe, target);
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(loupe, &escape);
    ScreenColorSampler::setSnapshotProvider(nullptr);
}
BENCHMARK(BM_LoupeMove)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_StyledRunsLayout(benchmark::State& state) {
    const pavane::StyledText text = styledRuns(2000);  // 1,000 styled runs between plain words
    pavane::StyledTextView view(text);
    for (auto _ : state) {
        view.setStyledText(text);
        benchmark::DoNotOptimize(view.heightForWidth(600));
    }
}
BENCHMARK(BM_StyledRunsLayout)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_RichTextLabelLayout(benchmark::State& state) {
    const QString html = richRuns(2000);
    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setWordWrap(true);
    for (auto _ : state) {
        label.setText(QString());
        label.setText(html);
        benchmark::DoNotOptimize(label.heightForWidth(600));
    }
}
BENCHMARK(BM_RichTextLabelLayout)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Both forms are painted in one style: the reference is stock Qt as Fusion draws it.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

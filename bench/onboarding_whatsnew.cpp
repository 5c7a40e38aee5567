// The onboarding card and the release notes, against plain Qt widgets measured in the same run.
//
//   push frame:     the 880 × 544 card at device pixel ratio 2 in the middle of a page push (the
//                   pages moved to a point of the transition, then the whole card drawn), against
//                   the same page drawn alone in a QStackedWidget. Goal: median ≤ 4.2 ms, p99 ≤ 8.3 ms
//                   ("p99_ms" counter), ≤ 1.5× the plain frame.
//   card open:      the card built with its first page and drawn once (what the onboarding window
//                   shows first). Goal ≤ 50 ms.
//   notes open:     the release-notes view of the three embedded releases built at 500 × 560 and
//                   drawn once, ratio 1 and 2, against the notes as HTML in one QTextBrowser.
//                   Goal ≤ 16.7 ms and ≤ 1.5× the browser.
//   notes scroll:   40 releases × 8 items, 500 × 900; one wheel step and the whole window drawn
//                   (an upper bound of a frame), ratio 1 and 2. Goal ≤ 4 ms.
//   label height:   heightForWidth of 1,000 one-paragraph labels at a width none was measured at
//                   before, against QLabel rich text. Goal ≤ 1.0× QLabel.
//   markdown 100 KB: one label over a 100 KB paragraph of bold words and links, built and measured.

#include "bench/BenchHome.h"

#include "app/base/Config.h"
#include "app/onboarding/PreludeView.h"
#include "app/onboarding/SettingsScreenView.h"
#include "app/onboarding/TightAttributedLabel.h"
#include "app/onboarding/WhatsNewData.h"
#include "app/onboarding/WhatsNewView.h"
#include "app/onboarding/HotkeyField.h"
#include "app/startup/EngineServices.h"

#include "Pavane/foundation/Localization.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string tempRoot() { return bench::tempRoot("onboarding-bench"); }

double percentile(std::vector<double> times, double p) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, static_cast<size_t>(p * static_cast<double>(times.size())))];
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// One frame of a widget at a device pixel ratio, as the window's backing store would get it.
void drawFrame(QWidget& widget, double ratio, QImage& target) {
    const QSize pixels = widget.size() * ratio;
    if (target.size() != pixels) {
        target = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
    }
    target.fill(Qt::transparent);
    widget.render(&target);
}

struct ConfigFixture {
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(tempRoot() + "/config/defaults.json");
    lumbra::Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
};

lumbra::PreludeView::Services stubServices() {
    lumbra::PreludeView::Services s;
    s.diskAccess = [] { return true; };
    s.requestAccessBatch = [] {};
    s.refreshRecents = [] {};
    s.registerLoginItem = [] { return platform::Result<void>::success(); };
    s.unregisterLoginItem = [] { return platform::Result<void>::success(); };
    s.announce = [](const std::string&) {};
    s.pushError = [](const platform::Error&) {};
    s.makeAccessPage = [] { return new QLabel(QStringLiteral("Folder access")); };
    s.reduceMotion = [] { return false; };
    return s;
}

// ---- Onboarding card

void BM_PushTransitionFrame(benchmark::State& state) {
    ConfigFixture f;
    lumbra::PreludeView view(f.config, [] {}, stubServices());
    view.resize(lumbra::PreludeView::cardWidth, lumbra::PreludeView::cardHeight);
    view.show();
    auto* transition = view.findChild<QVariantAnimation*>();
    QImage frame;
    std::vector<double> times;
    int step = 0;
    int page = 2;
    for (auto _ : state) {
        if (step % 8 == 0) {
            // A new push (settings page in, then back to access), paused so the test sets its point.
            state.PauseTiming();
            view.goTo(page);
            page = page == 2 ? 1 : 2;
            transition->pause();
            platform::test::drainMainQueue();
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        transition->setCurrentTime(transition->duration() * (1 + step % 8) / 10);
        drawFrame(view, 2.0, frame);
        times.push_back(msSince(start));
        ++step;
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_PushTransitionFrame)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

void BM_PlainStackedPageFrame(benchmark::State& state) {
    ConfigFixture f;
    lumbra::HotKeyFieldViewModel hotkeys;
    bool intent = false;
    QStackedWidget stack;
    stack.addWidget(new lumbra::SettingsScreenView(
        hotkeys, pavane::Binding<bool>{[&] { return intent; }, [&](bool on) { intent = on; }}, f.config));
    stack.resize(lumbra::PreludeView::cardWidth, lumbra::PreludeView::cardHeight);
    stack.show();
    platform::test::drainMainQueue();
    QImage frame;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        drawFrame(stack, 2.0, frame);
        times.push_back(msSince(start));
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_PlainStackedPageFrame)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

void BM_CardOpenToFirstFrame(benchmark::State& state) {
    ConfigFixture f;
    QImage frame;
    for (auto _ : state) {
        auto view = std::make_unique<lumbra::PreludeView>(f.config, [] {}, stubServices());
        view->resize(lumbra::PreludeView::cardWidth, lumbra::PreludeView::cardHeight);
        view->show();
        drawFrame(*view, 2.0, frame);
        state.PauseTiming();
        view.reset();
        platform::test::drainMainQueue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CardOpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// ---- Release notes

// Many releases of eight items each, cycled from the embedded ones.
std::vector<lumbra::Release> manyReleases(int count) {
    const auto& embedded = lumbra::embeddedWhatsNewData().releases;
    std::vector<lumbra::ReleaseItem> items;
    for (const auto& r : embedded)
        for (const auto& s : r.sections)
            for (const auto& i : s.items) items.push_back(i);
    std::vector<lumbra::Release> out;
    for (int n = 0; n < count; ++n) {
        lumbra::Release release = embedded[n % embedded.size()];
        release.version = "1." + std::to_string(count - n) + ".0";
        release.sections.resize(2);
        release.sections[0].title = "New";
        release.sections[1].title = "Fixed";
        for (auto& s : release.sections) s.items.clear();
        for (int i = 0; i < 8; ++i) {
            lumbra::ReleaseItem item = items[(n * 8 + i) % items.size()];
            item.media.reset();
            release.sections[i % 2].items.push_back(item);
        }
        out.push_back(release);
    }
    return out;
}

// The notes as one HTML page, what a plain browser would show.
QString notesAsHTML(const std::vector<lumbra::Release>& releases) {
    QString html = QStringLiteral("<h1>What's New</h1>");
    for (const auto& r : releases) {
        html += QStringLiteral("<h2>%1</h2>").arg(QString::fromStdString(r.title));
        for (const auto& s : r.sections) {
            html += QStringLiteral("<h3>%1</h3><ul>").arg(QString::fromStdString(s.title));
            for (const auto& i : s.items) {
                QTextDocument paragraph;
                paragraph.setMarkdown(QString::fromStdString(i.descriptionValue ? i.descriptionValue->resolved("en") : ""));
                html += QStringLiteral("<li><b>%1</b><br>%2</li>")
                            .arg(QString::fromStdString(i.titleValue.resolved("en")).toHtmlEscaped(), paragraph.toHtml());
            }
            html += QStringLiteral("</ul>");
        }
    }
    return html;
}

// Makes a window's content at 500 × 560 and draws its first frame, per iteration; freeing it is
// not timed.
template <class Make>
void openAndDraw(benchmark::State& state, Make make) {
    const double ratio = static_cast<double>(state.range(0));
    QImage frame;
    for (auto _ : state) {
        std::unique_ptr<QWidget> widget = make();
        widget->resize(500, 560);
        widget->show();
        drawFrame(*widget, ratio, frame);
        state.PauseTiming();
        widget.reset();
        platform::test::drainMainQueue();
        state.ResumeTiming();
    }
}

void BM_WhatsNewOpen(benchmark::State& state) {
    const auto releases = lumbra::embeddedWhatsNewData().releases;
    openAndDraw(state, [&] { return std::make_unique<lumbra::WhatsNewView>(releases, [] {}, [] {}); });
}
BENCHMARK(BM_WhatsNewOpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_TextBrowserOpen(benchmark::State& state) {
    const QString html = notesAsHTML(lumbra::embeddedWhatsNewData().releases);
    openAndDraw(state, [&] {
        auto browser = std::make_unique<QTextBrowser>();
        browser->setHtml(html);
        return browser;
    });
}
BENCHMARK(BM_TextBrowserOpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_WhatsNewScrollFrame(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    lumbra::WhatsNewView view(manyReleases(40), [] {}, [] {});
    view.resize(500, 900);
    view.show();
    platform::test::drainMainQueue();
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("whatsNewScroll"));
    if (!scroll) {
        state.SkipWithError("no scroll area");
        return;
    }
    QScrollBar* bar = scroll->verticalScrollBar();
    QImage frame;
    drawFrame(view, ratio, frame);
    std::vector<double> times;
    for (auto _ : state) {
        // One wheel step, and the whole window drawn again (an upper bound of a frame: the window
        // system's backing store would paint only the strip that came into view).
        const auto start = Clock::now();
        const int next = bar->value() + 40;
        bar->setValue(next > bar->maximum() ? 0 : next);
        drawFrame(view, ratio, frame);
        times.push_back(msSince(start));
    }
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["content_px"] = bar->maximum();
}
BENCHMARK(BM_WhatsNewScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

QStringList paragraphs(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("Paragraph %1 with **bold words**, a [link](https://example.org/%1) and enough "
                              "plain text to wrap over two or three lines at the width of the notes.")
                   .arg(i);
    return out;
}

// Every label's height at a width not measured before (up to 800 apart), as a resize drag asks.
template <class Label>
void measureHeights(benchmark::State& state, const std::vector<std::unique_ptr<Label>>& labels) {
    int step = 0;
    for (auto _ : state) {
        const int width = 200 + (step++ % 800);
        int total = 0;
        for (const auto& label : labels) total += label->heightForWidth(width);
        benchmark::DoNotOptimize(total);
    }
}

void BM_TightLabelHeightForWidth(benchmark::State& state) {
    lumbra::TightAttributedLabel::Style style;
    style.textColor = Qt::black;
    style.linkColor = Qt::blue;
    std::vector<std::unique_ptr<lumbra::TightAttributedLabel>> labels;
    for (const QString& text : paragraphs(1000)) labels.push_back(std::make_unique<lumbra::TightAttributedLabel>(text, style));
    measureHeights(state, labels);
}
BENCHMARK(BM_TightLabelHeightForWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QLabelRichTextHeightForWidth(benchmark::State& state) {
    std::vector<std::unique_ptr<QLabel>> labels;
    for (const QString& text : paragraphs(1000)) {
        QTextDocument doc;
        doc.setMarkdown(text);
        auto label = std::make_unique<QLabel>(doc.toHtml());
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        labels.push_back(std::move(label));
    }
    measureHeights(state, labels);
}
BENCHMARK(BM_QLabelRichTextHeightForWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Markdown100KB(benchmark::State& state) {
    std::string big;
    while (big.size() < 100 * 1024) big += "**bold** [link](https://x.org) plain words between ";
    const QString text = QString::fromStdString(big);
    lumbra::TightAttributedLabel::Style style;
    style.textColor = Qt::black;
    style.linkColor = Qt::blue;
    for (auto _ : state) {
        lumbra::TightAttributedLabel label(text, style);
        benchmark::DoNotOptimize(label.heightForWidth(400));
    }
}
BENCHMARK(BM_Markdown100KB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Everything the application would write goes below a temporary folder.
    const std::string home = tempRoot() + "/home";
    fs::create_directories(home);
    bench::useHome(home);
    QApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    pavane::setForceCurrentLocale(std::string("en"));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    fs::remove_all(tempRoot());
    return 0;
}

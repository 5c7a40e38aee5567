// The check of shown texts the window tables rest on: a text cut by its own width, by a parent
// narrower than it or by its window is found; a text that wraps into the room it has, or scrolls
// into view, is whole; a tool bar's items behind its extension button are out of reach.

#include "app/uicommon/ShownText.h"

#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString sentence = QStringLiteral("Beim Start des Herausziehens halten, um die Datei zu verschieben statt zu kopieren");

void settle(QWidget& window) {
    window.show();
    platform::test::drainMainQueue();
    QCoreApplication::processEvents();
}

TEST(ShownText, ATextCutByItsWidthItsParentOrItsWindowIsFoundAndAWrappedOneIsWhole) {
    struct Case {
        const char* what;
        bool wrap;
        int labelWidth;   // the label's own width
        int parentWidth;  // the widget between it and the window
        int windowWidth;
        bool cut;
    } cases[] = {
        {"one line in room enough", false, 900, 900, 900, false},
        {"one line narrower than its text", false, 200, 900, 900, true},
        {"one line in a narrower parent", false, 900, 200, 900, true},
        {"one line past its window's edge", false, 900, 900, 200, true},
        {"wrapped in a narrow label", true, 200, 900, 900, false},
        {"wrapped label past its window's edge", true, 400, 400, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setFixedSize(c.windowWidth, 200);
        auto* parent = new QWidget(&window);
        parent->setGeometry(0, 0, c.parentWidth, 200);
        auto* label = new QLabel(sentence, parent);
        label->setWordWrap(c.wrap);
        label->setGeometry(0, 0, c.labelWidth, c.wrap ? label->heightForWidth(c.labelWidth) : label->sizeHint().height());
        settle(window);
        EXPECT_EQ(!lumbra::textsCutShort(&window).empty(), c.cut);
    }
}

TEST(ShownText, AWrappedLabelWithTooFewLinesIsCutAndTextInAScrollAreaIsInReach) {
    QWidget window;
    window.setFixedSize(300, 400);
    auto* squeezed = new QLabel(sentence, &window);
    squeezed->setWordWrap(true);
    squeezed->setGeometry(0, 0, 150, squeezed->fontMetrics().height());
    settle(window);
    EXPECT_EQ(lumbra::textsCutShort(&window).size(), 1u) << "one line of many";

    QWidget scrolled;
    scrolled.setFixedSize(300, 60);
    auto* area = new QScrollArea(&scrolled);
    area->setGeometry(scrolled.rect());
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (int i = 0; i < 10; ++i) column->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
    area->setWidget(content);
    area->setWidgetResizable(true);
    settle(scrolled);
    EXPECT_TRUE(lumbra::textsCutShort(&scrolled).empty()) << "lines below the fold are a scroll away";
}

// A widget that paints its text itself (a badge) names it and says through its size hint what it
// needs: narrower than that, it is cut; without a name it is not a text.
class PaintedText : public QWidget {
public:
    PaintedText(QString text, int needs, QWidget* parent) : QWidget(parent), needs_(needs) {
        if (!text.isNull()) setProperty("shownText", text);
    }
    QSize sizeHint() const override { return QSize(needs_, 20); }

private:
    int needs_;
};

TEST(ShownText, APaintedTextIsCutWhenNarrowerThanItsSizeHint) {
    struct Case {
        const char* what;
        QString text;
        int width;
        bool cut;
    } cases[] = {
        {"as wide as it needs", QStringLiteral("Freigegeben"), 100, false},
        {"narrower than it needs", QStringLiteral("Freigegeben"), 90, true},
        {"no text named", QString(), 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setFixedSize(300, 100);
        auto* painted = new PaintedText(c.text, 100, &window);
        painted->setGeometry(0, 0, c.width, 20);
        settle(window);
        const auto cut = lumbra::textsCutShort(&window);
        EXPECT_EQ(!cut.empty(), c.cut);
        if (c.cut && !cut.empty()) {
            EXPECT_NE(cut.front().find("Freigegeben"), std::string::npos) << cut.front();
        }
    }
}

TEST(ShownText, ToolBarItemsBehindTheExtensionButtonAreOutOfReach) {
    QWidget window;
    window.setFixedSize(200, 80);
    auto* bar = new QToolBar(&window);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* text : {"General", "Appearance", "Watch list", "Ignore list", "Shortcuts"}) bar->addAction(QString::fromLatin1(text));
    bar->setGeometry(0, 0, 200, 40);
    settle(window);
    const auto out = lumbra::toolbarItemsOutOfReach(bar);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "Shortcuts");
    bar->setGeometry(0, 0, bar->sizeHint().width(), 40);
    window.setFixedSize(bar->sizeHint().width(), 80);
    settle(window);
    EXPECT_TRUE(lumbra::toolbarItemsOutOfReach(bar).empty());
}

}  // namespace

#include "platform/ui/StandardIcons.h"

#include "platform/testsupport/IconTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using test::BadFile;

// The names Qt's own widgets ask the theme for beyond the application's theme's own: a theme of the
// user's has them too.
const char* const kOtherNames[] = {"edit-find-replace", "document-print", "insert-text", "tools-check-spelling"};

// A theme of the user's in ~/.local/share/icons ("user-theme") that inherits one in ~/.icons
// ("user-base"), both with `kind` standing at every standard icon name, as a PNG and as an SVG (no
// /dev/zero as an SVG: a reader of SVG files reads the whole file). Qt's settings are the desktop's
// with that theme chosen, and come back at the end, when the themes go.
struct BadUserTheme {
    QStringList searchPaths = QIcon::themeSearchPaths();
    QString themeName = QIcon::themeName();
    std::vector<std::string> fifos;

    explicit BadUserTheme(BadFile kind) {
        const std::string data = test::tempHome() + "/.local/share/icons", dot = test::tempHome() + "/.icons";
        const std::string index = "Directories=16x16/actions,scalable/actions\n\n"
                                  "[16x16/actions]\nSize=16\nType=Fixed\n\n[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n";
        test::writeFile(data + "/user-theme/index.theme", "[Icon Theme]\nName=User\nInherits=user-base\n" + index);
        test::writeFile(dot + "/user-base/index.theme", "[Icon Theme]\nName=Base\n" + index);
        QStringList names = StandardIcons::names();
        for (const char* name : kOtherNames) names << QString::fromLatin1(name);
        for (const QString& name : names)
            for (const std::string& theme : {data + "/user-theme", dot + "/user-base", data + "/hicolor"}) {
                const std::string icon = name.toStdString();
                std::vector<std::string> files{theme + "/16x16/actions/" + icon + ".png"};
                if (kind != BadFile::devZero) files.push_back(theme + "/scalable/actions/" + icon + ".svg");
                for (const std::string& file : files) {
                    test::makeBadFile(file, kind);
                    if (kind == BadFile::fifo) fifos.push_back(file);
                }
            }
        QIcon::setThemeSearchPaths(QStringList{QString::fromStdString(data), QString::fromStdString(dot)} +
                                   searchPaths);
        QIcon::setThemeName(QStringLiteral("user-theme"));
    }
    ~BadUserTheme() {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
        for (const char* folder : {"/.local/share/icons", "/.icons"}) std::filesystem::remove_all(test::tempHome() + folder);
    }
};

struct Installed {
    Installed() { StandardIcons::install(); }
    ~Installed() { StandardIcons::uninstall(); }
};

// Builds and paints what Qt's own widgets draw from the theme: a text field's and a text editor's
// standard context menus, the style's standard icons, and any name asked of the theme.
void drawQtsOwnIcons() {
    QLineEdit field;
    field.setText(QStringLiteral("notes.txt"));
    std::unique_ptr<QMenu> fieldMenu(field.createStandardContextMenu());
    fieldMenu->popup(QPoint(10, 10));
    EXPECT_FALSE(fieldMenu->grab().isNull());
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("notes"));
    std::unique_ptr<QMenu> editorMenu(editor.createStandardContextMenu());
    EXPECT_FALSE(editorMenu->grab().isNull());
    for (int icon = QStyle::SP_TitleBarMenuButton; icon <= int(QStyle::SP_RestoreDefaultsButton); ++icon)
        (void)QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)).pixmap(24);
    for (const QString& name : StandardIcons::names() + QStringList{QStringLiteral("edit-find-replace")})
        (void)QIcon::fromTheme(name).pixmap(16);
}

// A FIFO, a link to /dev/zero or a folder at every standard icon name of the user's theme, of the
// theme it inherits and of hicolor: the text fields' menus, the style's icons and any theme name are
// drawn and nothing of the user's is opened. The watchdog turns a read blocked on a FIFO into a
// failure.
TEST(StandardIconsTests, QtsOwnWidgetsNeverReadTheUsersIconTheme) {
    for (const BadFile kind : {BadFile::fifo, BadFile::devZero, BadFile::folder}) {
        SCOPED_TRACE(test::nameOf(kind));
        const BadUserTheme theme(kind);
        const Installed installed;
        test::FifoWatchdog watchdog(theme.fifos);
        drawQtsOwnIcons();
        watchdog.stop();
        EXPECT_FALSE(watchdog.hung()) << "Qt read an icon of the user's theme";
    }
}

// The icons Qt's widgets show are the application's symbols, in the appearance's look: a text
// field's menu keeps its icons, dark on a light look and light on a dark one.
TEST(StandardIconsTests, StandardIconsAreTheSymbolsInTheLooksColour) {
    const Installed installed;
    QLineEdit field;
    field.setText(QStringLiteral("notes.txt"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    int withIcons = 0;
    for (QAction* action : menu->actions()) withIcons += action->icon().isNull() ? 0 : 1;
    EXPECT_GE(withIcons, 5) << "Undo, Redo, Cut, Copy, Paste, Delete and Select All have their icons";

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        StandardIcons::setDark(dark);
        const QImage image = QIcon::fromTheme(QStringLiteral("edit-copy")).pixmap(24).toImage();
        ASSERT_FALSE(image.isNull());
        int inked = 0, blank = 0, wrongShade = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 20) {
                    ++blank;
                } else if (pixel.alpha() > 200) {
                    ++inked;
                    if ((pixel.lightness() > 128) != dark) ++wrongShade;
                }
            }
        EXPECT_GT(inked, 20);
        EXPECT_GT(blank, 100);
        EXPECT_EQ(wrongShade, 0);
    }
    // A name the application's theme lacks is no icon, not a look-up elsewhere.
    EXPECT_TRUE(QIcon::fromTheme(QStringLiteral("org.example.NoSuchApplication")).isNull());
}

// The desktop's theme stays known for the application's own look-up, and comes back to Qt.
TEST(StandardIconsTests, TheDesktopsThemeIsKeptAndGivenBack) {
    const test::TestIconTheme desktop;
    const StandardIcons::DesktopTheme before = StandardIcons::desktopTheme();
    EXPECT_EQ(before.theme, QStringLiteral("lumbra-test"));
    {
        const Installed installed;
        EXPECT_TRUE(StandardIcons::isInstalled());
        EXPECT_EQ(StandardIcons::desktopTheme(), before);
        EXPECT_NE(QIcon::themeName(), QStringLiteral("lumbra-test"));
        for (const QString& path : QIcon::themeSearchPaths())
            EXPECT_TRUE(path.startsWith(QLatin1Char(':'))) << path.toStdString();
        EXPECT_TRUE(QIcon::fallbackSearchPaths().isEmpty());
    }
    EXPECT_FALSE(StandardIcons::isInstalled());
    EXPECT_EQ(StandardIcons::desktopTheme(), before);
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("lumbra-test"));
}

}  // namespace
}  // namespace platform

// Writes the standard icons of the application's own icon theme (StandardIcons.h) as SVG files,
// one per freedesktop icon name, each the outline of the symbol font's glyph for it, so the icons
// Qt's own widgets ask for look like the symbols the application draws itself. The outlines are
// kept as paths: the files need no font to be drawn. Run it again after changing the table, and
// commit what it writes:
//
//   g++ -std=c++20 -fPIC make-standard-icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make-icons
//   QT_QPA_PLATFORM=offscreen /tmp/make-icons platform/ui/resources/standard-icons
//
// A ligature the font does not shape into one glyph stops the run.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <cstdio>

namespace {

struct Icon {
    const char* name;      // the freedesktop icon name Qt asks for
    const char* ligature;  // the symbol font's ligature
};

// Every name Qt's widgets and style ask the theme for, and the symbol drawn for it.
const Icon kIcons[] = {
    {"application-exit", "logout"},
    {"audio-volume-medium", "volume_up"},
    {"audio-volume-muted", "volume_off"},
    {"computer", "computer"},
    {"dialog-cancel", "close"},
    {"dialog-close", "close"},
    {"dialog-error", "error"},
    {"dialog-information", "info"},
    {"dialog-ok", "check"},
    {"dialog-ok-apply", "check"},
    {"dialog-question", "help"},
    {"dialog-warning", "warning"},
    {"document-new", "note_add"},
    {"document-open", "folder_open"},
    {"document-revert", "restore"},
    {"document-save", "save"},
    {"document-save-as", "save"},
    {"drive-harddisk", "storage"},
    {"drive-optical", "album"},
    {"drive-removable-media", "usb"},
    {"edit-clear", "backspace"},
    {"edit-clear-locationbar-ltr", "backspace"},
    {"edit-clear-locationbar-rtl", "backspace"},
    {"edit-copy", "content_copy"},
    {"edit-cut", "content_cut"},
    {"edit-delete", "delete"},
    {"edit-find", "search"},
    {"edit-paste", "content_paste"},
    {"edit-redo", "redo"},
    {"edit-select-all", "select_all"},
    {"edit-undo", "undo"},
    {"folder", "folder"},
    {"folder-new", "create_new_folder"},
    {"folder-open", "folder_open"},
    {"go-down", "arrow_downward"},
    {"go-first", "first_page"},
    {"go-home", "home"},
    {"go-last", "last_page"},
    {"go-next", "arrow_forward"},
    {"go-previous", "arrow_back"},
    {"go-up", "arrow_upward"},
    {"help-contents", "help_outline"},
    {"list-add", "add"},
    {"list-remove", "remove"},
    {"media-floppy", "save"},
    {"media-optical", "album"},
    {"media-playback-pause", "pause"},
    {"media-playback-start", "play_arrow"},
    {"media-playback-stop", "stop"},
    {"media-seek-backward", "fast_rewind"},
    {"media-seek-forward", "fast_forward"},
    {"media-skip-backward", "skip_previous"},
    {"media-skip-forward", "skip_next"},
    {"network-workgroup", "lan"},
    {"process-stop", "block"},
    {"system-search", "search"},
    {"text-x-generic", "description"},
    {"user-desktop", "desktop_windows"},
    {"user-home", "home"},
    {"user-trash", "delete"},
    {"view-list-details", "view_list"},
    {"view-list-icons", "view_module"},
    {"view-refresh", "refresh"},
    {"window-close", "close"},
};

QString svgPath(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QString xy = QStringLiteral("%1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
        if (e.isMoveTo()) d += QStringLiteral("M") + xy;
        else if (e.isLineTo()) d += QStringLiteral("L") + xy;
        else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(++i), end = path.elementAt(++i);
            const auto at = [](const QPainterPath::Element& p) {
                return QStringLiteral("%1 %2").arg(p.x, 0, 'f', 2).arg(p.y, 0, 'f', 2);
            };
            d += QStringLiteral("C") + at(e) + QLatin1Char(' ') + at(c2) + QLatin1Char(' ') + at(end);
        }
    }
    return d.replace(QStringLiteral(".00"), QString()) + QStringLiteral("Z");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-standard-icons <folder>\n");
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    if (id < 0) {
        std::fprintf(stderr, "the symbol font is not installed\n");
        return 1;
    }
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(24);
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    for (const Icon& icon : kIcons) {
        QTextLayout layout(QString::fromLatin1(icon.ligature), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1) {
            std::fprintf(stderr, "%s: \"%s\" is no single glyph\n", icon.name, icon.ligature);
            return 1;
        }
        const QRawFont raw = runs.front().rawFont();
        // The glyph's em box is the icon's 24 x 24 square, its baseline at the ascent.
        QPainterPath path = raw.pathForGlyph(runs.front().glyphIndexes().front());
        path.translate(0, raw.ascent());
        QFile file(QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + QLatin1String(icon.name) +
                   QStringLiteral(".svg"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" "
                                  "height=\"24\"><path fill=\"#000000\" d=\"%1\"/></svg>\n")
                       .arg(svgPath(path))
                       .toUtf8());
    }
    return 0;
}

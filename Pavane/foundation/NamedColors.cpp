/*
 * Turns the bundle's JSON colour table into dynamic colours and looks them up by name. The first
 * lookup through shared() loads the file, hands its bytes to parse() and keeps the result for the
 * process, and a failed load keeps an empty table in the same way. Bad entries are dropped one at
 * a time, so the rest of the table still works. Lookups also write the set of unknown names, which
 * is why they are not const.
 */
#include "Pavane/foundation/NamedColors.h"

#include "Divodizara/core/Logger.h"
#include "platform/core/Bundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace pavane {

namespace {

constexpr std::string_view logTitle = "NamedColors";
// A colour table is a few hundred bytes; anything far larger is not one.
constexpr qint64 maxTableBytes = 1 << 20;

// "#RRGGBB" or "#RRGGBBAA" (the "#" may be left out); bytes / 255.
std::optional<QColor> parseValue(const QJsonValue& value, double opacity) {
    // A missing key arrives as an undefined value, which is not a string, so an entry without
    // "light" is rejected here.
    if (!value.isString()) return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.startsWith(u'#')) text.remove(0, 1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    bool ok = false;
    const uint bits = text.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    const bool withAlpha = text.size() == 8;
    // With eight digits the alpha is the low byte: "#11223380" gives rgb 0x112233 and alpha 0x80 /
    // 255, about 0.50, and the entry's opacity is then ignored.
    const uint rgb = withAlpha ? bits >> 8 : bits;
    const double alpha = withAlpha ? (bits & 0xFF) / 255.0 : opacity;
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

}  // namespace

NamedColors NamedColors::parse(std::string_view json, const QString& source) {
    NamedColors table;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &error);
    if (!doc.isObject()) {
        divodizara::BasicLogger::log(logTitle, (source + ": not a colour table: " + error.errorString()).toStdString());
        return table;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // An entry that is not an object becomes an empty one here, finds no "light" below and is
        // left out.
        const QJsonObject entry = it.value().toObject();
        double opacity = entry.value("opacity").toDouble(1.0);
        // Must come before the clamp, which would let a NaN through.
        if (!std::isfinite(opacity)) opacity = 1.0;
        opacity = std::clamp(opacity, 0.0, 1.0);
        const auto light = parseValue(entry.value("light"), opacity);
        // A colour without a dark variant keeps its light value in both schemes.
        const auto dark = entry.contains("dark") ? parseValue(entry.value("dark"), opacity) : light;
        // A "dark" that is present but malformed drops the whole entry, even when "light" is good.
        if (!light || !dark) {
            divodizara::BasicLogger::log(logTitle, (source + ": colour \"" + it.key() + "\" does not parse; left out").toStdString());
            continue;
        }
        table.colors_.insert(it.key(), dynamicColor(*light, *dark));
    }
    return table;
}

NamedColors& NamedColors::shared() {
    // The lambda runs once, so a table that failed to load is not tried again until the process
    // restarts.
    static NamedColors* table = [] {
        const auto path = platform::Bundle::main().path("NamedColors", "json");
        if (!path) {
            divodizara::BasicLogger::log(logTitle, "NamedColors.json is not among the resources; every named colour is transparent");
            return new NamedColors;
        }
        QFile file(QString::fromStdString(*path));
        // The size is checked before readAll(), so an oversized file is never pulled into memory.
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxTableBytes) {
            divodizara::BasicLogger::log(logTitle, (QString::fromStdString(*path) + ": unreadable; every named colour is transparent").toStdString());
            return new NamedColors;
        }
        const QByteArray bytes = file.readAll();
        return new NamedColors(parse(std::string_view(bytes.constData(), size_t(bytes.size())), QString::fromStdString(*path)));
    }();
    return *table;
}

Color NamedColors::color(const QString& name) {
    const auto it = colors_.constFind(name);
    if (it != colors_.constEnd()) return *it;
    if (!reported_.contains(name)) {
        reported_.insert(name);
        divodizara::BasicLogger::log(logTitle, ("no colour named \"" + name + "\"; drawn transparent").toStdString());
    }
    return Color();
}

Color namedColor(const QString& name) { return NamedColors::shared().color(name); }

}  // namespace pavane

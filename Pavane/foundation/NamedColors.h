#pragma once

// Named colours of the main bundle: the colours the application defines by name, with a light and
// a dark value each ("mainColor", "lightShadow", "darkShadow", "Filler", ...).
//
//   QColor plate = pavane::namedColor("mainColor").resolved(Appearance::of(widget));
//
// The table is the resource "NamedColors.json" of the main bundle, read once on first use:
//   { "mainColor": { "light": "#E0E5EC", "dark": "#2B2F36" },
//     "Filler":    { "light": "#000000", "dark": "#FFFFFF", "opacity": 0.08 } }
// Components are the bytes / 255; "opacity" (0...1, default 1) applies to both values, and a value
// written "#RRGGBBAA" carries its own. A missing or unreadable table, or an entry that does not
// parse, is logged and left out; a name not in the table is logged once per name and drawn
// transparent, so a missing colour shows as nothing rather than as black.
//
// Main thread only (the first-use log and the per-name memory are not locked). The table lives for
// the whole process; a lookup is a hash lookup.

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <string_view>

namespace pavane {

class PAVANE_EXPORT NamedColors {
public:
    // The main bundle's table, read on first use and never destroyed.
    static NamedColors& shared();

    // A table from JSON bytes (the file's content); `source` names it in the log.
    static NamedColors parse(std::string_view json, const QString& source);

    // The colour of a name: dynamic (its light and dark values), or transparent when unknown.
    Color color(const QString& name);
    bool contains(const QString& name) const { return colors_.contains(name); }
    // The names an unknown lookup was logged for, in no order.
    const QSet<QString>& reportedUnknown() const { return reported_; }

private:
    QHash<QString, Color> colors_;
    QSet<QString> reported_;
};

// NSColor(named:) / Color(name): the main bundle's colour of that name.
PAVANE_EXPORT Color namedColor(const QString& name);

}  // namespace pavane

#pragma once

// Where the freedesktop desktop portal answers on the session bus (header only: the platform's
// portal clients and Pavane's colour pick use it).

#include <QString>

namespace platform::portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

}  // namespace platform::portal

/*
 * Raises an accessibility alert on one parentless label, reused across calls.
 */
#include "platform/ui/Announcement.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace platform {

void announceToScreenReaders(const QString& text) {
    // A QLabel needs a QApplication; a core or GUI-only application fails this cast.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    static QPointer<QLabel> label;
    if (!label) label = new QLabel();
    label->setText(text);
    // Set before the event, so clients answering it read the new text.
    label->setAccessibleName(text);
    QAccessibleEvent event(label.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

}  // namespace platform

/*
 * Translates cursor kinds into Qt's stock shapes and applies them either to one widget or to Qt's
 * application-wide override stack, keeping no state of its own.
 */
#include "platform/ui/Cursor.h"

#include <QGuiApplication>
#include <QWidget>

namespace platform {

QCursor Cursor::cursor(CursorKind kind) {
    switch (kind) {
    case CursorKind::arrow: return QCursor(Qt::ArrowCursor);
    case CursorKind::pointingHand: return QCursor(Qt::PointingHandCursor);
    case CursorKind::iBeam: return QCursor(Qt::IBeamCursor);
    case CursorKind::openHand: return QCursor(Qt::OpenHandCursor);
    case CursorKind::closedHand: return QCursor(Qt::ClosedHandCursor);
    case CursorKind::crosshair: return QCursor(Qt::CrossCursor);
    case CursorKind::resizeLeftRight: return QCursor(Qt::SizeHorCursor);
    case CursorKind::resizeUpDown: return QCursor(Qt::SizeVerCursor);
    case CursorKind::operationNotAllowed: return QCursor(Qt::ForbiddenCursor);
    case CursorKind::dragCopy: return QCursor(Qt::DragCopyCursor);
    case CursorKind::busy: return QCursor(Qt::BusyCursor);
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new kind lacks a case.
    return QCursor(Qt::ArrowCursor);
}

void Cursor::set(QWidget* widget, CursorKind kind) {
    if (widget) widget->setCursor(cursor(kind));
}

void Cursor::unset(QWidget* widget) {
    // The widget then shows its parent's cursor again.
    if (widget) widget->unsetCursor();
}

void Cursor::push(CursorKind kind) { QGuiApplication::setOverrideCursor(cursor(kind)); }

void Cursor::pop() {
    // Removes the top of Qt's shared stack, whoever pushed it, so each push needs exactly one pop;
    // on an empty stack this does nothing.
    if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

QPoint Cursor::location() { return QCursor::pos(); }

}  // namespace platform

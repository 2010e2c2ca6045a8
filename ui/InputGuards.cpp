/*
 * Scope guards that act from construction to destruction: one filters events on the application
 * object, the other pushes an override cursor that its destructor pops. The application object
 * must exist before either is created.
 */
#include "InputGuards.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

namespace qx::ui {

TUserInputBlocker::TUserInputBlocker() { QCoreApplication::instance()->installEventFilter(this); }

TUserInputBlocker::~TUserInputBlocker() { QCoreApplication::instance()->removeEventFilter(this); }

bool TUserInputBlocker::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    // True ends delivery, so the receiver never sees the event; paint and timer events take the
    // default and windows keep redrawing.
    case QEvent::Drop: return true;
    default: return false;
    }
}

TBusyCursor::TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

TBusyCursor::~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace qx::ui

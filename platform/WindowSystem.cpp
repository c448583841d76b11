/*
 * Raises a window, asking for focus only off Wayland; the prefix test also matches "wayland-egl".
 */
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void BringForward(QWidget* window) {
    if (!window) return;
    window->raise();
    if (!OnWayland()) window->activateWindow();
}

#pragma once

// Whether the desktop blends translucent windows with what lies beneath them. On X11 that takes a
// compositing manager; without one, the transparent pixels of a translucent window show black.
namespace Platform {

bool desktopComposites();

} // namespace Platform

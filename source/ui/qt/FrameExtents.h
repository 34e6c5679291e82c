#pragma once
// The frame that the window manager puts round a top-level window, known
// before the window is first mapped.

#include <QMargins>

#include <chrono>
#include <optional>

class QWindow;

// Asks the X11 window manager for the frame it will give the window once it
// is mapped (_NET_REQUEST_FRAME_EXTENTS) and waits up to `timeout` for the
// answer (_NET_FRAME_EXTENTS). Empty on other window systems, without a
// window manager that offers the request, and when no answer comes in time.
std::optional<QMargins> RequestFrameExtents(QWindow& window, std::chrono::milliseconds timeout);

#pragma once

// Dropping files on a window as a file manager does on Linux: the host acts as the source of an XDND
// exchange (X11's drag-and-drop protocol) with the window under a point, which JUCE's peers take part in
// as targets.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vyr::host
{
/** Drops the files (absolute paths) at (x, y) of the X window `frame`: on the deepest window under that
    point that carries XdndAware, offered as a "text/uri-list" of file:// URIs. It sends XdndEnter and an
    XdndPosition next to the point, then one at the point, each time waiting for the target's XdndStatus,
    sends XdndDrop and waits for the target's XdndFinished, handing it the list whenever it asks for the
    selection. `serve` runs the target's side meanwhile (the plug-in answers from the host's run loop) and
    is called with short slices; each wait gives up after `timeout`. False with a message when no window
    there takes drops, the target refuses or never answers. */
bool DropFiles(unsigned long frame, int x, int y, const std::vector<std::string>& paths,
               const std::function<void(std::chrono::milliseconds)>& serve, std::chrono::milliseconds timeout,
               std::string& error);

/** The "text/uri-list" the drop offers: each path as a file:// URI (bytes other than letters, digits, '/'
    and "-._~" escaped as %XX) on a line of its own, lines ended by CR LF. */
std::string MakeFileUriList(const std::vector<std::string>& paths);
} // namespace vyr::host

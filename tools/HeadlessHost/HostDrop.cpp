#include "HostDrop.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

namespace vyr::host
{
namespace
{
using DropClock = std::chrono::steady_clock;

/** The protocol version this source speaks; a target's lower version rules the exchange. */
constexpr long kDropXdndVersion = 5;
/** The oldest version with the messages used here. */
constexpr long kDropOldestXdndVersion = 3;
/** How long the drag rests next to the point for a target that reads the file list as the drag enters. */
constexpr std::chrono::milliseconds kDropListGrace{2000};
/** How often a wait reminds the target that a message is there for it. */
constexpr std::chrono::milliseconds kDropWakePeriod{250};

struct DropAtoms
{
    explicit DropAtoms(Display* display)
        : aware(XInternAtom(display, "XdndAware", False)), enter(XInternAtom(display, "XdndEnter", False)),
          position(XInternAtom(display, "XdndPosition", False)),
          status(XInternAtom(display, "XdndStatus", False)), leave(XInternAtom(display, "XdndLeave", False)),
          drop(XInternAtom(display, "XdndDrop", False)),
          finished(XInternAtom(display, "XdndFinished", False)),
          selection(XInternAtom(display, "XdndSelection", False)),
          actionCopy(XInternAtom(display, "XdndActionCopy", False)),
          uriList(XInternAtom(display, "text/uri-list", False)),
          wake(XInternAtom(display, "_VYR_HOST_WAKE", False))
    {
    }
    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList, wake;
};

/** The XDND version a window announces, or -1 when it takes no drops. */
long DropVersionOf(Display* display, Window window, Atom aware)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = -1;
    if (XGetWindowProperty(display, window, aware, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        version = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return version;
}

/** The deepest mapped window under the point (root coordinates), from `frame` down, that carries XdndAware,
    as a file manager finds it under the pointer (the plug-in's peer is a child of the host's frame, or
    deeper); 0 when there is none. */
Window FindDropTarget(Display* display, Window frame, int rootX, int rootY, Atom aware, long& version)
{
    Window target = 0;
    const Window root = DefaultRootWindow(display);
    for (Window window = frame; window != 0;)
    {
        if (const long announced = DropVersionOf(display, window, aware); announced >= 0)
        {
            target = window;
            version = announced;
        }
        int localX = 0, localY = 0;
        Window below = 0;
        if (XTranslateCoordinates(display, root, window, rootX, rootY, &localX, &localY, &below) == 0)
            break;
        window = below;
    }
    return target;
}

/** The source's end of one exchange: its own display connection, so that what the target sends it never
    mixes with the host's events, and an unmapped window that owns the selection. */
class DropSource
{
  public:
    explicit DropSource(Display* d) : display(d), atoms(d)
    {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    }
    ~DropSource()
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    DropSource(const DropSource&) = delete;
    DropSource& operator=(const DropSource&) = delete;

    /** Sends the target a message of the protocol (data.l[0] names the source). */
    bool Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        const bool sent = XSendEvent(display, target, False, NoEventMask, &event) != 0;
        XFlush(display);
        return sent;
    }

    /** Handles what reached the source until `done` holds, serving the target between looks; false when
        `timeout` passed first. */
    bool WaitFor(const std::function<bool()>& done,
                 const std::function<void(std::chrono::milliseconds)>& serve,
                 std::chrono::milliseconds timeout)
    {
        const DropClock::time_point end = DropClock::now() + timeout;
        DropClock::time_point nextWake = DropClock::now() + kDropWakePeriod;
        for (;;)
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                Handle(event);
            }
            if (done())
                return true;
            const DropClock::time_point now = DropClock::now();
            if (now >= end)
                return false;
            // A plug-in reads its X connection when the host's run loop finds it readable. A round trip of
            // its own (a timer asking where the pointer is) may have moved our message into its queue in
            // between, where it would wait for the next event: a message no one handles is that event.
            if (now >= nextWake)
            {
                Send(atoms.wake, 0, 0, 0, 0);
                nextWake = now + kDropWakePeriod;
            }
            serve(std::chrono::milliseconds(10));
        }
    }

    Display* const display;
    const DropAtoms atoms;
    Window window = 0;
    Window target = 0;
    std::string uriList;
    bool statusCame = false;
    bool accepted = false;
    bool finished = false;
    int selectionsServed = 0;

  private:
    void Handle(const XEvent& event)
    {
        if (event.type == SelectionRequest)
            AnswerSelectionRequest(event.xselectionrequest);
        else if (event.type == ClientMessage && static_cast<Window>(event.xclient.data.l[0]) == target)
        {
            if (event.xclient.message_type == atoms.status)
            {
                statusCame = true;
                accepted = (event.xclient.data.l[1] & 1) != 0;
            }
            else if (event.xclient.message_type == atoms.finished)
                finished = true;
        }
    }

    /** Hands the URI list to a target that converts the selection to it; any other form is refused. */
    void AnswerSelectionRequest(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;
        if (request.selection == atoms.selection && request.target == atoms.uriList)
        {
            // A requestor of the oldest convention names no property: the target's name is used then.
            const Atom property = request.property != 0 ? request.property : request.target;
            XChangeProperty(display, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()),
                            static_cast<int>(uriList.size()));
            reply.xselection.property = property;
            ++selectionsServed;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
};

std::string DropPoint(int x, int y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

std::string DropWindowName(Window window)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
    return text;
}
} // namespace

std::string MakeFileUriList(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
    {
        list += "file://";
        for (const char c : path)
        {
            const auto byte = static_cast<unsigned char>(c);
            const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                               (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' || byte == '.' ||
                               byte == '_' || byte == '~';
            if (plain)
                list += c;
            else
            {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(byte));
                list += escaped;
            }
        }
        list += "\r\n";
    }
    return list;
}

bool DropFiles(unsigned long frame, int x, int y, const std::vector<std::string>& paths,
               const std::function<void(std::chrono::milliseconds)>& serve, std::chrono::milliseconds timeout,
               std::string& error)
{
    if (paths.empty())
    {
        error = "nothing to drop";
        return false;
    }
    for (const std::string& path : paths)
        if (path.empty() || path.front() != '/')
        {
            error = "a dropped file needs an absolute path: " + path;
            return false;
        }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "no X display for the drop";
        return false;
    }
    DropSource source(display);
    const DropAtoms& atoms = source.atoms;
    const Window root = DefaultRootWindow(display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (XTranslateCoordinates(display, static_cast<Window>(frame), root, x, y, &rootX, &rootY, &child) == 0)
    {
        error = "cannot place the drop point " + DropPoint(x, y) + " on the screen";
        return false;
    }
    // An editor's window may be mapped late on a loaded machine.
    long version = -1;
    const DropClock::time_point end = DropClock::now() + timeout;
    while ((source.target = FindDropTarget(display, static_cast<Window>(frame), rootX, rootY, atoms.aware,
                                           version)) == 0 &&
           DropClock::now() < end)
        serve(std::chrono::milliseconds(10));
    if (source.target == 0)
    {
        error = "no window under " + DropPoint(x, y) + " takes drops (none carries XdndAware)";
        return false;
    }
    if (version < kDropOldestXdndVersion)
    {
        error = "the window under " + DropPoint(x, y) + " speaks XDND version " + std::to_string(version) +
                ", older than 3";
        return false;
    }
    source.uriList = MakeFileUriList(paths);
    XSetSelectionOwner(display, atoms.selection, source.window, CurrentTime);
    if (XGetSelectionOwner(display, atoms.selection) != source.window)
    {
        error = "cannot own the drop's selection";
        return false;
    }

    const long used = std::min(version, kDropXdndVersion);
    const std::string seconds =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
    const std::string where = "the window " + DropWindowName(source.target) + " under " + DropPoint(x, y);
    // One type, so that it travels in the message itself (no XdndTypeList).
    if (!source.Send(atoms.enter, used << 24, static_cast<long>(atoms.uriList), 0, 0))
    {
        error = "cannot send the drag to " + where;
        return false;
    }
    // As a file manager's pointer, the drag comes to rest at the point from a pixel away: a target that
    // reads the file list as the drag enters (JUCE does) has it by then and sees the drag move onto the
    // point (JUCE tells its components of a position only when it changed and the list is there).
    const int approachX = x > 0 ? rootX - 1 : rootX + 1;
    for (const int pointX : {approachX, rootX})
    {
        source.statusCame = false;
        const long packed = (static_cast<long>(pointX) << 16) | (static_cast<long>(rootY) & 0xffff);
        if (!source.Send(atoms.position, 0, packed, CurrentTime, static_cast<long>(atoms.actionCopy)))
        {
            error = "cannot send the drag to " + where;
            return false;
        }
        if (!source.WaitFor([&] { return source.statusCame; }, serve, timeout))
        {
            source.Send(atoms.leave, 0, 0, 0, 0);
            error = where + " never answered the drag " + (pointX == approachX ? "next to" : "at") +
                    " the point (no XdndStatus within " + seconds + " s)";
            return false;
        }
        // A target that asks for the list only at the drop gets it then: this wait is no condition.
        if (pointX == approachX)
            static_cast<void>(source.WaitFor([&] { return source.selectionsServed > 0; }, serve,
                                             std::min(timeout, kDropListGrace)));
    }
    if (!source.accepted)
    {
        source.Send(atoms.leave, 0, 0, 0, 0);
        error = where + " refused the drop";
        return false;
    }
    if (!source.Send(atoms.drop, 0, CurrentTime, 0, 0))
    {
        error = "cannot send the drop to " + where;
        return false;
    }
    if (!source.WaitFor([&] { return source.finished; }, serve, timeout))
    {
        error = where + " never finished the drop (no XdndFinished within " + seconds + " s; " +
                std::to_string(source.selectionsServed) + " requests for the file list answered)";
        return false;
    }
    return true;
}
} // namespace vyr::host

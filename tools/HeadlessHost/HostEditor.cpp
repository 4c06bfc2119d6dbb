/*
 * Embeds a plug-in's editor in a plain X11 window and drives it without a desktop: it serves the
 * plug-in's timers and descriptors, clicks, drops files and takes screenshots. Open builds the
 * view, the frame and the window and attaches them, and Impl takes them down in the reverse sense.
 * The plug-in gets no time of its own from the frame: its handlers run only inside Serve, which
 * RunFor repeats on the calling thread. Click, Drop and WaitForPopup therefore go through RunFor
 * whenever the plug-in has to react.
 */
#include "HostEditor.h"

#include "HostDrop.h"

#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace Steinberg
{
// The SDK's headers only declare these interface IDs; the macro defines them, and without the
// definitions code that names an iid does not link.
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
namespace Linux
{
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)
} // namespace Linux
} // namespace Steinberg

namespace vyr::host
{
namespace
{
using Clock = std::chrono::steady_clock;

/** The host's run loop and plug-in frame in one object, as hosts usually give them. */
class HostPlugFrame final : public RefCounted<Steinberg::IPlugFrame, Steinberg::Linux::IRunLoop>
{
  public:
    ~HostPlugFrame() override { ReleaseHandlers(); }

    /** Lets go of the handlers and timers the plug-in left registered. Its handlers may hold this run loop
        in turn, so without this neither would ever be freed once the view is gone. */
    void ReleaseHandlers()
    {
        // The lists are emptied before the first release, because a handler that dies may call
        // back into this frame and change them. A second call, as the destructor makes after
        // Impl's, finds nothing left and releases nothing twice.
        std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> leftHandlers;
        leftHandlers.swap(handlers);
        std::vector<Timer> leftTimers;
        leftTimers.swap(timers);
        for (auto& [handler, fd] : leftHandlers)
            handler->release();
        for (Timer& timer : leftTimers)
            timer.handler->release();
    }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override
    {
        // The window takes its new size before the view hears of it in onSize, so the view lays
        // itself out in a parent that already fits. Only the window's size is raised to at least
        // 1; size keeps what the plug-in asked for, which GetWidth and GetHeight report.
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        size = *newSize;
        // As a host does, the window follows the size the plug-in asks for.
        if (onResize)
            onResize(std::max(1, size.getWidth()), std::max(1, size.getHeight()));
        return view->onSize(newSize);
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        // Each registration holds a reference of its own, so one handler may be registered for
        // several descriptors.
        handler->addRef();
        handlers.emplace_back(handler, fd);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override
    {
        const auto gone = std::remove_if(handlers.begin(), handlers.end(),
                                         [&](const auto& entry) { return entry.first == handler; });
        for (auto it = gone; it != handlers.end(); ++it)
            it->first->release();
        handlers.erase(gone, handlers.end());
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        // An interval of 0 becomes 1 ms, so that the timer is not due again at the very instant it
        // fired. The first call comes one full period after the registration.
        const auto period = std::chrono::milliseconds(std::max<Steinberg::uint64>(milliseconds, 1));
        timers.push_back({handler, period, Clock::now() + period});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        const auto gone = std::remove_if(timers.begin(), timers.end(),
                                         [&](const Timer& timer) { return timer.handler == handler; });
        for (auto it = gone; it != timers.end(); ++it)
            it->handler->release();
        timers.erase(gone, timers.end());
        return Steinberg::kResultOk;
    }

    /** One pass: the descriptors that are ready (waiting at most timeout), then the timers that are due. */
    void Serve(std::chrono::milliseconds timeout)
    {
        // The poll list has the same order as handlers, which lets the results be matched by index
        // below. With no handlers registered the poll simply sleeps for the timeout, and if it
        // fails the revents stay 0 and no descriptor counts as ready.
        std::vector<pollfd> fds;
        for (const auto& [handler, fd] : handlers)
            fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
        // A handler may unregister itself or others while called: work on a copy, each held meanwhile.
        std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> ready;
        // No plug-in code has run since the list was built, so fds[i] still belongs to
        // handlers[i]. A hang-up or an error counts as ready too, since the handler learns of it
        // only by reading.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                ready.push_back(handlers[i]);
        for (auto& [handler, fd] : ready)
            handler->addRef();
        for (auto& [handler, fd] : ready)
        {
            handler->onFDIsSet(fd);
            handler->release();
        }
        // Taken after the descriptor handlers ran, so a timer that came due during their work
        // fires in this same pass.
        const Clock::time_point now = Clock::now();
        std::vector<Steinberg::Linux::ITimerHandler*> due;
        for (Timer& timer : timers)
            if (timer.next <= now)
            {
                // The next call is counted from now and not from the missed time, so a late timer
                // does not fire in a burst: one of 10 ms that is 35 ms late is called once, then
                // again 10 ms from now.
                timer.next = now + timer.period;
                timer.handler->addRef();
                due.push_back(timer.handler);
            }
        // The calls run over handler pointers and not over timers, because onTimer may register or
        // unregister a timer and so move or drop the entries of that vector.
        for (Steinberg::Linux::ITimerHandler* handler : due)
        {
            handler->onTimer();
            handler->release();
        }
    }

    Steinberg::ViewRect size{};
    std::function<void(int, int)> onResize;

  private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        Clock::time_point next;
    };
    // Serve and the register methods use these lists without a lock, so they belong to the thread
    // that calls RunFor.
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

/** Plug-ins leave X errors to their host (JUCE installs its handler only in stand-alone applications), and
    Xlib's default handler ends the process: a host answers with a handler that notes and goes on. */
int HostEditorXErrorHandler(Display*, XErrorEvent*)
{
    // Xlib ignores the returned value. A failed request then shows only in the status of the call
    // that made it, such as a 0 from XGetWindowAttributes for a menu that closed a moment earlier.
    return 0;
}

// Counts the zero bits below a channel's mask, the distance its value must move down to start at
// bit 0: 0xff0000 gives 16, 0xff00 gives 8 and 0xff gives 0. An empty mask gives 0 instead of
// looping forever.
int MaskShift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. The
    // block is skipped, written stays false, and the cleanup below still runs. Nothing in the
    // block may own memory through a C++ object, as the jump would pass over its destructor.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed without padding, three bytes a pixel: at a width of 100, row 2 starts at
        // byte 600. The caller must supply width * height * 3 bytes.
        for (int y = 0; y < height; ++y)
            png_write_row(png,
                          rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only now, so a full disk can show up first as a failed
    // close. That is why both results decide the outcome.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        error = "cannot write the PNG file " + path;
    return written && closed;
}
} // namespace

struct HostEditor::Impl
{
    Display* display = nullptr;
    Window window = 0;
    Steinberg::IPlugView* view = nullptr;
    HostPlugFrame* frame = nullptr;
    bool attached = false;

    // Also cleans up after an Open that gave up halfway, hence the check on each member. The view
    // goes first, while its frame, the parent window and the display still exist; removed is
    // called only if attached succeeded.
    ~Impl()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        if (frame != nullptr)
        {
            // JUCE's VST3 wrapper asks the frame for its run loop on every attach and removal and never
            // gives those references back, so the count would keep the frame forever. The view is gone and
            // nothing uses the frame any more: it goes now, with what the plug-in left registered on it.
            frame->ReleaseHandlers();
            delete frame;
        }
        // The window outlives the view on purpose: X destroys child windows with their parent, and
        // the plug-in's own window sits inside this one.
        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    /** Whether a pop-up (a top-level, override-redirect window such as a menu) is mapped on the display. */
    bool IsPopupShown() const
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
            return false;
        bool shown = false;
        for (unsigned i = 0; i < count && !shown; ++i)
        {
            XWindowAttributes attributes;
            // The order of the tests matters: attributes holds values only when
            // XGetWindowAttributes succeeded, and a window may vanish between the query of the
            // tree and this call. The editor's own window is left out first.
            shown = children[i] != window && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.override_redirect && attributes.map_state == IsViewable;
        }
        if (children != nullptr)
            XFree(children);
        return shown;
    }

    void DrainOwnEvents()
    {
        // Nothing here acts on these events; they are taken off so that Xlib's queue does not
        // grow. XPending also flushes requests still waiting in the output buffer.
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
};

std::unique_ptr<HostEditor> HostEditor::Open(Vst3Instance& instance, std::string& error)
{
    // An early return below destroys this object, and Impl's destructor undoes whatever was set up
    // by then.
    std::unique_ptr<HostEditor> editor(new HostEditor());
    editor->impl = std::make_unique<Impl>();
    Impl& impl = *editor->impl;
    impl.view = instance.GetController()->createView(Steinberg::Vst::ViewType::kEditor);
    if (impl.view == nullptr)
    {
        error = "the plug-in has no editor view";
        return nullptr;
    }
    if (impl.view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID) !=
        Steinberg::kResultTrue)
    {
        error = "the editor view does not embed in an X11 window";
        return nullptr;
    }
    // The plug-in's own display connection may live on another thread until the run loop is attached.
    XInitThreads();
    // Xlib keeps one error handler for the whole process, so this one also answers for connections
    // the plug-in opens through the same Xlib.
    XSetErrorHandler(HostEditorXErrorHandler);
    impl.display = XOpenDisplay(nullptr);
    if (impl.display == nullptr)
    {
        error = "no X display (run under xvfb-run)";
        return nullptr;
    }
    impl.frame = new HostPlugFrame();
    // A view that cannot tell its size yet gets 720 x 480, until it asks for another through
    // resizeView.
    if (impl.view->getSize(&impl.frame->size) != Steinberg::kResultOk)
        impl.frame->size = {0, 0, 720, 480};
    const int width = std::max(1, impl.frame->size.getWidth());
    const int height = std::max(1, impl.frame->size.getHeight());
    const int screen = DefaultScreen(impl.display);
    impl.window = XCreateSimpleWindow(impl.display, RootWindow(impl.display, screen), 0, 0,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                      BlackPixel(impl.display, screen), BlackPixel(impl.display, screen));
    XMapWindow(impl.display, impl.window);
    // The plug-in may use the window through a display connection of its own, and X keeps no order
    // between connections. The sync makes sure the server has created the window before its ID is
    // handed on.
    XSync(impl.display, False);
    // Set before the view gets the frame, since a view may call resizeView as early as in
    // attached. The display and window are captured by value and stay valid as long as the frame,
    // which Impl deletes before closing them.
    impl.frame->onResize = [display = impl.display, window = impl.window](int w, int h)
    {
        XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(display, False);
    };
    impl.view->setFrame(impl.frame);
    if (impl.view->attached(reinterpret_cast<void*>(impl.window), Steinberg::kPlatformTypeX11EmbedWindowID) !=
        Steinberg::kResultOk)
    {
        error = "the editor view refused to attach";
        return nullptr;
    }
    impl.attached = true;
    return editor;
}

// Defaulted here and not in the header because deleting impl needs the complete Impl.
HostEditor::~HostEditor() = default;

int HostEditor::GetWidth() const
{
    return impl->frame->size.getWidth();
}

int HostEditor::GetHeight() const
{
    return impl->frame->size.getHeight();
}

void HostEditor::RunFor(std::chrono::milliseconds duration)
{
    // Serve returns early when a descriptor is ready, so the clock and not a number of passes ends
    // the loop. A slow handler can make it overrun, and a duration of 0 serves nothing.
    const Clock::time_point end = Clock::now() + duration;
    while (Clock::now() < end)
    {
        impl->frame->Serve(std::chrono::milliseconds(5));
        impl->DrainOwnEvents();
    }
}

bool HostEditor::WaitForPopup(std::chrono::milliseconds shownFor, std::chrono::milliseconds longest)
{
    // True once a pop-up has been seen at every look for shownFor; false as soon as it vanishes
    // earlier, or when longest runs out. With 300 ms and 2000 ms, one that appears at 500 ms gives
    // true at about 800 ms, one gone again at 600 ms gives false then, and one that appears at
    // 1900 ms gives false at 2000 ms. Looks are about 20 ms apart, so a shorter gap can go
    // unnoticed.
    const Clock::time_point start = Clock::now();
    constexpr Clock::time_point notShown = Clock::time_point::max();
    Clock::time_point shownSince = notShown;
    while (Clock::now() - start < longest)
    {
        if (impl->IsPopupShown())
        {
            if (shownSince == notShown)
                shownSince = Clock::now();
            else if (Clock::now() - shownSince >= shownFor)
                return true;
        }
        else if (shownSince != notShown)
            return false;
        RunFor(std::chrono::milliseconds(20));
    }
    return false;
}

void HostEditor::Click(int x, int y, int button)
{
    int rootX = x;
    int rootY = y;
    Window child = 0;
    // XTest places the pointer in root coordinates, while x and y count from the editor window's
    // corner.
    XTranslateCoordinates(impl->display, impl->window, DefaultRootWindow(impl->display), x, y, &rootX, &rootY,
                          &child);
    // The pointer arrives before the button goes down, and the run loop turns after each step, so
    // the plug-in can handle the hover, the press and the release as separate events. The flushes
    // send each event before that wait begins.
    XTestFakeMotionEvent(impl->display, -1, rootX, rootY, CurrentTime);
    XFlush(impl->display);
    RunFor(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(impl->display, static_cast<unsigned>(button), True, CurrentTime);
    XFlush(impl->display);
    RunFor(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(impl->display, static_cast<unsigned>(button), False, CurrentTime);
    XFlush(impl->display);
    RunFor(std::chrono::milliseconds(200));
}

bool HostEditor::Drop(int x, int y, const std::string& path, std::string& error)
{
    // A loaded machine may take long to read the file list and answer; a target that never does fails.
    constexpr std::chrono::seconds kDropTimeout{20};
    // The plug-in answers the drag from its handlers, which run on this same thread, so DropFiles
    // must keep calling back here while it waits. The timeout bounds each of its waits, not the
    // whole drop.
    const auto serve = [this](std::chrono::milliseconds slice) { RunFor(slice); };
    if (!DropFiles(impl->window, x, y, {path}, serve, kDropTimeout, error))
        return false;
    // JUCE hands the files to the component in a message of its own, after it finished the exchange.
    RunFor(std::chrono::milliseconds(200));
    return true;
}

bool HostEditor::WriteScreenshot(const std::string& path, std::string& error)
{
    // The size is asked of the server and not taken from the frame, so that the image matches the
    // window as it is now.
    XSync(impl->display, False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(impl->display, impl->window, &attributes) == 0)
    {
        error = "cannot read the window";
        return false;
    }
    // The picture includes the plug-in's child window, and also whatever overlaps it on the
    // screen. X refuses the request when the window is unmapped or reaches past the screen; the
    // error handler lets that pass and the null image reports it.
    XImage* image = XGetImage(impl->display, impl->window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        error = "cannot capture the window";
        return false;
    }
    const int width = attributes.width;
    const int height = attributes.height;
    const int redShift = MaskShift(image->red_mask);
    const int greenShift = MaskShift(image->green_mask);
    const int blueShift = MaskShift(image->blue_mask);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Pixels lie row by row without padding, as WritePng expects: at a width of 720, x =
            // 10 and y = 2 start at byte (2 * 720 + 10) * 3 = 4350.
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x)) *
                                     3];
            // The masks come from the image, so the byte order of the channels does not matter.
            // With a red mask of 0xff0000, the pixel 0x336699 gives 0x33 here. The cast keeps
            // eight bits, which fits channels of that depth.
            out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> redShift);
            out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> greenShift);
            out[2] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> blueShift);
        }
    XDestroyImage(image);
    return WritePng(path, width, height, rgb, error);
}
} // namespace vyr::host

/*
 * Copies the part of the screen a window covers into an image, and finds a window by its title and
 * process id. Each call opens its own X connection, works through function pointers loaded at run
 * time and closes the connection on return. Whatever goes wrong comes back as a null image or
 * window 0. The X error handler belongs to the whole process and is swapped while a connection is
 * open, so calls must not overlap on different threads. On other platforms both functions give
 * just those empty results.
 */
#include "host/WindowGrab.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <X11/Xlib.h>
 #include <X11/Xatom.h>
 #include <X11/Xutil.h>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // The framework loads the X library at run time and so does this: nothing links it.
    struct Xlib
    {
        // The types come from the X headers through decltype, which does not evaluate its operand
        // and so needs no symbol at link time.
        decltype (&::XOpenDisplay) openDisplay = nullptr;
        decltype (&::XCloseDisplay) closeDisplay = nullptr;
        decltype (&::XGetWindowAttributes) getAttributes = nullptr;
        decltype (&::XTranslateCoordinates) translate = nullptr;
        decltype (&::XGetImage) getImage = nullptr;
        decltype (&::XQueryTree) queryTree = nullptr;
        decltype (&::XFree) free = nullptr;
        decltype (&::XSync) sync = nullptr;
        decltype (&::XSetErrorHandler) setErrorHandler = nullptr;
        decltype (&::XInternAtom) internAtom = nullptr;
        decltype (&::XGetWindowProperty) getProperty = nullptr;

        bool loaded() const
        {
            return openDisplay != nullptr && closeDisplay != nullptr && getAttributes != nullptr && translate != nullptr
                && getImage != nullptr && queryTree != nullptr && free != nullptr
                && sync != nullptr && setErrorHandler != nullptr && internAtom != nullptr && getProperty != nullptr;
        }

        static const Xlib* get()
        {
            // Loaded once, on first use, and a failure is remembered too. The library is never
            // closed, so the pointers hold for the life of the process.
            static const Xlib x = []
            {
                Xlib l;
                void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
                if (lib == nullptr)
                    return l;
                // A symbol that is not found leaves a null pointer, which loaded() then turns into
                // no library at all.
                auto load = [lib] (auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (lib, name)); };
                load (l.openDisplay, "XOpenDisplay");
                load (l.closeDisplay, "XCloseDisplay");
                load (l.getAttributes, "XGetWindowAttributes");
                load (l.translate, "XTranslateCoordinates");
                load (l.getImage, "XGetImage");
                load (l.queryTree, "XQueryTree");
                load (l.free, "XFree");
                load (l.sync, "XSync");
                load (l.setErrorHandler, "XSetErrorHandler");
                load (l.internAtom, "XInternAtom");
                load (l.getProperty, "XGetWindowProperty");
                return l;
            }();
            return x.loaded() ? &x : nullptr;
        }
    };

    // A window that vanished while it was asked about raises an X error; the default
    // handler would end the process for it.
    int ignoreErrors (Display*, XErrorEvent*) { return 0; }

    // A connection of its own for one question, closed after it.
    class Connection
    {
    public:
        // The display stays null when the library, the DISPLAY variable or the server is missing.
        // Callers need to test only the display, since a display that is set means x is set as
        // well.
        Connection() : x (Xlib::get())
        {
            if (x != nullptr && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
                display = x->openDisplay (nullptr);
            if (display != nullptr)
                previousHandler = x->setErrorHandler (ignoreErrors);
        }

        ~Connection()
        {
            if (display == nullptr)
                return;
            // Xlib buffers requests and errors arrive later, so this waits for the outstanding
            // ones while they are still ignored. Restoring the handler first would let a late
            // error reach the previous one.
            x->sync (display, False);
            x->setErrorHandler (previousHandler);
            x->closeDisplay (display);
        }

        const Xlib* x;
        Display* display = nullptr;
        XErrorHandler previousHandler = nullptr;
    };

    // A colour channel of a pixel under its mask, scaled to 8 bits.
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        // Without this an empty mask would keep the loop below shifting for ever.
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long max = mask >> shift;
        // Adding half of max rounds to the nearest value. With a 5-bit mask max is 31, and a
        // channel value of 16 gives (4080 + 15) / 31 = 132.
        return (juce::uint8) ((((pixel & mask) >> shift) * 255 + max / 2) / max);
    }

    bool isViewable (const Xlib& x, Display* d, Window w, XWindowAttributes& attributes)
    {
        // Viewable means that the window and all its ancestors are mapped. The attributes are
        // filled in for the caller as well.
        return x.getAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // A window's title as text of any type (the framework gives UTF-8).
    juce::String titleOf (const Xlib& x, Display* d, Window w)
    {
        constexpr long longestTitle = 1024; // in 32-bit units
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::String title;
        // The call also succeeds when the property does not exist and then reports format 0, so
        // the format has to be tested too. A title beyond 4096 bytes is cut there.
        if (x.getProperty (d, w, XA_WM_NAME, 0, longestTitle, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr && format == 8)
            title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        if (data != nullptr)
            x.free (data);
        return title;
    }

    // The process id a window gives as its maker's; -1 when it gives none.
    long makerOf (const Xlib& x, Display* d, Window w, Atom pidAtom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (x.getProperty (d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
            && data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
            pid = (long) *reinterpret_cast<unsigned long*> (data);
        if (data != nullptr)
            x.free (data);
        return pid;
    }

    struct Wanted
    {
        juce::String title;
        long processId;
        Atom pidAtom;
    };

    // Searches depth first, testing a window before its children, and the first match ends the
    // search. Title, process id and visibility must all fit, so a hidden window of the same name
    // is passed over.
    Window search (const Xlib& x, Display* d, Window w, const Wanted& wanted, int depth)
    {
        XWindowAttributes attributes {};
        if (titleOf (x, d, w) == wanted.title && makerOf (x, d, w, wanted.pidAtom) == wanted.processId
            && isViewable (x, d, w, attributes))
            return w;

        constexpr int deepest = 4; // a window manager's frame or two above the top level
        // The root is depth 0, so windows at depth 4 are still tested but their children are not
        // asked for.
        if (depth >= deepest)
            return 0;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window that vanished in the meantime ends only its own branch; the caller goes on with
        // the next sibling.
        if (x.queryTree (d, w, &root, &parent, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = search (x, d, children[i], wanted, depth + 1);
        if (children != nullptr)
            x.free (children);
        return found;
    }
}

juce::Image WindowGrab::ofWindow (unsigned long window)
{
    Connection c;
    if (c.display == nullptr || window == 0)
        return {};
    const auto& x = *c.x;

    // Read from the root, where the screen shows the window with every view inside it;
    // a read of the window itself would leave children of another depth undefined.
    XWindowAttributes attributes {}, rootAttributes {};
    if (! isViewable (x, c.display, (Window) window, attributes) || x.getAttributes (c.display, attributes.root, &rootAttributes) == 0)
        return {};
    int left = 0, top = 0;
    Window child = 0;
    // A window's own position is relative to its parent, which may be a window manager's frame, so
    // its corner is translated to root coordinates.
    if (x.translate (c.display, (Window) window, attributes.root, 0, 0, &left, &top, &child) == 0)
        return {};
    // X refuses to read an area reaching outside the root, so the window is clipped to it. One 200
    // wide at x = -10 gives an image 190 wide, starting at the screen's edge.
    const auto area = juce::Rectangle<int> (left, top, attributes.width, attributes.height)
                          .getIntersection ({ rootAttributes.width, rootAttributes.height });
    if (area.isEmpty())
        return {};

    XImage* pixels = x.getImage (c.display, attributes.root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    {
        // The inner block ends the bitmap's life, and with it the write access, before the image
        // is returned.
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                // XGetPixel and XDestroyImage are macros that call through pointers inside the
                // XImage, so they need no entry in the table of loaded functions.
                const auto pixel = XGetPixel (pixels, px, py);
                out.setPixelColour (px, py, juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                          channel (pixel, pixels->blue_mask)));
            }
    }
    XDestroyImage (pixels);
    return image;
}

unsigned long WindowGrab::find (const juce::String& title, int processId)
{
    Connection c;
    if (c.display == nullptr)
        return 0;
    // True asks only for an atom that already exists, so the search does not create one on the
    // server.
    const Atom pidAtom = c.x->internAtom (c.display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return 0; // no window has said whose it is
    // Starts at the root of the default screen; windows on another X screen are not looked at.
    return (unsigned long) search (*c.x, c.display, DefaultRootWindow (c.display), { title, processId, pidAtom }, 0);
}

#else

juce::Image WindowGrab::ofWindow (unsigned long) { return {}; }
unsigned long WindowGrab::find (const juce::String&, int) { return 0; }

#endif

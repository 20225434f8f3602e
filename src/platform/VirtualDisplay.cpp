/*
 * Loads Xlib at run time, opens a display connection and interns a fixed list of atom names,
 * keeping the outcome of that one attempt for all later calls.
 */
#include "platform/VirtualDisplay.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cstdlib>
 #include <dlfcn.h>
 #include <iterator>
#endif

bool VirtualDisplay::prepareWindowAtoms()
{
   #if JUCE_LINUX || JUCE_BSD
    // The static initialiser runs once, even with concurrent callers, and a failure is remembered
    // too: setting DISPLAY after the first call changes nothing.
    static const bool done = []
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;
        // The framework loads the X library at run time too; nothing links it.
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using OpenDisplay = void* (*) (const char*);
        using InternAtoms = int (*) (void*, char**, int, int, unsigned long*);
        auto* open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto* intern = reinterpret_cast<InternAtoms> (dlsym (x11, "XInternAtoms"));
        if (open == nullptr || intern == nullptr)
            return false;
        // Never closed, on purpose; held where a leak checker sees it is still in use.
        static void* display = nullptr;
        // A null name makes Xlib take the display from DISPLAY.
        display = open (nullptr);
        if (display == nullptr)
            return false;
        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" };
        unsigned long atoms[std::size (names)] {};
        // The 0 is only_if_exists, so missing atoms are created; the returned ids go unused.
        return intern (display, const_cast<char**> (names), (int) std::size (names), 0, atoms) != 0;
    }();
    return done;
   #else
    return false;
   #endif
}

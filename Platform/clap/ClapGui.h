/* The CLAP editor extensions: the plug-in's GUI interface, the host's GUI and file-descriptor
   services and the window handle the host embeds the editor into. Only the X11 window api is
   served on Linux. Layouts are pinned by static_asserts as in ClapCore.h. */
#pragma once

#include "Platform/clap/ClapExtensions.h"

// C linkage covers the function pointer types too, since host and plug-in call each other through
// these records. Member order is part of the binary interface, so a new member in the middle would
// shift every later call.
extern "C"
{
    // Window api names travel as plain text pointers, so they are compared by their characters:
    // the other side's pointer need not be this array.
    inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
    inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

    // X11 window ids are unsigned long, 8 bytes on 64-bit Linux; the typedef keeps the Xlib
    // headers out of this one.
    typedef unsigned long clap_xwnd;

    // The text in api says which union member is valid, so it has to be read first; with "x11"
    // that is the x11 member.
    struct clap_window
    {
        const char* api;
        union
        {
            void* cocoa;
            clap_xwnd x11;
            void* win32;
            void* ptr;
        };
    };

    // The ratio pair counts only while preserve_aspect_ratio is set: 16 and 9 then ask for sizes
    // such as 1600 by 900.
    struct clap_gui_resize_hints
    {
        bool can_resize_horizontally;
        bool can_resize_vertically;
        bool preserve_aspect_ratio;
        uint32_t aspect_ratio_width;
        uint32_t aspect_ratio_height;
    };

    struct clap_plugin_gui
    {
        bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
        bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
        void (*destroy)(const clap_plugin* plugin);
        bool (*set_scale)(const clap_plugin* plugin, double scale);
        bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height); // pixels
        bool (*can_resize)(const clap_plugin* plugin);
        bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
        // Both values are read and written: the proposed size comes in and the nearest size the
        // editor can take goes out, ready for set_size.
        bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
        bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
        // An embedded editor gets its parent here; a floating one is tied to a host window by
        // set_transient instead.
        bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
        bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
        void (*suggest_title)(const clap_plugin* plugin, const char* title);
        bool (*show)(const clap_plugin* plugin);
        bool (*hide)(const clap_plugin* plugin);
    };

    struct clap_host_gui
    {
        void (*resize_hints_changed)(const clap_host* host);
        bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
        bool (*request_show)(const clap_host* host);
        bool (*request_hide)(const clap_host* host);
        void (*closed)(const clap_host* host, bool was_destroyed);
    };

    // Each flag is one bit, so they combine by or: READ with ERROR gives 5.
    enum : uint32_t
    {
        CLAP_POSIX_FD_READ = 1,
        CLAP_POSIX_FD_WRITE = 2,
        CLAP_POSIX_FD_ERROR = 4,
    };

    struct clap_host_posix_fd_support
    {
        bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
        bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
        bool (*unregister_fd)(const clap_host* host, int fd);
    };
} // extern "C"

static_assert(sizeof(clap_window) == 16 && alignof(clap_window) == 8 && offsetof(clap_window, x11) == 8);
static_assert(sizeof(clap_gui_resize_hints) == 12 && alignof(clap_gui_resize_hints) == 4 &&
              offsetof(clap_gui_resize_hints, preserve_aspect_ratio) == 2 &&
              offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4 &&
              offsetof(clap_gui_resize_hints, aspect_ratio_height) == 8);
// Fifteen pointers of 8 bytes make 120; set_parent is at index 10, hence offset 80.
static_assert(sizeof(clap_plugin_gui) == 120 && alignof(clap_plugin_gui) == 8 &&
              offsetof(clap_plugin_gui, create) == 16 && offsetof(clap_plugin_gui, get_size) == 40 &&
              offsetof(clap_plugin_gui, set_parent) == 80 && offsetof(clap_plugin_gui, hide) == 112);
static_assert(sizeof(clap_host_gui) == 40 && offsetof(clap_host_gui, request_resize) == 8 &&
              offsetof(clap_host_gui, closed) == 32);
static_assert(sizeof(clap_host_posix_fd_support) == 24 &&
              offsetof(clap_host_posix_fd_support, modify_fd) == 8 &&
              offsetof(clap_host_posix_fd_support, unregister_fd) == 16);

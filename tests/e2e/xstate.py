#!/usr/bin/env python3
"""Prints, as one line of JSON, what the X server holds of the keyboard now.

{"keys": [keycodes down], "names": {keycode: keysym name}, "mods": n, "base": n, "latched": n,
 "locked": n, "pointer_mods": n}

The keys come from XQueryKeymap (the core keyboard: every keyboard behind it),
the modifiers from XkbGetState and, as a second witness, from XQueryPointer's
mask. Run as a process of its own: Xlib ends the process that holds a
connection when the server goes, and the checker must outlive that.
"""

import ctypes
import ctypes.util
import json
import sys

XKB_USE_CORE_KBD = 0x0100


class XkbStateRec(ctypes.Structure):
    _fields_ = [
        ("group", ctypes.c_ubyte),
        ("locked_group", ctypes.c_ubyte),
        ("base_group", ctypes.c_ushort),
        ("latched_group", ctypes.c_ushort),
        ("mods", ctypes.c_ubyte),
        ("base_mods", ctypes.c_ubyte),
        ("latched_mods", ctypes.c_ubyte),
        ("locked_mods", ctypes.c_ubyte),
        ("compat_state", ctypes.c_ubyte),
        ("grab_mods", ctypes.c_ubyte),
        ("compat_grab_mods", ctypes.c_ubyte),
        ("lookup_mods", ctypes.c_ubyte),
        ("compat_lookup_mods", ctypes.c_ubyte),
        ("ptr_buttons", ctypes.c_ushort),
    ]


def main() -> int:
    name = ctypes.util.find_library("X11")
    if not name:
        print("no libX11", file=sys.stderr)
        return 2
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
    x.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(XkbStateRec)]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint)]
    x.XKeycodeToKeysym.restype = ctypes.c_ulong
    x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
    x.XKeysymToString.restype = ctypes.c_char_p
    x.XKeysymToString.argtypes = [ctypes.c_ulong]

    display = x.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 2
    try:
        bits = (ctypes.c_char * 32)()
        x.XQueryKeymap(display, bits)
        keys = [byte * 8 + bit for byte, value in enumerate(bytes(bits)) for bit in range(8) if value & (1 << bit)]
        state = XkbStateRec()
        if x.XkbGetState(display, XKB_USE_CORE_KBD, ctypes.byref(state)) != 0:
            print("XkbGetState failed", file=sys.stderr)
            return 2
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        mask = ctypes.c_uint()
        x.XQueryPointer(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(child),
                        ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        names = {}
        for code in keys:
            symbol = x.XKeycodeToKeysym(display, code, 0)
            text = x.XKeysymToString(symbol) if symbol else None
            names[code] = text.decode() if text else "?"
        print(json.dumps({"keys": keys, "names": names, "mods": state.mods, "base": state.base_mods,
                          "latched": state.latched_mods, "locked": state.locked_mods,
                          # The low eight bits are the modifiers; the rest are buttons.
                          "pointer_mods": mask.value & 0xFF}))
    finally:
        x.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the phone's pictures (images/*.svg) and the skin's resource list
(SkinQel.qrc) from one description, so that every key shares one look.

Run it after changing the artwork: python3 Lib/skin/artwork.py
The build compiles the written files; it does not run this script.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")

FONT = "Open Sans, DejaVu Sans, sans-serif"
BLUE = "#4285f4"
BLUE_DARK = "#2f6fdc"
GREEN = "#1fa463"
GREEN_LIGHT = "#2fc27a"
RED = "#e5483b"
RED_LIGHT = "#f26457"
AMBER = "#f4a400"
KEY_TOP = "#343f4b"
KEY_BOTTOM = "#2a333e"
KEY_EDGE = "#404c5a"
INK_LIGHT = "#ffffff"
LETTERS = "#93a1b1"
ICON_INK = "#4a5666"

pictures = {}  # name -> svg text


def svg(w, h, body, defs=""):
    head = f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
    if defs:
        head += f"  <defs>\n{defs}  </defs>\n"
    return head + body + "</svg>\n"


def grad(gid, top, bottom):
    return (f'    <linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f"</linearGradient>\n")


def key_face(w, h, pressed, top=KEY_TOP, bottom=KEY_BOTTOM, edge=KEY_EDGE, radius=11):
    """A rounded key inset 3 pixels inside its cell, so neighbours keep a gap."""
    if pressed:
        top, bottom, edge = BLUE, BLUE_DARK, "#6aa1ff"
    defs = grad("face", top, bottom)
    body = (f'  <rect x="3.5" y="3.5" width="{w - 7}" height="{h - 7}" rx="{radius}" ry="{radius}" '
            f'fill="url(#face)" stroke="{edge}" stroke-width="1"/>\n')
    return defs, body


# ---- Glyphs drawn in a 24 x 24 box, placed by a transform -------------------------------

HANDSET = ("M2.2 13.9 C2.2 8.2 21.8 8.2 21.8 13.9 L21.8 15.6 C21.8 16.5 21.1 17.1 20.2 16.9 "
           "L16.6 16.1 C15.9 15.9 15.4 15.3 15.4 14.6 L15.4 13.1 C13.2 12.4 10.8 12.4 8.6 13.1 "
           "L8.6 14.6 C8.6 15.3 8.1 15.9 7.4 16.1 L3.8 16.9 C2.9 17.1 2.2 16.5 2.2 15.6 Z")


def handset(x, y, size, colour, angle=0):
    s = size / 24.0
    return (f'  <g transform="translate({x} {y}) scale({s:.4f}) rotate({angle} 12 12)">'
            f'<path d="{HANDSET}" fill="{colour}"/></g>\n')


def voicemail_glyph(cx, cy, colour, scale=1.0, width=1.6):
    r = 3.2 * scale
    d = 4.6 * scale
    return (f'  <g fill="none" stroke="{colour}" stroke-width="{width}">'
            f'<circle cx="{cx - d}" cy="{cy}" r="{r}"/><circle cx="{cx + d}" cy="{cy}" r="{r}"/>'
            f'<line x1="{cx - d}" y1="{cy + r}" x2="{cx + d}" y2="{cy + r}"/></g>\n')


# ---- Keypad --------------------------------------------------------------------------------

LETTER_ROWS = {"1": "", "2": "ABC", "3": "DEF", "4": "GHI", "5": "JKL", "6": "MNO",
               "7": "PQRS", "8": "TUV", "9": "WXYZ", "0": "+"}


def digit_key(w, h, symbol, pressed):
    defs, body = key_face(w, h, pressed)
    cx = w / 2
    ink = INK_LIGHT
    letters_ink = "#dce8ff" if pressed else LETTERS
    if symbol in "*#":
        size = 30 if symbol == "*" else 24
        base = h / 2 + (12 if symbol == "*" else 8)
        body += (f'  <text x="{cx}" y="{base}" text-anchor="middle" font-family="{FONT}" '
                 f'font-size="{size}" font-weight="600" fill="{ink}">{symbol}</text>\n')
    else:
        body += (f'  <text x="{cx}" y="{h / 2 + 4}" text-anchor="middle" font-family="{FONT}" '
                 f'font-size="23" font-weight="600" fill="{ink}">{symbol}</text>\n')
        if symbol == "1":
            body += voicemail_glyph(cx, h / 2 + 11, letters_ink, 0.7, 1.2)
        else:
            body += (f'  <text x="{cx}" y="{h / 2 + 16}" text-anchor="middle" font-family="{FONT}" '
                     f'font-size="9" font-weight="600" fill="{letters_ink}">{LETTER_ROWS[symbol]}</text>\n')
    return svg(w, h, body, defs)


KEYPAD = [  # name, symbol, size
    ("imgD1", "1", (98, 55)), ("imgD2", "2", (96, 55)), ("imgD3", "3", (99, 55)),
    ("imgD4", "4", (98, 54)), ("imgD5", "5", (96, 54)), ("imgD6", "6", (99, 54)),
    ("imgD7", "7", (98, 54)), ("imgD8", "8", (96, 54)), ("imgD9", "9", (99, 54)),
    ("imgDStar", "*", (98, 54)), ("imgD0", "0", (96, 54)), ("imgDPoundKey", "#", (99, 54)),
]
for name, symbol, (w, h) in KEYPAD:
    pictures[f"{name}-Normal"] = digit_key(w, h, symbol, False)
    pictures[f"{name}-Pressed"] = digit_key(w, h, symbol, True)


# ---- Bottom row: history, dial / hang-up, clear -----------------------------------------------

def call_key(w, h, top, bottom, edge, angle):
    defs = grad("face", top, bottom)
    body = (f'  <rect x="3.5" y="3.5" width="{w - 7}" height="{h - 7}" rx="14" ry="14" '
            f'fill="url(#face)" stroke="{edge}" stroke-width="1"/>\n')
    body += handset(w / 2 - 14, h / 2 - 14, 28, INK_LIGHT, angle)
    return svg(w, h, body, defs)


pictures["imgDilal-Normal"] = call_key(96, 56, "#25b36e", GREEN, "#35c47f", -135)
pictures["imgDilal-Pressed"] = call_key(96, 56, GREEN_LIGHT, "#22ad69", "#5ad898", -135)
pictures["imgHangup-Normal"] = call_key(96, 56, "#ec5547", RED, "#f27166", 0)
pictures["imgHangup-Pressed"] = call_key(96, 56, RED_LIGHT, "#e34e41", "#ff8b80", 0)


def clear_key(pressed):
    w, h = 99, 56
    defs, body = key_face(w, h, pressed)
    cx, cy = w / 2, h / 2
    body += (f'  <path d="M{cx - 12} {cy} L{cx - 5} {cy - 8} L{cx + 13} {cy - 8} L{cx + 13} {cy + 8} '
             f'L{cx - 5} {cy + 8} Z" fill="none" stroke="{INK_LIGHT}" stroke-width="2" '
             f'stroke-linejoin="round"/>\n')
    body += (f'  <path d="M{cx} {cy - 4} L{cx + 7} {cy + 4} M{cx + 7} {cy - 4} L{cx} {cy + 4}" '
             f'stroke="{INK_LIGHT}" stroke-width="2" stroke-linecap="round"/>\n')
    return svg(w, h, body, defs)


pictures["imgClear-Normal"] = clear_key(False)
pictures["imgClear-Pressed"] = clear_key(True)


def history_key(state):
    w, h = 98, 56
    if state == "Disabled":
        defs, body = key_face(w, h, False, "#27303a", "#222a33", "#2e3843")
        ink = "#56626f"
    else:
        defs, body = key_face(w, h, state == "Pressed")
        ink = INK_LIGHT
    cx, cy = w / 2, h / 2
    body += (f'  <circle cx="{cx}" cy="{cy}" r="10" fill="none" stroke="{ink}" stroke-width="2"/>\n'
             f'  <path d="M{cx} {cy - 6} L{cx} {cy} L{cx + 5} {cy + 3}" fill="none" stroke="{ink}" '
             f'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n')
    return svg(w, h, body, defs)


for state in ("Normal", "Pressed", "Disabled"):
    pictures[f"imgCallHist-{state}"] = history_key(state)


# ---- Configuration, minimise, close ---------------------------------------------------------

def gear(cx, cy, colour):
    teeth = "".join(
        f'<rect x="{cx - 2.2}" y="{cy - 11}" width="4.4" height="5" rx="1" '
        f'transform="rotate({a} {cx} {cy})"/>' for a in range(0, 360, 45))
    return (f'  <g fill="{colour}">{teeth}</g>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="7.2" fill="none" stroke="{colour}" stroke-width="3.2"/>\n')


def config_key(pressed):
    defs = grad("face", BLUE if pressed else KEY_TOP, BLUE_DARK if pressed else KEY_BOTTOM)
    body = (f'  <circle cx="21" cy="21" r="19.5" fill="url(#face)" '
            f'stroke="{"#6aa1ff" if pressed else KEY_EDGE}" stroke-width="1"/>\n')
    body += gear(21, 21, INK_LIGHT if pressed else "#c9d2dc")
    return svg(42, 42, body, defs)


pictures["imgConfig-Normal"] = config_key(False)
pictures["imgConfig-Pressed"] = config_key(True)


def title_key(w, fill, glyph):
    body = f'  <rect x="0.5" y="0.5" width="{w - 1}" height="11" rx="5.5" ry="5.5" fill="{fill}"/>\n'
    return svg(w, 12, body + glyph)


MINUS = '  <line x1="11.5" y1="6" x2="19.5" y2="6" stroke="#ffffff" stroke-width="1.8" stroke-linecap="round"/>\n'
CROSS = ('  <path d="M13 3 L19 9 M19 3 L13 9" stroke="#ffffff" stroke-width="1.8" '
         'stroke-linecap="round"/>\n')
pictures["imgMinimize-Normal"] = title_key(31, "#3a4654", MINUS)
pictures["imgMinimize-Pressed"] = title_key(31, BLUE, MINUS)
pictures["imgClose-Normal"] = title_key(32, "#3a4654", CROSS)
pictures["imgClose-Pressed"] = title_key(32, RED, CROSS)


# ---- Reject key: the hang-up pictures of the same list -------------------------------------
# (imlImages96x56 pictures 2 and 3 serve both the hang-up and the reject key.)


# ---- Feature keys (26 x 26) ------------------------------------------------------------------

def feature_key(glyph, on_fill=None):
    """Normal: a white disc with a grey ring; on/pressed: a filled disc."""
    def draw(on, fill=None):
        if on:
            disc = f'  <circle cx="13" cy="13" r="12.5" fill="{fill or BLUE}"/>\n'
            return svg(26, 26, disc + glyph(INK_LIGHT, fill or BLUE))
        disc = '  <circle cx="13" cy="13" r="12" fill="#ffffff" stroke="#c3ccd6" stroke-width="1"/>\n'
        return svg(26, 26, disc + glyph(ICON_INK, "#ffffff"))
    return draw


def g_auto_answer(ink, bg):
    return (handset(4, 4.5, 13, ink, -135)
            + f'  <text x="19.3" y="21" text-anchor="middle" font-family="{FONT}" font-size="9" '
              f'font-weight="700" fill="{ink}">A</text>\n')


def g_dnd(ink, bg):
    return (f'  <circle cx="13" cy="13" r="7" fill="none" stroke="{ink}" stroke-width="1.8"/>\n'
            f'  <line x1="9.5" y1="13" x2="16.5" y2="13" stroke="{ink}" stroke-width="2.2" stroke-linecap="round"/>\n')


def g_hold(ink, bg):
    return (f'  <rect x="8.5" y="7.5" width="3.4" height="11" rx="1" fill="{ink}"/>\n'
            f'  <rect x="14.1" y="7.5" width="3.4" height="11" rx="1" fill="{ink}"/>\n')


def g_record(ink, bg):
    return (f'  <circle cx="13" cy="13" r="7" fill="none" stroke="{ink}" stroke-width="1.6"/>\n'
            f'  <circle cx="13" cy="13" r="3.8" fill="{ink if ink == INK_LIGHT else RED}"/>\n')


def g_transfer(arrow):
    def draw(ink, bg):
        out = handset(3, 9, 12, ink, -135)
        if arrow == "x":
            out += (f'  <path d="M15 7 L21 13 M21 7 L15 13" stroke="{ink}" stroke-width="1.8" '
                    f'stroke-linecap="round"/>\n')
        else:
            out += (f'  <path d="M13.5 10 L21 10 M18 6.8 L21.2 10 L18 13.2" fill="none" stroke="{ink}" '
                    f'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>\n')
        return out
    return draw


def g_conference(ink, bg):
    return (f'  <circle cx="9.5" cy="10" r="2.6" fill="{ink}"/>\n'
            f'  <circle cx="16.5" cy="10" r="2.6" fill="{ink}"/>\n'
            f'  <path d="M4.8 18.5 C5.2 14.6 13.8 14.6 14.2 18.5 Z" fill="{ink}"/>\n'
            f'  <path d="M11.8 18.5 C12.2 14.6 20.8 14.6 21.2 18.5 Z" fill="{ink}" stroke="{bg}" stroke-width="0.8"/>\n')


def g_voicemail(ink, bg):
    return voicemail_glyph(13, 12.5, ink, 1.0, 1.7)


def g_pickup(ink, bg):
    return (handset(3, 9.5, 12, ink, 0)
            + f'  <path d="M17.5 15 L17.5 6 M14.5 9 L17.5 5.8 L20.5 9" fill="none" stroke="{ink}" '
              f'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>\n')


FEATURES = [("imgAutoAnswer", g_auto_answer, None), ("imgDoNotDisturb", g_dnd, RED),
            ("imgHold", g_hold, AMBER), ("imgRecording", g_record, RED),
            ("imgCallTransfer", g_transfer(">"), None), ("imgConference", g_conference, None),
            ("imgVoiceMessage", g_voicemail, None), ("imgCallCapture", g_pickup, None)]
for name, glyph, on in FEATURES:
    draw = feature_key(glyph)
    pictures[f"{name}-Normal"] = draw(False)
    pictures[f"{name}-Pressed"] = draw(True, on)
pictures["imgCallTransfer-Abort"] = feature_key(g_transfer("x"))(True, AMBER)
pictures["imgCallTransfer-Send"] = feature_key(g_transfer(">"))(True, GREEN)


# ---- Mute keys (20 x 20) and volume arrows (12 x 12) --------------------------------------

def microphone(ink):
    return (f'  <rect x="7" y="2.5" width="6" height="10" rx="3" fill="{ink}"/>\n'
            f'  <path d="M4.5 9.5 C4.5 15.5 15.5 15.5 15.5 9.5 M10 14.5 L10 17.5 M7 17.5 L13 17.5" '
            f'fill="none" stroke="{ink}" stroke-width="1.6" stroke-linecap="round"/>\n')


def speaker(ink):
    return (f'  <path d="M3 7.5 L6.5 7.5 L10.5 4 L10.5 16 L6.5 12.5 L3 12.5 Z" fill="{ink}" '
            f'stroke="{ink}" stroke-width="1" stroke-linejoin="round"/>\n')


SLASH = f'  <line x1="3" y1="3" x2="17" y2="17" stroke="{RED}" stroke-width="2" stroke-linecap="round"/>\n'
WAVES = ('  <path d="M13 7.5 C14.3 8.8 14.3 11.2 13 12.5 M15.3 5.2 C17.8 7.8 17.8 12.2 15.3 14.8" '
         f'fill="none" stroke="{ICON_INK}" stroke-width="1.5" stroke-linecap="round"/>\n')
MUTE_X = (f'  <path d="M13 7.5 L17.5 12 M17.5 7.5 L13 12" stroke="{RED}" stroke-width="1.8" '
          'stroke-linecap="round"/>\n')
pictures["imgMicrophone"] = svg(20, 20, microphone(ICON_INK))
pictures["imgMicrophone-Muted"] = svg(20, 20, microphone("#9aa5b1") + SLASH)
pictures["imgVolume"] = svg(20, 20, speaker(ICON_INK) + WAVES)
pictures["imgSpeaker-Muted"] = svg(20, 20, speaker("#9aa5b1") + MUTE_X)
pictures["imgUp"] = svg(12, 12, f'  <path d="M2.5 8 L6 4.5 L9.5 8" fill="none" stroke="{ICON_INK}" '
                                 'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>\n')
pictures["imgDown"] = svg(12, 12, f'  <path d="M2.5 4 L6 7.5 L9.5 4" fill="none" stroke="{ICON_INK}" '
                                   'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>\n')


# ---- History icons (16 x 16), the history tool bar (60 x 60) and the lug (12 x 514) ------------

def call_arrow(colour, incoming):
    path = "M11.5 4.5 L4.5 11.5 M4.5 6 L4.5 11.5 L10 11.5" if incoming else \
        "M4.5 11.5 L11.5 4.5 M6 4.5 L11.5 4.5 L11.5 10"
    return svg(16, 16, f'  <path d="{path}" fill="none" stroke="{colour}" stroke-width="2" '
                       'stroke-linecap="round" stroke-linejoin="round"/>\n')


pictures["call-dialed"] = call_arrow(GREEN, False)
pictures["call-received"] = call_arrow(BLUE, True)
pictures["call-not-answered"] = call_arrow(RED, True)
pictures["imgHistory"] = svg(60, 60, (
    f'  <circle cx="30" cy="30" r="22" fill="none" stroke="{BLUE}" stroke-width="4"/>\n'
    f'  <path d="M30 17 L30 30 L39 36" fill="none" stroke="{BLUE}" stroke-width="4" '
    'stroke-linecap="round" stroke-linejoin="round"/>\n'))


def history_lug():
    """The tab at the window's left edge: a key-coloured grip in its middle.
    Everything else is see-through, so beside the window only the grip shows."""
    w, h = 12, 514
    top, bottom = 207, 307
    mid = (top + bottom) // 2
    body = (f'  <path d="M12 {top} L12 {bottom} L6 {bottom} A6 6 0 0 1 0 {bottom - 6} '
            f'L0 {top + 6} A6 6 0 0 1 6 {top} Z" fill="url(#face)" stroke="{KEY_EDGE}" stroke-width="1"/>\n')
    dots = [top + 15, top + 22, top + 29, bottom - 29, bottom - 22, bottom - 15]
    body += "".join(f'  <circle cx="6" cy="{y}" r="1.3" fill="{LETTERS}"/>\n' for y in dots)
    body += (f'  <path d="M8 {mid - 9} L4 {mid} L8 {mid + 9}" fill="none" stroke="{INK_LIGHT}" '
             'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>\n')
    return svg(w, h, body, grad("face", KEY_TOP, KEY_BOTTOM))


pictures["imgSlideFormLeftLug"] = history_lug()


# ---- Product name, configuration logo, maker's logo, tray ----------------------------------------

def app_name(text_colour):
    return svg(190, 24, (
        f'  <rect x="1" y="2" width="20" height="20" rx="6" fill="{BLUE}"/>\n'
        + handset(3.5, 4.5, 15, INK_LIGHT, -135)
        + f'  <text x="28" y="17.5" font-family="{FONT}" font-size="15" font-weight="600" '
          f'fill="{text_colour}">Qel Phone</text>\n'))


pictures["imgAppName"] = app_name("#f3f6f9")
pictures["imgAppNameConfig"] = app_name("#26313d")
pictures["imgLogo"] = svg(90, 35, (
    f'  <text x="88" y="21" text-anchor="end" font-family="{FONT}" font-size="14" font-weight="600" '
    'fill="#7b8794">velmora</text>\n'
    f'  <circle cx="13" cy="16" r="3" fill="{BLUE}"/>\n'
    f'  <text x="88" y="31" text-anchor="end" font-family="{FONT}" font-size="7" fill="#566270">'
    'VOICE SYSTEMS</text>\n'))
pictures["imgTray"] = svg(32, 32, (
    f'  <rect x="1" y="1" width="30" height="30" rx="8" fill="{BLUE}"/>\n'
    + handset(5, 5, 22, INK_LIGHT, -135)))


# ---- Fixed artwork: body, status bar, display, ringing background --------------------------------

pictures["imgBackGround"] = svg(310, 587, (
    '  <rect x="0" y="0" width="310" height="587" rx="19.5" ry="19.5" fill="url(#body)"/>\n'
    '  <rect x="0.5" y="0.5" width="309" height="586" rx="19" ry="19" fill="none" '
    'stroke="#3b4756" stroke-width="1"/>\n'
    '  <rect x="8" y="525" width="293" height="1" fill="#2c3642"/>\n'),
    grad("body", "#26303c", "#161c24"))
pictures["imgTopBar"] = svg(293, 20, (
    f'  <path d="M0 8 Q0 0 8 0 L285 0 Q293 0 293 8 L293 20 L0 20 Z" fill="{BLUE}"/>\n'))
pictures["imgDisplay"] = svg(293, 148, (
    '  <path d="M0 0 L293 0 L293 140 Q293 148 285 148 L8 148 Q0 148 0 140 Z" fill="url(#lcd)"/>\n'
    '  <rect x="38" y="111" width="217" height="1" fill="#d5dde6"/>\n'),
    grad("lcd", "#f7f9fc", "#e4eaf1"))


def rings():
    out = ""
    for r, opacity in ((86, 0.10), (64, 0.18), (44, 0.30)):
        out += f'  <circle cx="146.5" cy="104" r="{r}" fill="{GREEN}" fill-opacity="{opacity}"/>\n'
    return out


pictures["imgBgRinging"] = svg(293, 318, (
    '  <rect x="0" y="0" width="293" height="318" rx="14" ry="14" fill="url(#ring)"/>\n'
    + rings()
    + f'  <circle cx="146.5" cy="104" r="28" fill="{GREEN}"/>\n'
    + handset(128.5, 86, 36, INK_LIGHT, -135)),
    grad("ring", "#1f2a35", "#18212a"))

def lock():
    """The sign of a call whose voice is encrypted: a padlock in the display's
    status colours, shackle closed, with a keyhole."""
    return svg(16, 20, (
        f'  <path d="M4.5 9 L4.5 6.5 C4.5 2.3 11.5 2.3 11.5 6.5 L11.5 9" fill="none" '
        f'stroke="{GREEN}" stroke-width="2" stroke-linecap="round"/>\n'
        f'  <rect x="1.5" y="8.5" width="13" height="10" rx="2.5" fill="url(#lock)" '
        f'stroke="#178a52" stroke-width="1"/>\n'
        f'  <circle cx="8" cy="12.6" r="1.6" fill="{INK_LIGHT}"/>\n'
        f'  <rect x="7.3" y="13" width="1.4" height="3.2" rx="0.7" fill="{INK_LIGHT}"/>\n'),
        grad("lock", GREEN_LIGHT, GREEN))


pictures["imgLock"] = lock()

pictures["imgComboArrow"] = svg(12, 12, (
    '  <path d="M2.5 4.5 L6 8 L9.5 4.5" fill="none" stroke="#5b6775" stroke-width="1.8" '
    'stroke-linecap="round" stroke-linejoin="round"/>\n'))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in sorted(pictures.items()):
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
    # Pictures drawn by hand (the configuration window's, the history panel's)
    # sit beside the generated ones and go into the same resource list.
    svgs = sorted(n for n in os.listdir(OUT) if n.endswith(".svg"))
    files = ["SkinQel.qss"] + [f"images/{n}" for n in svgs]
    with open(os.path.join(HERE, "SkinQel.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/skin">\n')
        for name in files:
            f.write(f"    <file>{name}</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the skin pictures (SVG) into resources/pictures/skin/ and prints the skin lines.

The pictures share one look: flat shapes with a soft top-to-bottom shade, white line icons with
round ends on a 24-unit grid, a blue main colour, green for going on, red for stopping. Run it
again after changing a colour or an icon; the SVGs it writes are kept in the repository.
"""
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")

BLUE, BLUE_HI, BLUE_DK = "#2f6fb3", "#3f86d1", "#24578d"
GREEN, GREEN_HI, GREEN_DK = "#2e9d5b", "#37b56a", "#237a47"
RED, RED_HI, RED_DK = "#c8463c", "#de5a4f", "#9e342c"
GREY, GREY_DK = "#b9c3cd", "#98a4b0"
INK = "#44515e"

ICONS = {
    "check": '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    "cross": '<path d="M7 7l10 10M17 7L7 17"/>',
    "next": '<path d="M5 12h13M13 6.5l5.5 5.5-5.5 5.5"/>',
    "previous": '<path d="M19 12H6M11 6.5L5.5 12l5.5 5.5"/>',
    "finish": '<path d="M6 21V4M6 4.5h10l-2.5 3.5L16 11.5H6"/>',
    "login": '<path d="M14 4h4.5a1.5 1.5 0 0 1 1.5 1.5v13a1.5 1.5 0 0 1-1.5 1.5H14M4 12h11M10.5 7.5L15 12l-4.5 4.5"/>',
    "adduser": '<circle cx="10" cy="8" r="3.6"/><path d="M3.5 20c.6-3.8 3.2-6 6.5-6s5.9 2.2 6.5 6M19 8v6M16 11h6"/>',
    "help": '<path d="M9 9.2a3 3 0 1 1 4.3 2.7c-.9.5-1.3 1.1-1.3 2.1v.6"/><circle cx="12" cy="18" r=".6" fill="#fff"/>',
    "back": '<path d="M9.5 6L4.5 11l5 5"/><path d="M4.8 11H14a5 5 0 0 1 0 10h-3"/>',
    "globe": '<circle cx="12" cy="12" r="8.5"/><path d="M3.5 12h17M12 3.5c2.5 2.3 3.6 5.2 3.6 8.5s-1.1 6.2-3.6 8.5c-2.5-2.3-3.6-5.2-3.6-8.5S9.5 5.8 12 3.5"/>',
    "guide": '<path d="M5 5.5h14a1.5 1.5 0 0 1 1.5 1.5v8a1.5 1.5 0 0 1-1.5 1.5h-7l-4.5 3.5v-3.5H5A1.5 1.5 0 0 1 3.5 15V7A1.5 1.5 0 0 1 5 5.5z"/><path d="M8 10h8M8 13h5"/>',
    "noguide": '<path d="M5 5.5h14a1.5 1.5 0 0 1 1.5 1.5v8a1.5 1.5 0 0 1-1.5 1.5h-7l-4.5 3.5v-3.5H5A1.5 1.5 0 0 1 3.5 15V7A1.5 1.5 0 0 1 5 5.5z"/><path d="M3 3l18 18"/>',
    "play": '<path d="M9 6.5v11l9-5.5z" fill="#fff"/>',
    "record": '<circle cx="12" cy="12" r="5.5" fill="#fff"/>',
    "home": '<path d="M3.5 11.5L12 4l8.5 7.5M6 9.5V20h4.5v-5.5h3V20H18V9.5"/>',
    "assessment": '<path d="M8.5 4.5H6.5A1.5 1.5 0 0 0 5 6v13.5A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V6a1.5 1.5 0 0 0-1.5-1.5h-2"/><rect x="8.5" y="3" width="7" height="3.5" rx="1"/><path d="M8.5 13.5l2.5 2.5 4.5-5"/>',
    "themes": '<path d="M12 6.5C10 5 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.5zM12 6.5v13"/>',
    "sounds": '<path d="M4 10v4M8 7v10M12 4v16M16 8v8M20 10.5v3"/>',
    "progress": '<path d="M4 20h16M6.5 20v-5M11 20v-8.5M15.5 20V8M20 4.5l-4.5 2.5-4.5-1-5 3.5"/>',
    "dictionary": '<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5"/>',
    "sentences": '<path d="M4 6.5h16M4 11h16M4 15.5h10"/>',
    "words": '<rect x="3.5" y="6" width="7.5" height="12" rx="2"/><rect x="13" y="6" width="7.5" height="12" rx="2"/><path d="M6 14.5l1.3-5 1.3 5M15.5 14.5h3"/>',
    "roleplay": '<path d="M3.5 5.5h10a1 1 0 0 1 1 1v5.5a1 1 0 0 1-1 1H8l-3 2.5v-2.5H3.5a1 1 0 0 1-1-1V6.5a1 1 0 0 1 1-1z"/><path d="M17 9.5h3.5a1 1 0 0 1 1 1V16a1 1 0 0 1-1 1H19v2.5L16 17h-4.5a1 1 0 0 1-1-1v-1"/>',
    "listening": '<path d="M4.5 15.5v-3.5a7.5 7.5 0 0 1 15 0v3.5"/><rect x="3.5" y="14" width="4" height="6" rx="1.5"/><rect x="16.5" y="14" width="4" height="6" rx="1.5"/>',
    "pairs": '<circle cx="7.5" cy="12" r="4"/><circle cx="16.5" cy="12" r="4"/><path d="M11.5 12h1"/>',
    "person": '<circle cx="12" cy="9" r="4"/><path d="M4.5 21c.8-4.3 3.7-6.8 7.5-6.8s6.7 2.5 7.5 6.8"/>',
    "teacher": '<circle cx="12" cy="9.5" r="3.8"/><path d="M4.5 21c.8-4.2 3.7-6.5 7.5-6.5s6.7 2.3 7.5 6.5M6 5.5L12 3l6 2.5-6 2.5z"/>',
}


def write(name, body, w, h):
    os.makedirs(OUT, exist_ok=True)
    text = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            % (w, h, w, h)) + body + "</svg>\n"
    with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)


def shade(gid, top, bottom):
    return ('<defs><linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
            '</linearGradient></defs>\n' % (gid, top, bottom))


def icon(name, x, y, size, colour="#fff", width=2.2):
    s = size / 24.0
    return ('<g transform="translate(%g %g) scale(%g)" fill="none" stroke="%s" stroke-width="%g" '
            'stroke-linecap="round" stroke-linejoin="round">%s</g>\n'
            % (x, y, s, colour, width, ICONS[name]))


def round_button(name, glyph, colours, size=44, ring=False):
    top, bottom, edge = colours
    r = size / 2
    body = shade("g", top, bottom)
    if ring:  # hover: a soft halo so the change shows without relying on colour alone
        body += '<circle cx="%g" cy="%g" r="%g" fill="%s" opacity=".25"/>\n' % (r, r, r, top)
    inner = r - (3 if ring else 2)
    body += ('<circle cx="%g" cy="%g" r="%g" fill="url(#g)" stroke="%s" stroke-width="1"/>\n'
             % (r, r, inner, edge))
    body += ('<path d="M%g %g a%g %g 0 0 1 %g 0" fill="none" stroke="#fff" stroke-opacity=".35" '
             'stroke-width="1"/>\n' % (r - inner + 3, r - 1, inner - 3, inner - 3, 2 * (inner - 3)))
    g = size * 0.52
    body += icon(glyph, r - g / 2, r - g / 2, g)
    write(name, body, size, size)


NORMAL = {"blue": (BLUE_HI, BLUE, BLUE_DK), "green": (GREEN_HI, GREEN, GREEN_DK),
          "red": (RED_HI, RED, RED_DK), "grey": ("#cdd5dd", GREY, GREY_DK)}
HOVER = {"blue": ("#5b9be0", BLUE_HI, BLUE_DK), "green": ("#4cc67c", GREEN_HI, GREEN_DK),
         "red": ("#ea7066", RED_HI, RED_DK)}

skin = {}


def button(key, glyph, colour, size=44, disabled=False):
    base = key.lower()
    round_button(base, glyph, NORMAL[colour], size)
    skin[key] = base
    round_button(base + "_hover", glyph, HOVER[colour], size, ring=True)
    skin[key + "_HOVER"] = base + "_hover"
    if disabled:
        round_button(base + "_disabled", glyph, NORMAL["grey"], size)
        skin[key + "_DISABLED"] = base + "_disabled"


def score_bars():
    # One colour per band: red for weak, amber in the middle, green from the pass mark up.
    band_colours = {10: "#d64541", 20: "#dd5a3c", 30: "#e8743b", 40: "#ee8c35", 50: "#f0a030",
                    60: "#d9b531", 70: "#9cc43e", 80: "#5cb85c", 90: "#3ba55c", 100: "#2e9d5b"}

    def colour(p):
        return band_colours.get(p, "#2e9d5b")

    w, h = 100, 14
    for family, neutral in (("PB_COLOUR_", False), ("PB_NEUTRAL_", True)):
        for band in range(0, 101, 10):
            key = "%s%03d" % (family, band)
            fill = "#7d96b4" if neutral else colour(band)
            body = ('<rect x=".5" y=".5" width="%g" height="%g" rx="6.5" fill="#e6eaef" '
                    'stroke="#c3ccd6"/>\n' % (w - 1, h - 1))
            if band:
                fw = max(h - 2, (w - 2) * band / 100)
                body += shade("f", fill, fill)
                body += ('<rect x="1" y="1" width="%g" height="%g" rx="6" fill="%s"/>\n'
                         '<rect x="3" y="2.5" width="%g" height="3" rx="1.5" fill="#fff" '
                         'opacity=".3"/>\n' % (fw, h - 2, fill, max(0, fw - 4)))
            write(key.lower(), body, w, h)
            skin[key] = key.lower()


def htabs():
    w, h = 480, 34
    for count in (3, 4):
        for sel in range(1, count + 1):
            body = '<path d="M0 %g H%g" stroke="#aab6c2" stroke-width="1"/>\n' % (h - 0.5, w)
            tw = w / count
            for i in range(count):
                x = i * tw + 2
                tab_w = tw - 4
                if i + 1 == sel:
                    body += ('<path d="M%g %g V6 a5 5 0 0 1 5 -5 H%g a5 5 0 0 1 5 5 V%g" fill="#fff" '
                             'stroke="#aab6c2"/>\n<rect x="%g" y="1" width="%g" height="3" rx="1.5" '
                             'fill="%s"/>\n' % (x, h, x + tab_w - 5, h, x + 3, tab_w - 6, BLUE))
                else:
                    body += ('<path d="M%g %g V9 a5 5 0 0 1 5 -5 H%g a5 5 0 0 1 5 5 V%g" fill="#dfe5eb" '
                             'stroke="#b9c3ce"/>\n' % (x, h - 0.5, x + tab_w - 5, h - 0.5))
            key = "HTAB%d_%d" % (count, sel)
            write(key.lower(), body, w, h)
            skin[key] = key.lower()


def side_tabs():
    cell, w = 80, 84
    glyphs = ["home", "assessment", "themes", "sounds", "progress", "dictionary"]
    for sel in range(0, 7):
        body = '<rect width="%d" height="%d" fill="#e4e9ef"/>\n' % (w, cell * 6)
        for i, g in enumerate(glyphs):
            y = i * cell
            if i + 1 == sel:
                body += ('<rect x="4" y="%g" width="%g" height="%g" rx="8" fill="#fff"/>\n'
                         '<rect x="4" y="%g" width="4" height="%g" rx="2" fill="%s"/>\n'
                         % (y + 4, w - 4, cell - 8, y + 14, cell - 28, BLUE))
                body += icon(g, w / 2 - 16, y + cell / 2 - 16, 32, BLUE, 2)
            else:
                body += icon(g, w / 2 - 16, y + cell / 2 - 16, 32, INK, 1.8)
            if i:
                body += '<path d="M14 %g H%g" stroke="#cdd5dd"/>\n' % (y + 0.5, w - 14)
        key = "TAB%d_SELECTED" % sel if sel else "TABS_IMAGE"
        write(key.lower(), body, w, cell * 6)
        skin[key] = key.lower()


def avatars():
    for key, glyph, colours, size in (("THEMES_RP_TEACHER_SMALL", "teacher", NORMAL["blue"], 36),
                                      ("THEMES_RP_YOU_SMALL", "person", NORMAL["green"], 36),
                                      ("THEMES_RP_TEACHER", "teacher", NORMAL["blue"], 72),
                                      ("THEMES_RP_YOU", "person", NORMAL["green"], 72)):
        round_button(key.lower(), glyph, colours, size)
        skin[key] = key.lower()


def lesson_pictures():
    # Pictures of the large list rows (exercise and lesson types): rounded tiles with a line icon.
    for key, glyph, colours in (("THEMES_SENTENCES_IMAGE", "sentences", NORMAL["blue"]),
                                ("THEMES_WORDS_IMAGE", "words", NORMAL["blue"]),
                                ("THEMES_ROLEPLAY_IMAGE", "roleplay", NORMAL["green"]),
                                ("THEMES_VOCABULARY_IMAGE", "themes", NORMAL["blue"]),
                                ("THEMES_LISTENING_IMAGE", "listening", NORMAL["green"]),
                                ("SL_MINIMALPAIRS_IMAGE", "pairs", NORMAL["blue"])):
        top, bottom, edge = colours
        body = shade("g", top, bottom)
        body += ('<rect x="1" y="1" width="62" height="62" rx="14" fill="url(#g)" stroke="%s"/>\n'
                 % edge)
        body += icon(glyph, 14, 14, 36, "#fff", 2)
        write(key.lower(), body, 64, 64)
        skin[key] = key.lower()


def status():
    for key, glyph, colours in (("STATUS_PASSED", "check", NORMAL["green"]),
                                ("STATUS_FAILED", "cross", NORMAL["red"])):
        round_button(key.lower(), glyph, colours, 24)
        skin[key] = key.lower()


def logo():
    body = shade("g", "#4a90d9", BLUE_DK)
    body += '<rect x="10" y="6" width="140" height="140" rx="32" fill="url(#g)"/>\n'
    body += ('<path d="M44 40h72a14 14 0 0 1 14 14v36a14 14 0 0 1-14 14H78l-22 18v-18H44a14 14 0 0 '
             '1-14-14V54a14 14 0 0 1 14-14z" fill="#fff"/>\n')
    bars = [10, 22, 34, 18, 28, 12]
    for i, bh in enumerate(bars):
        x = 50 + i * 12
        body += ('<rect x="%g" y="%g" width="6" height="%g" rx="3" fill="%s"/>\n'
                 % (x, 72 - bh / 2, bh, GREEN if i in (2, 4) else BLUE))
    body += ('<text x="80" y="180" text-anchor="middle" font-family="DejaVu Sans, sans-serif" '
             'font-size="30" font-weight="bold" fill="%s">Varnolt</text>\n' % BLUE_DK)
    write("logo_image", body, 160, 192)
    skin["LOGO_IMAGE"] = "logo_image"


def language_buttons():
    langs = [("ENGLISH", "EN"), ("SPANISH", "ES"), ("GERMAN", "DE"), ("JAPANESE", "JA"),
             ("KOREAN", "KO"), ("TRAD_CHIN", "ZH-TW"), ("SIMP_CHIN", "ZH-CN"),
             ("ITALIAN", "IT"), ("FRENCH", "FR"), ("ARABIC", "AR")]
    for key, code in langs:
        body = shade("g", BLUE_HI, BLUE)
        body += '<rect x="1" y="1" width="94" height="42" rx="21" fill="url(#g)" stroke="%s"/>\n' % BLUE_DK
        body += icon("globe", 10, 10, 24)
        body += ('<text x="62" y="28" text-anchor="middle" font-family="DejaVu Sans, sans-serif" '
                 'font-size="15" font-weight="bold" fill="#fff">%s</text>\n' % code)
        name = "btn_lng_" + key.lower()
        write(name, body, 96, 44)
        skin["BTN_LNG_" + key] = name
    body = icon("globe", 4, 4, 56, BLUE, 1.6)
    write("btn_lng_show", body, 64, 64)
    skin["BTN_LNG_SHOW"] = "btn_lng_show"


def mouth():
    # Vowel chart background: the quadrilateral spans the mapping rectangle x 80..205, y 60..155.
    body = '<rect width="260" height="200" rx="10" fill="#f7f9fb" stroke="#cdd5dd"/>\n'
    body += ('<path d="M80 60H205V155H128Z" fill="#fff" stroke="%s" stroke-width="2" '
             'stroke-linejoin="round"/>\n' % GREY_DK)
    body += ('<path d="M96 92H205M112 124H205M142.5 60L166.5 155" stroke="#dde3e9" '
             'stroke-width="1.5"/>\n')
    write("mouth_image", body, 260, 200)
    skin["MOUTH_IMAGE"] = "mouth_image"


def main():
    button("BTN_OK", "check", "green")
    button("BTN_CANCEL", "cross", "red")
    button("BTN_DONE", "check", "blue")
    button("BTN_FINISH", "finish", "green")
    button("BTN_NEXT", "next", "blue", disabled=True)
    button("BTN_PREVIOUS", "previous", "blue")
    button("BTN_LOGIN", "login", "green", size=56)
    button("BTN_CREATE_USER", "adduser", "blue", size=56)
    button("BTN_HELP", "help", "blue", size=32)
    button("BTN_BACK", "back", "blue", size=32, disabled=True)
    button("BTN_LANGUAGE", "globe", "blue", size=32)
    button("BTN_WIZ", "guide", "blue", size=32)
    button("BTN_NOWIZ", "noguide", "blue", size=32)
    button("BTN_PLAY", "play", "blue", size=48, disabled=True)
    button("BTN_RECORD", "record", "red", size=48, disabled=True)
    button("BTN_PLAY_SMALL", "play", "blue", size=20)
    score_bars()
    htabs()
    side_tabs()
    avatars()
    status()
    lesson_pictures()
    logo()
    language_buttons()
    mouth()
    # The play and record buttons' normal pictures are named "..._ENABLED".
    for k in ("BTN_PLAY", "BTN_RECORD"):
        skin[k + "_ENABLED"] = skin.pop(k)
    # BTN_OK and BTN_CANCEL are named by the base skin (as PNG files rendered at build time).
    skin.pop("BTN_OK")
    skin.pop("BTN_CANCEL")
    if "--skin" in sys.argv:
        for key in sorted(skin):
            print("%s=[APPDIR]\\Data\\Skin\\%s.svg" % (key, skin[key]))


if __name__ == "__main__":
    main()

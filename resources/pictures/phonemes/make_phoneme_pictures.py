#!/usr/bin/env python3
"""Writes the US accent's phoneme pictures (SVG) beside this script and prints nothing.

  symbols/<key>.svg        the phoneme's symbol on a tile, 64 x 64 (vowels blue, consonants green,
                           sounds that are never judged grey)
  small/<key>.svg          the same for the lists and the vowel chart, 32 x 32, bolder
  mouth/mouth_<key>.svg    a side view of the mouth saying it, 200 x 200, facing left
  mouth_image.svg          the vowel chart's background: the quadrilateral on x 80..205, y 60..155

The keys are the ones the seeded PHONEMES table names its files by. Run it again after changing a
colour or a position; the SVGs it writes are kept in the repository and copied (and rendered to
PNG) by the build.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

VOWEL, VOWEL_DK = "#2f6fb3", "#24578d"
CONS, CONS_DK = "#2e9d5b", "#237a47"
OTHER, OTHER_DK = "#8c98a4", "#6b7683"
INK = "#44515e"
SKIN = "#f3d9c6"
SKIN_LINE = "#b98d74"
TONGUE = "#d9646b"
TONGUE_LINE = "#a8434b"

# key, symbol, kind, articulation
# vowels: (height 0 close .. 1 open, backness 0 front .. 1 back, rounded, glide target or None)
# consonants: (place, manner, voiced)
PHONEMES = [
    ("iy", "i\u02D0", "v", (0.0, 0.0, False, None)),
    ("ih", "\u026A", "v", (0.2, 0.15, False, None)),
    ("eh", "\u025B", "v", (0.55, 0.1, False, None)),
    ("ae", "\u00E6", "v", (0.9, 0.15, False, None)),
    ("ah", "\u028C", "v", (0.65, 0.65, False, None)),
    ("aa", "\u0251", "v", (1.0, 0.9, False, None)),
    ("ao", "\u0254", "v", (0.7, 1.0, True, None)),
    ("uh", "\u028A", "v", (0.2, 0.8, True, None)),
    ("uw", "u", "v", (0.0, 1.0, True, None)),
    ("er", "\u025D", "v", (0.45, 0.5, False, None)),
    ("ax", "\u0259", "v", (0.5, 0.5, False, None)),
    ("axr", "\u025A", "v", (0.5, 0.55, False, None)),
    ("ey", "e\u026A", "v", (0.4, 0.1, False, (0.15, 0.1))),
    ("ay", "a\u026A", "v", (0.95, 0.5, False, (0.2, 0.15))),
    ("oy", "\u0254\u026A", "v", (0.7, 1.0, True, (0.2, 0.15))),
    ("ow", "o\u028A", "v", (0.45, 0.95, True, (0.2, 0.85))),
    ("aw", "a\u028A", "v", (0.95, 0.5, False, (0.2, 0.85))),
    ("p", "p", "c", ("bilabial", "stop", False)),
    ("b", "b", "c", ("bilabial", "stop", True)),
    ("t", "t", "c", ("alveolar", "stop", False)),
    ("d", "d", "c", ("alveolar", "stop", True)),
    ("k", "k", "c", ("velar", "stop", False)),
    ("g", "g", "c", ("velar", "stop", True)),
    ("s", "s", "c", ("alveolar", "fricative", False)),
    ("z", "z", "c", ("alveolar", "fricative", True)),
    ("sh", "\u0283", "c", ("postalveolar", "fricative", False)),
    ("zh", "\u0292", "c", ("postalveolar", "fricative", True)),
    ("ch", "t\u0283", "c", ("postalveolar", "stop", False)),
    ("jh", "d\u0292", "c", ("postalveolar", "stop", True)),
    ("f", "f", "c", ("labiodental", "fricative", False)),
    ("v", "v", "c", ("labiodental", "fricative", True)),
    ("w", "w", "c", ("labiovelar", "approximant", True)),
    ("y", "j", "c", ("palatal", "approximant", True)),
    ("hh", "h", "c", ("glottal", "fricative", False)),
    ("th", "\u03B8", "c", ("dental", "fricative", False)),
    ("dh", "\u00F0", "c", ("dental", "fricative", True)),
    ("dx", "\u027E", "x", ("alveolar", "flap", True)),
    ("ph", "p\u02B0", "c", ("bilabial", "stop", False)),
    ("m", "m", "c", ("bilabial", "nasal", True)),
    ("th_asp", "t\u02B0", "c", ("alveolar", "stop", False)),
    ("n", "n", "c", ("alveolar", "nasal", True)),
    ("kh", "k\u02B0", "c", ("velar", "stop", False)),
    ("ng", "\u014B", "c", ("velar", "nasal", True)),
    ("r", "r", "c", ("retroflex", "approximant", True)),
    ("r_dev", "r\u0325", "c", ("retroflex", "approximant", False)),
    ("l", "l", "c", ("alveolar", "lateral", True)),
    ("l_dev", "l\u0325", "c", ("alveolar", "lateral", False)),
    ("dark_l", "\u026B", "c", ("alveolar", "lateral", True)),
    ("wh", "\u028D", "x", ("labiovelar", "approximant", False)),
    ("cy", "\u00E7", "x", ("palatal", "fricative", False)),
    ("q", "\u0294", "x", ("glottal", "stop", False)),
    ("closure", "\u2013", "x", ("rest", "stop", False)),
    ("silence", "\u2219", "x", ("rest", "silence", False)),
]


def write(path, body, w, h):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                % (w, h, w, h))
        f.write(body)
        f.write("</svg>\n")


def colours(kind):
    return {"v": (VOWEL, VOWEL_DK), "c": (CONS, CONS_DK)}.get(kind, (OTHER, OTHER_DK))


def tile(symbol, kind, size):
    fill, dark = colours(kind)
    r = size * 0.18
    font = size * (0.52 if len(symbol) == 1 else 0.42 if len(symbol) == 2 else 0.36)
    if size <= 32:
        font *= 1.12
    body = ('<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ffffff" stop-opacity=".22"/>'
            '<stop offset="1" stop-color="#000000" stop-opacity=".08"/></linearGradient></defs>\n')
    body += ('<rect x="1" y="1" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" stroke-width="%g"/>\n'
             % (size - 2, size - 2, r, fill, dark, 1.2 if size <= 32 else 1.6))
    body += '<rect x="1" y="1" width="%g" height="%g" rx="%g" fill="url(#g)"/>\n' % (size - 2, size - 2, r)
    body += ('<text x="%g" y="%g" font-family="DejaVu Sans, Noto Sans, sans-serif" font-size="%g" '
             'font-weight="%s" fill="#ffffff" text-anchor="middle">%s</text>\n'
             % (size / 2, size / 2 + font * 0.36, font, "bold" if size <= 32 else "normal", symbol))
    return body


# ---- the mouth ----------------------------------------------------------------------------------
# Side view facing left. Fixed parts: the head's outline, the nose, the palate and the teeth;
# moving parts: the lips, the velum, the tongue and the voice box.

HEAD = ("M58 12 C40 14 30 26 28 40 L16 62 C14 66 16 69 21 70 L30 71 "
        "C28 76 27 80 28 84 L26 88 "
        "C22 90 22 96 28 97 "
        "L30 112 C24 114 24 121 30 123 "
        "C30 140 34 156 46 164 C56 170 70 170 82 168 L96 166 "
        "C104 176 108 186 110 196")
NOSE_CAVITY = "M44 66 C70 58 110 58 140 66"
PALATE = "M46 90 C52 82 62 78 76 76 C96 74 116 74 132 78"


def lips(art):
    """Upper and lower lip paths for a way of holding the lips."""
    if art == "closed":
        upper = "M28 84 C24 88 22 93 26 96 L40 96"
        lower = "M26 97 C22 100 24 108 30 112 L42 104"
    elif art == "round":
        upper = "M28 84 C20 87 18 92 22 94 L40 93"
        lower = "M22 101 C18 104 20 110 30 112 L42 104"
    elif art == "labiodental":
        upper = "M28 84 C24 88 22 93 26 96 L40 96"
        lower = "M44 100 C36 100 30 104 30 112"
    elif art == "open":
        upper = "M28 84 C24 88 23 92 27 94 L40 94"
        lower = "M28 108 C24 111 25 116 30 120 L42 110"
    else:  # spread, slightly apart
        upper = "M28 84 C24 88 23 92 27 94 L40 94"
        lower = "M27 101 C23 104 24 110 30 114 L42 106"
    return upper, lower


def tongue(tip, body, open_jaw=0.0):
    """The tongue's outline: from its root in the throat up the back to the highest point of its
    body, forward over the blade to the tip, then back along the floor of the mouth."""
    tx, ty = tip
    bx, by = body
    floor = 128 + 8 * open_jaw
    return ("M124 170 C126 150 %g %g %g %g C%g %g %g %g %g %g "
            "C%g %g %g %g %g %g C%g %g 100 %g 110 %g C116 %g 121 160 124 170 Z"
            % (bx + 24, by + 12, bx, by,
               bx - 16, by - 2, tx + 16, ty - 5, tx, ty,
               tx - 3, ty + 5, tx + 2, ty + 11, tx + 10, ty + 11,
               tx + 30, floor + 2, floor + 10, floor + 18, floor + 22))


def vowel_position(height, backness):
    # Front-close near the hard palate, back-open low in the pharynx.
    bx = 78 + 44 * backness
    by = 86 + 30 * height
    return bx, by


def mouth(key, kind, art):
    lip_art = "spread"
    velum_down = False
    voiced = True
    jaw = 0.0
    marks = ""
    if kind == "v":
        height, backness, rounded, glide = art
        bx, by = vowel_position(height, backness)
        tip = (50, 112 + 6 * height)
        tng = tongue(tip, (bx, by), open_jaw=height)
        lip_art = "round" if rounded else ("open" if height > 0.6 else "spread")
        jaw = height
        if glide:
            gx, gy = vowel_position(glide[0], glide[1])
            marks += ('<path d="M%g %g L%g %g" stroke="%s" stroke-width="2.2" stroke-dasharray="4 3" '
                      'fill="none" marker-end="url(#arrow)"/>\n' % (bx, by - 8, gx, gy - 8, VOWEL_DK))
    else:
        place, manner, voiced = art
        rest_tip, rest_body = (50, 114), (96, 104)
        tip, body = rest_tip, rest_body
        gap = 0 if manner in ("stop", "nasal", "lateral", "flap") else 4
        if place == "bilabial":
            lip_art = "closed"
        elif place == "labiodental":
            lip_art = "labiodental"
        elif place == "dental":
            tip, body = (40, 100), (90, 104)
        elif place == "alveolar":
            tip, body = (58, 85 + gap), (92, 100)
            if key == "dark_l":
                body = (118, 92)
        elif place == "postalveolar":
            tip, body = (66, 84 + gap), (96, 92)
        elif place == "retroflex":
            tip, body = (70, 82), (104, 98)
            lip_art = "round"
        elif place == "palatal":
            tip, body = (50, 112), (88, 82 + gap)
        elif place == "velar":
            tip, body = (50, 114), (120, 80 + gap)
        elif place == "labiovelar":
            tip, body = (50, 114), (118, 86)
            lip_art = "round"
        elif place == "glottal":
            lip_art = "open" if manner == "fricative" else "spread"
        if place == "rest" and manner == "silence":
            lip_art = "closed"
        velum_down = manner == "nasal"
        tng = tongue(tip, body)
        if manner == "fricative":
            # The narrow gap where the air is pushed through.
            ax, ay = (tip if place not in ("palatal", "velar") else body)
            if place == "labiodental":
                ax, ay = 40, 100
            if place == "glottal":
                ax, ay = 118, 178
            marks += ('<path d="M%g %g q4 -3 8 0 t8 0 t8 0" stroke="%s" stroke-width="1.6" fill="none" '
                      'transform="translate(-30 -6)"/>\n' % (ax, ay, INK))
        if manner == "nasal":
            marks += ('<path d="M128 80 C118 66 96 62 66 66 L40 70" stroke="%s" stroke-width="2.2" '
                      'stroke-dasharray="4 3" fill="none" marker-end="url(#arrow)"/>\n' % CONS_DK)
        if manner == "lateral":
            marks += ('<path d="M92 118 q-10 8 -30 4" stroke="%s" stroke-width="1.8" stroke-dasharray="3 3" '
                      'fill="none" marker-end="url(#arrow)"/>\n' % CONS_DK)

    upper, lower = lips(lip_art)
    velum = ("M132 78 C140 80 144 88 140 100" if not velum_down else "M132 78 C138 84 138 96 130 104")
    body = ('<defs><marker id="arrow" viewBox="0 0 10 10" refX="7" refY="5" markerWidth="5" '
            'markerHeight="5" orient="auto-start-reverse"><path d="M0 0L10 5L0 10z" fill="%s"/></marker>'
            '</defs>\n' % INK)
    body += '<rect x="1" y="1" width="198" height="198" rx="14" fill="#f7f9fb" stroke="#cdd5dd"/>\n'
    # Head and throat.
    body += ('<path d="%s L170 196 L170 120 C170 70 150 30 110 16 C92 10 74 10 58 12 Z" fill="%s" '
             'stroke="none"/>\n' % (HEAD, SKIN))
    body += '<path d="%s" fill="none" stroke="%s" stroke-width="2" stroke-linejoin="round"/>\n' % (HEAD, SKIN_LINE)
    # The mouth and throat cavity.
    body += ('<path d="M40 94 C60 96 100 84 132 80 C146 84 150 96 150 120 L150 196 L126 196 '
             'C124 170 118 150 100 136 C80 124 56 118 42 110 Z" fill="#8c3b3f" opacity=".88"/>\n')
    body += ('<path d="%s" fill="none" stroke="#c9a995" stroke-width="5" stroke-linecap="round" opacity=".5"/>\n'
             % NOSE_CAVITY)
    # Palate and velum.
    body += ('<path d="%s" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>\n'
             % (PALATE, "#e8c2ae"))
    body += ('<path d="%s" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round"/>\n'
             % (velum, "#e8b0a0"))
    # Teeth.
    body += '<path d="M40 86 L48 86 L47 97 L41 97 Z" fill="#ffffff" stroke="#c8cdd2"/>\n'
    body += ('<path d="M42 %g L48 %g L49 %g L43 %g Z" fill="#ffffff" stroke="#c8cdd2"/>\n'
             % (104 + 6 * jaw, 104 + 6 * jaw, 113 + 6 * jaw, 113 + 6 * jaw))
    # Tongue.
    body += '<path d="%s" fill="%s" stroke="%s" stroke-width="1.8" stroke-linejoin="round"/>\n' % (
        tng, TONGUE, TONGUE_LINE)
    # Lips.
    for path in (upper, lower):
        body += ('<path d="%s" fill="none" stroke="#c25f5f" stroke-width="6" stroke-linecap="round" '
                 'stroke-linejoin="round"/>\n' % path)
    # Voice box: a wave when the voice is on, a straight line when it is off.
    if voiced:
        body += ('<path d="M132 176 l4 -6 l4 12 l4 -12 l4 12 l4 -6" fill="none" stroke="%s" '
                 'stroke-width="2.2" stroke-linejoin="round"/>\n' % INK)
    else:
        body += '<path d="M132 176 h24" stroke="%s" stroke-width="2.2" stroke-dasharray="3 3"/>\n' % INK
    body += marks
    return body


def chart_background():
    # The vowel quadrilateral on the mapping rectangle: front (high F2) on the left, back on the
    # right, close (low F1) at the top, open at the bottom.
    body = '<rect x="1" y="1" width="258" height="198" rx="10" fill="#f7f9fb" stroke="#cdd5dd"/>\n'
    body += ('<path d="M80 60H205V155H128Z" fill="#ffffff" stroke="#98a4b0" stroke-width="2" '
             'stroke-linejoin="round"/>\n')
    body += ('<path d="M96 92H205M112 124H205M142.5 60L166.5 155" stroke="#dde3e9" '
             'stroke-width="1.5" fill="none"/>\n')
    text = ('<text x="%g" y="%g" font-family="DejaVu Sans, Noto Sans, sans-serif" font-size="10" '
            'fill="#6b7683" text-anchor="%s">%s</text>\n')
    body += text % (80, 50, "middle", "front")
    body += text % (205, 50, "middle", "back")
    body += text % (72, 63, "end", "close")
    body += text % (120, 171, "end", "open")
    body += ('<path d="M18 184 C40 176 70 176 92 184" stroke="#c9a995" stroke-width="2" fill="none"/>\n'
             '<text x="55" y="196" font-family="DejaVu Sans, Noto Sans, sans-serif" font-size="9" '
             'fill="#6b7683" text-anchor="middle">lips</text>\n')
    return body


def main():
    for key, symbol, kind, art in PHONEMES:
        write(os.path.join(HERE, "symbols", key + ".svg"), tile(symbol, kind, 64), 64, 64)
        write(os.path.join(HERE, "small", key + ".svg"), tile(symbol, kind, 32), 32, 32)
        write(os.path.join(HERE, "mouth", "mouth_" + key + ".svg"), mouth(key, kind, art), 200, 200)
    write(os.path.join(HERE, "mouth_image.svg"), chart_background(), 260, 200)


if __name__ == "__main__":
    main()

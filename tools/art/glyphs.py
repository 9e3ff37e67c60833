#!/usr/bin/python3
"""Turns a label or digit into SVG path data for switch/res/art/parts.svg.

The artwork keeps its lettering as outlines so that every machine renders the
same pixels; run this only when a label, the font or the letter size changes,
and paste the printed path into parts.svg.

    /usr/bin/python3 tools/art/glyphs.py TEXT CAP_HEIGHT [TRACKING] [FONT]

The path is centred on x = 0 with its baseline on y = 0, so a <use> places it
by the centre of its baseline. Needs python3-fonttools (Debian package).
"""
import sys

try:
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("glyphs.py needs fontTools: apt-get install python3-fonttools")

DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"


def text_path(text, cap_height, tracking=0.0, font_path=DEFAULT_FONT):
    font = TTFont(font_path)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    # The height of H, not a table value: older fonts leave the cap height out.
    scale = cap_height / font["glyf"][cmap[ord("H")]].yMax
    names = [cmap[ord(ch)] for ch in text]
    # Ink extents rather than advances, so the label centres on what is seen.
    bounds = font["glyf"]
    advances = []
    pen_x = 0.0
    for name in names:
        advances.append(pen_x)
        pen_x += glyphs[name].width * scale + tracking
    first = bounds[names[0]]
    last = bounds[names[-1]]
    left = advances[0] + first.xMin * scale
    right = advances[-1] + last.xMax * scale
    shift = -(left + right) / 2
    pen = SVGPathPen(glyphs, ntos=lambda v: f"{v:.2f}".rstrip("0").rstrip("."))
    for name, x in zip(names, advances):
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x + shift, 0)))
    return pen.getCommands(), right - left


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    text = sys.argv[1]
    cap = float(sys.argv[2])
    tracking = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    font = sys.argv[4] if len(sys.argv) > 4 else DEFAULT_FONT
    path, width = text_path(text, cap, tracking, font)
    print(f"<!-- {text}: cap height {cap}, tracking {tracking}, width {width:.1f} -->")
    print(f'<path d="{path}"/>')


if __name__ == "__main__":
    main()

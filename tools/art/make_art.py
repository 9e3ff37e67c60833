#!/usr/bin/python3
"""Regenerates the overlay bitmaps of Switch and the contact sheet.

    /usr/bin/python3 tools/art/make_art.py [--check]

For each scaling (100, 125, 150 and 200 %) renders every picture of
switch/res/art/ twice (unselected and selected tile), builds the background
190 and the resolution tiles 191/192 pixel by pixel, checks every result and
writes switch/res/bitmaps/<id>.bmp (100 %) or <id>.png (the larger sets) and
docs/icons.png. With --check it only verifies the committed bitmaps.

Needs rsvg-convert (Debian librsvg2-bin) and PIL (Debian python3-pil).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("make_art.py needs PIL: apt-get install python3-pil (run with /usr/bin/python3)")

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RES = os.path.join(ROOT, "switch", "res")
ART = os.path.join(RES, "art")
BITMAPS = os.path.join(RES, "bitmaps")
SHEET = os.path.join(ROOT, "docs", "icons.png")
SWITCH_RC = os.path.join(RES, "Switch.rc")
ARTWORK_H = os.path.join(ROOT, "switch", "view", "Artwork.h")

# One set of bitmaps per scaling: (DPI, id offset, how it is stored), as
# kArtworkSets of switch/view/Artwork.h (checked). The 100 % set has the ids of
# resource.h and stays uncompressed 24-bit BITMAP resources; the larger sets,
# nine tenths of the pixels, are PNG resources.
SETS = [(96, 0, "Bitmap"), (120, 1000, "Png"), (144, 2000, "Png"), (192, 3000, "Png")]
# Per format: the resource type in Switch.rc and the file extension.
FORMATS = {"Bitmap": ("BITMAP", "bmp"), "Png": ("PNG", "png")}
BASE_DPI = 96


def scale(length, dpi):
    """A 100 % length at this DPI, to the nearest pixel, halves up: ScaleToDpi
    of switch/view/Dpi.h, by which the overlay lays out what it draws."""
    return (length * dpi + BASE_DPI // 2) // BASE_DPI

MID_BLUE = (125, 172, 205)  # frame, selected tile, drawing on the unselected tile
PALE_BLUE = (227, 241, 250)  # unselected tile
WHITE = (255, 255, 255)
MAGENTA = (255, 0, 255)  # colour key of the overlay
DESKTOP = (58, 72, 88)  # what the contact sheet shows through the key colour
FRAME = 3
TILE = 80

# The sources draw the unselected tile: ink on paper. The selected tile is the
# same drawing with white ink on mid-blue paper.
INK = "#7DACCD"
PAPER = "#E3F1FA"
SELECTED_COLOURS = {INK: "#FFFFFF", PAPER: "#7DACCD"}

# Picture -> (unselected id, selected id), in the order of the contact sheet.
PICTURES = [
    ("single-lcd", 177, 178),
    ("single-dsub", 173, 174),
    ("single-hdmi", 175, 176),
    ("clone-lcd-dsub", 161, 162),
    ("extend-lcd-dsub", 167, 168),
    ("extend-dsub-lcd", 180, 181),
    ("clone-lcd-hdmi", 163, 164),
    ("extend-lcd-hdmi", 169, 170),
    ("extend-hdmi-lcd", 182, 183),
    ("clone-lcd-widi", 197, 194),
    ("extend-lcd-widi", 198, 195),
    ("extend-widi-lcd", 199, 196),
    ("extend-all", 171, 172),
    ("clone-all", 165, 166),
    ("external-only", 186, 187),
]
BACKGROUND = 190
RESOLUTION_ON = 191
RESOLUTION_OFF = 192
RESOURCE_H = os.path.join(RES, "resource.h")

# Background 190: a white square with elliptic corners, hard-edged against the
# key colour. The corners stay inside the corner pieces the overlay copies 1:1
# (30 x 30 at 100 %), so the stretched edge and middle pieces are plain white.
# The ellipse runs through the centres of the outermost pixels of the straight
# parts, so at 100 % those parts are exactly x = 28..107 on the top and bottom
# rows and y = 30..105 on the left and right columns.
BG_SIZE = 136
BG_CORNER_W = 28
BG_CORNER_H = 30  # also the size of the corner pieces


class Geometry:
    """The sizes of one set."""

    def __init__(self, dpi):
        self.dpi = dpi
        self.tile = scale(TILE, dpi)
        # Rounded down: the drawing keeps its 3 px from the edge at 100 %, and a
        # frame rounded up would cover its scaled edge.
        self.frame = FRAME * dpi // BASE_DPI
        self.bg = scale(BG_SIZE, dpi)
        self.corner_w = scale(BG_CORNER_W, dpi)
        self.corner_h = scale(BG_CORNER_H, dpi)
        self.percent = dpi * 100 // BASE_DPI


def background_pixel(x, y, g):
    x = min(x, g.bg - 1 - x)
    y = min(y, g.bg - 1 - y)
    if x >= g.corner_w or y >= g.corner_h:
        return WHITE
    dx = (x + 0.5 - g.corner_w) / (g.corner_w - 0.5)
    dy = (y + 0.5 - g.corner_h) / (g.corner_h - 0.5)
    return WHITE if dx * dx + dy * dy <= 1.0 else MAGENTA


def make_background(g):
    image = Image.new("RGB", (g.bg, g.bg))
    image.putdata([background_pixel(x, y, g) for y in range(g.bg) for x in range(g.bg)])
    return image


def framed_tile(inner, g):
    image = Image.new("RGB", (g.tile, g.tile), MID_BLUE)
    image.paste(inner, (g.frame, g.frame))
    return image


def prepare_sources(work):
    """Copies the sources twice: as drawn (unselected) and with the selected
    colours, so that <use> references resolve inside each copy."""
    folders = {}
    for selected in (False, True):
        folder = os.path.join(work, "on" if selected else "off")
        os.makedirs(folder)
        for name in os.listdir(ART):
            if not name.endswith(".svg"):
                continue
            with open(os.path.join(ART, name), encoding="utf-8") as f:
                text = f.read()
            if selected:
                pattern = "|".join(map(re.escape, SELECTED_COLOURS))
                text = re.sub(pattern, lambda m: SELECTED_COLOURS[m.group(0).upper()], text, flags=re.IGNORECASE)
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        folders[selected] = folder
    return folders


def render(picture, selected, folders, g):
    """Renders one picture at the set's tile size into its tile: the vector
    sources drawn afresh at every size, never a bitmap scaled."""
    folder = folders[selected]
    png = os.path.join(folder, f"{picture}-{g.dpi}.png")
    subprocess.run(
        ["rsvg-convert", "-w", str(g.tile), "-h", str(g.tile), "-o", png, os.path.join(folder, picture + ".svg")],
        check=True,
    )
    with Image.open(png) as image:
        rendered = image.convert("RGB")
    if selected:
        return rendered
    # The frame is painted over the rendering; check it hides nothing.
    check_border_plain(rendered, PALE_BLUE, f"{picture} (unselected, {g.percent} %)", g)
    return framed_tile(rendered.crop((g.frame, g.frame, g.tile - g.frame, g.tile - g.frame)), g)


def write_bmp(path, image):
    """24 bits per pixel, BI_RGB, bottom-up, rows padded to four bytes."""
    width, height = image.size
    stride = (width * 3 + 3) & ~3
    pixels = image.load()
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixels[x, y]
            row += bytes((b, g, r))
        row += bytes(stride - width * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(file_header + info_header + data)


def read_bmp(path):
    """Reads back what write_bmp writes and nothing else."""
    with open(path, "rb") as f:
        data = f.read()
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    header, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    fail = []
    if magic != b"BM" or size != len(data):
        fail.append("not a complete BMP file")
    if header != 40 or planes != 1 or bits != 24 or compression != 0:
        fail.append(f"header {header}, planes {planes}, {bits} bpp, compression {compression}")
    if height <= 0:
        fail.append("not bottom-up")
    if fail:
        raise ValueError(f"{path}: " + "; ".join(fail))
    stride = (width * 3 + 3) & ~3
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    for row in range(height):
        start = offset + row * stride
        for x in range(width):
            b, g, r = data[start + 3 * x:start + 3 * x + 3]
            pixels[x, height - 1 - row] = (r, g, b)
    return image


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_IHDR = (8, 2, 0, 0, 0)  # bit depth 8, RGB, deflate, filter method 0, not interlaced


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, image):
    """8-bit RGB without alpha, every row unfiltered (the flat artwork deflates
    best so: 125 KB for the three larger sets against 172 KB with adaptive
    filters), and no chunk but IHDR, IDAT and IEND: a gAMA, cHRM, sRGB or iCCP
    chunk lets a decoder convert the colours, and the key colour must stay exact."""
    width, height = image.size
    raw = image.tobytes()
    stride = 3 * width
    rows = b"".join(b"\0" + raw[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as f:
        f.write(PNG_SIGNATURE + png_chunk(b"IHDR", struct.pack(">II", width, height) + bytes(PNG_IHDR)) +
                png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def read_png(path):
    """Reads back what write_png writes and nothing else: any other chunk, a
    filtered row or a damaged byte is an error."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError(f"{path}: not a PNG file")
    chunks = []
    at = len(PNG_SIGNATURE)
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) != length or len(crc) != 4 or struct.unpack(">I", crc)[0] != zlib.crc32(kind + body):
            raise ValueError(f"{path}: chunk {kind!r} damaged")
        chunks.append((kind, body))
        at += 12 + length
    kinds = [kind for kind, _ in chunks]
    if len(kinds) < 3 or kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or set(kinds[1:-1]) != {b"IDAT"}:
        raise ValueError(f"{path}: chunks {[k.decode('latin-1') for k in kinds]}, not IHDR, IDAT, IEND only")
    width, height = struct.unpack_from(">II", chunks[0][1])
    if len(chunks[0][1]) != 13 or tuple(chunks[0][1][8:]) != PNG_IHDR:
        raise ValueError(f"{path}: header {tuple(chunks[0][1][8:])}, not 8-bit RGB, not interlaced")
    rows = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = 3 * width + 1
    if len(rows) != height * stride:
        raise ValueError(f"{path}: {len(rows)} bytes of pixels for {width} x {height}")
    filtered = [y for y in range(height) if rows[y * stride] != 0]
    if filtered:
        raise ValueError(f"{path}: row {filtered[0]} is filtered")
    pixels = b"".join(rows[y * stride + 1:(y + 1) * stride] for y in range(height))
    return Image.frombytes("RGB", (width, height), pixels)


def set_file(bitmap_id, fmt):
    """The file of a bitmap of a set, relative to switch/res."""
    return f"bitmaps/{bitmap_id}.{FORMATS[fmt][1]}"


def write_bitmap(path, image, fmt):
    """Writes one bitmap in its set's format and reads it back, by our own
    reader and, for a PNG, by PIL's decoder too."""
    (write_bmp if fmt == "Bitmap" else write_png)(path, image)
    if read_bitmap(path, fmt).tobytes() != image.tobytes():
        raise ValueError(f"{path}: does not read back")


def read_bitmap(path, fmt):
    if fmt == "Bitmap":
        return read_bmp(path)
    image = read_png(path)
    with Image.open(path) as decoded:
        if decoded.mode != "RGB" or decoded.tobytes() != image.tobytes():
            raise ValueError(f"{path}: PIL decodes other pixels ({decoded.mode})")
    return image


def check_border_plain(image, colour, what, g):
    pixels = image.load()
    last = g.tile - 1
    for y in range(g.tile):
        for x in range(g.tile):
            if min(x, y, last - x, last - y) < g.frame and pixels[x, y] != colour:
                raise ValueError(f"{what}: drawing reaches the frame at ({x}, {y})")


def near_key(colour):
    # The overlay keys out magenta with green up to 2; keep every drawn pixel
    # far from it so no blend ever comes close.
    r, g, b = colour
    return r > 200 and b > 200 and g < 100


def off_palette(colour, ink, paper):
    """Whether colour is not a blend of ink and paper (anti-aliasing makes
    only those); catches a part drawn without its fill, for instance."""
    span = [i - p for i, p in zip(ink, paper)]
    t = sum(s * (c - p) for s, c, p in zip(span, colour, paper)) / sum(s * s for s in span)
    return not -0.01 <= t <= 1.01 or any(abs(p + t * s - c) > 3 for s, c, p in zip(span, colour, paper))


def check_tile(image, selected, what, g):
    if image.size != (g.tile, g.tile):
        raise ValueError(f"{what}: size {image.size}")
    check_border_plain(image, MID_BLUE, what, g)
    pixels = image.load()
    ink, paper = (WHITE, MID_BLUE) if selected else (MID_BLUE, PALE_BLUE)
    if pixels[g.frame, g.frame] != paper:
        raise ValueError(f"{what}: tile colour {pixels[g.frame, g.frame]}")
    colours = set(image.getdata())
    keyed = [c for c in colours if near_key(c)]
    if keyed:
        raise ValueError(f"{what}: colours near the key {keyed[:4]}")
    stray = [c for c in colours if off_palette(c, ink, paper)]
    if stray:
        raise ValueError(f"{what}: colours outside the tile's two colours {stray[:4]}")
    if ink not in colours:
        raise ValueError(f"{what}: no drawing")


def check_background(image, g):
    what = f"190 at {g.percent} %"
    if image.size != (g.bg, g.bg):
        raise ValueError(f"{what}: size {image.size}")
    pixels = image.load()
    last = g.bg - 1
    for y in range(g.bg):
        for x in range(g.bg):
            p = pixels[x, y]
            if p not in (WHITE, MAGENTA):
                raise ValueError(f"{what}: ({x}, {y}) is {p}, neither white nor magenta")
            if p != pixels[last - x, y] or p != pixels[x, last - y]:
                raise ValueError(f"{what}: not symmetric at ({x}, {y})")
            corner = min(x, last - x) < g.corner_h and min(y, last - y) < g.corner_h
            if p == MAGENTA and not corner:
                raise ValueError(f"{what}: magenta outside the corners at ({x}, {y})")
    top = [x for x in range(g.bg) if pixels[x, 0] == WHITE]
    left = [y for y in range(g.bg) if pixels[0, y] == WHITE]
    if top != list(range(g.corner_w, g.bg - g.corner_w)):
        raise ValueError(f"{what}: top edge runs {top[0]}..{top[-1]}")
    if left != list(range(g.corner_h, g.bg - g.corner_h)):
        raise ValueError(f"{what}: left edge runs {left[0]}..{left[-1]}")
    # Each row and column of the panel is one white run: no holes, no islands.
    for i in range(g.bg):
        for line in ([pixels[x, i] for x in range(g.bg)], [pixels[i, y] for y in range(g.bg)]):
            runs = "".join("w" if p == WHITE else "m" for p in line).strip("m")
            if "m" in runs:
                raise ValueError(f"{what}: line {i} has a gap in the panel")


def check_resolution_tiles(on, off, g):
    if on.size != (g.tile, g.tile) or set(on.getdata()) != {MID_BLUE}:
        raise ValueError(f"191 at {g.percent} %: not a solid mid-blue {g.tile} x {g.tile} tile")
    check_tile(off, False, f"192 at {g.percent} %", g)
    if set(off.getdata()) != {MID_BLUE, PALE_BLUE}:
        raise ValueError(f"192 at {g.percent} %: not a plain framed tile")


def overlay_mock(bitmaps, patterns, resolutions, selected):
    """The overlay as the program composes it: the seven background pieces
    (corners 1:1, edges and middle stretched), then one row of pattern icons
    and one of resolution icons, 86 apart, and the key colour showing the
    desktop. selected is the highlighted index of the combined list."""
    background = bitmaps[BACKGROUND]
    width = 86 * max(len(patterns), len(resolutions)) + 62
    height = 136 * (1 + (1 if resolutions else 0))
    panel = Image.new("RGB", (width, height), MAGENTA)
    pieces = [
        ((0, 0, 30, 30), (0, 0, 30, 30)),
        ((0, 30, 30, height - 60), (0, 30, 30, 70)),
        ((0, height - 30, 30, 30), (0, 105, 30, 30)),
        ((30, 0, width - 60, height), (30, 0, 70, 130)),
        ((width - 30, 0, 30, 30), (105, 0, 30, 30)),
        ((width - 30, 30, 30, height - 60), (105, 30, 30, 70)),
        ((width - 30, height - 30, 30, 30), (105, 105, 30, 30)),
    ]
    for (dx, dy, dw, dh), (sx, sy, sw, sh) in pieces:
        piece = background.crop((sx, sy, sx + sw, sy + sh)).resize((dw, dh), Image.NEAREST)
        panel.paste(piece, (dx, dy))
    for n, (off_id, on_id) in enumerate(patterns):
        panel.paste(bitmaps[on_id if n == selected else off_id], (86 * n + 34, 28))
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 19)
    draw = ImageDraw.Draw(panel)
    for n, (w, h) in enumerate(resolutions):
        x, y = 86 * n + 34, 164
        on = len(patterns) + n == selected
        panel.paste(bitmaps[RESOLUTION_ON if on else RESOLUTION_OFF], (x, y))
        for line, text in enumerate((str(w), "\u00d7", str(h))):
            draw.text((x + 40, y + 6 + 20 * line), text, fill=PALE_BLUE if on else MID_BLUE, font=font, anchor="mt")
    mask = Image.new("L", panel.size)
    mask.putdata([0 if p == MAGENTA else 255 for p in panel.getdata()])
    shown = Image.new("RGB", panel.size, DESKTOP)
    shown.paste(panel, (0, 0), mask)
    return shown


def contact_sheet(rows, bitmaps):
    """Every bitmap at its four sizes side by side, 1:1, with its ids; then
    four overlays at 100 %, 1:1. rows: (caption, ids, images) per bitmap, the
    images in the order of SETS."""
    font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    font = ImageFont.truetype(font_path, 13)
    small = ImageFont.truetype(font_path, 11)
    ink = (40, 48, 56)
    gap = 8
    cells = []
    for caption, ids, images in rows:
        width = sum(image.width for image in images) + gap * (len(images) - 1)
        height = max(image.height for image in images) + 20
        cells.append((caption, ids, images, width, height))
    # Two bitmaps to a line (a picture's unselected and selected tile), the background alone.
    lines = []
    for cell in cells:
        if lines and len(lines[-1]) < 2 and cell[4] == lines[-1][0][4]:
            lines[-1].append(cell)
        else:
            lines.append([cell])
    ids = {picture: (off_id, on_id) for picture, off_id, on_id in PICTURES}
    all_wired = ["single-lcd", "single-hdmi", "clone-lcd-hdmi", "extend-lcd-hdmi", "extend-hdmi-lcd",
                 "single-dsub", "clone-lcd-dsub", "extend-lcd-dsub", "extend-dsub-lcd"]
    wireless = ["single-lcd", "single-hdmi", "clone-lcd-widi", "extend-lcd-widi", "extend-widi-lcd"]
    dsub = ["single-lcd", "single-dsub", "clone-lcd-dsub", "extend-lcd-dsub", "extend-dsub-lcd"]
    # Three or more displays: the arrangements over all of them follow the pair patterns.
    every = all_wired + ["extend-all", "clone-all", "external-only"]
    big = overlay_mock(bitmaps, [ids[p] for p in all_wired], [], 6)
    many = overlay_mock(bitmaps, [ids[p] for p in every], [], 9)
    left = overlay_mock(bitmaps, [ids[p] for p in wireless], [], 3)
    right = overlay_mock(bitmaps, [ids[p] for p in dsub], [(1024, 768), (800, 600), (640, 480)], 5)
    cells_w = max(sum(cell[3] for cell in line) + 3 * gap * (len(line) - 1) for line in lines) + 32
    sheet_w = max(cells_w, many.width + 32, left.width + right.width + 48)
    percents = " / ".join(f"{dpi * 100 // BASE_DPI} %" for dpi, _, _ in SETS)
    y = 30
    top = y + sum(line[0][4] + gap for line in lines) + 30
    below = top + big.height + 16 + many.height + 16
    sheet_h = below + max(left.height, right.height) + 16
    sheet = Image.new("RGB", (sheet_w, sheet_h), (244, 246, 248))
    draw = ImageDraw.Draw(sheet)
    draw.text((16, 8), f"Each bitmap 1:1 at {percents}, drawn afresh from the sources at every size", fill=ink, font=font)
    for line in lines:
        x = 16
        for caption, cell_ids, images, width, height in line:
            at = x
            for image in images:
                sheet.paste(image, (at, y + height - 20 - image.height))
                at += image.width + gap
            draw.text((x, y + height - 16), f"{' / '.join(map(str, cell_ids))}  {caption}", fill=ink, font=small)
            x += width + 3 * gap
        y += line[0][4] + gap
    draw.text((16, top - 22), "1:1 at 100 % as the overlay shows them (the program's text colours; the font stands in for Arial Black)",
              fill=ink, font=font)
    sheet.paste(big, (16, top))
    sheet.paste(many, (16, top + big.height + 16))
    sheet.paste(left, (16, below))
    sheet.paste(right, (16 + left.width + 16, below))
    return sheet


def made_ids():
    """The 100 % ids of every bitmap, in the order of the contact sheet, with its caption."""
    made = []
    for picture, off_id, on_id in PICTURES:
        made.append((off_id, picture + " off"))
        made.append((on_id, picture + " on"))
    made += [(RESOLUTION_OFF, "resolution off"), (RESOLUTION_ON, "resolution on"), (BACKGROUND, "background")]
    return made


def make_set(g, folders):
    """Every bitmap of one set, checked, by its 100 % id."""
    tiles = {}
    for picture, off_id, on_id in PICTURES:
        off = render(picture, False, folders, g)
        on = render(picture, True, folders, g)
        check_tile(off, False, f"{off_id} {picture} at {g.percent} %", g)
        check_tile(on, True, f"{on_id} {picture} at {g.percent} %", g)
        tiles[off_id] = off
        tiles[on_id] = on
    background = make_background(g)
    check_background(background, g)
    resolution_on = Image.new("RGB", (g.tile, g.tile), MID_BLUE)
    inner = g.tile - 2 * g.frame
    resolution_off = framed_tile(Image.new("RGB", (inner, inner), PALE_BLUE), g)
    check_resolution_tiles(resolution_on, resolution_off, g)
    tiles[BACKGROUND] = background
    tiles[RESOLUTION_ON] = resolution_on
    tiles[RESOLUTION_OFF] = resolution_off
    return tiles


def build():
    check_ids()
    sets = {}
    with tempfile.TemporaryDirectory() as work:
        folders = prepare_sources(work)
        for dpi, offset, _ in SETS:
            sets[offset] = make_set(Geometry(dpi), folders)
    os.makedirs(BITMAPS, exist_ok=True)
    for _, offset, fmt in SETS:
        for bitmap_id, image in sets[offset].items():
            write_bitmap(os.path.join(RES, set_file(bitmap_id + offset, fmt)), image, fmt)
    rows = [(caption, [bitmap_id + offset for _, offset, _ in SETS], [sets[offset][bitmap_id] for _, offset, _ in SETS])
            for bitmap_id, caption in made_ids()]
    contact_sheet(rows, sets[0]).save(SHEET, optimize=True)
    print(f"wrote {sum(map(len, sets.values()))} bitmaps to {BITMAPS} and {SHEET}")


def check_ids():
    """Every bitmap id of resource.h is made here, and nothing else; the sets are
    those of Artwork.h; Switch.rc lists every bitmap of every set from its file
    bitmaps/<id>.bmp or .png, as the resource type of its set, and nothing else."""
    with open(RESOURCE_H, encoding="utf-8") as f:
        names = {name: int(v) for name, v in re.findall(r"^#define (IDB_\w+) (\d+)", f.read(), flags=re.MULTILINE)}
    declared = set(names.values())
    made = {bitmap_id for bitmap_id, _ in made_ids()}
    if declared != made:
        raise ValueError(f"ids of resource.h not made: {sorted(declared - made)}, made but not declared: {sorted(made - declared)}")
    with open(ARTWORK_H, encoding="utf-8") as f:
        table = re.search(r"kArtworkSets\[\] = \{(.*?)\};", f.read(), flags=re.DOTALL)
    entries = re.findall(r"\{(\d+), (\d+), ArtworkFormat::(\w+)\}", table.group(1)) if table else []
    sets = [(int(dpi), int(offset), fmt) for dpi, offset, fmt in entries]
    if sets != SETS:
        raise ValueError(f"kArtworkSets of Artwork.h is {sets}, the generator makes {SETS}")
    with open(SWITCH_RC, encoding="utf-8") as f:
        types = "|".join(kind for kind, _ in FORMATS.values())
        lines = re.findall(rf'^(\w+)\s+({types})\s+"([^"]+)"', f.read(), flags=re.MULTILINE)
    listed = {}
    for name, kind, file in lines:
        bitmap_id = names[name] if name in names else int(name)
        listed[bitmap_id] = (kind, file)
    wanted = {i + offset: (FORMATS[fmt][0], set_file(i + offset, fmt)) for i in made for _, offset, fmt in SETS}
    if listed != wanted:
        wrong = sorted(set(listed.items()) ^ set(wanted.items()))
        raise ValueError(f"Switch.rc does not list the bitmaps as made: {wrong[:6]}")


def check():
    """Verifies the committed bitmaps without rendering anything."""
    check_ids()
    extensions = tuple("." + extension for _, extension in FORMATS.values())
    on_disk = {"bitmaps/" + name for name in os.listdir(BITMAPS) if name.endswith(extensions)}
    expected = {set_file(i + offset, fmt) for i, _ in made_ids() for _, offset, fmt in SETS}
    if on_disk != expected:
        raise ValueError(f"{BITMAPS}: missing {sorted(expected - on_disk)[:6]}, stray {sorted(on_disk - expected)[:6]}")
    for dpi, offset, fmt in SETS:
        g = Geometry(dpi)

        def load(bitmap_id):
            return read_bitmap(os.path.join(RES, set_file(bitmap_id + offset, fmt)), fmt)

        for picture, off_id, on_id in PICTURES:
            check_tile(load(off_id), False, f"{off_id + offset} {picture}", g)
            check_tile(load(on_id), True, f"{on_id + offset} {picture}", g)
        check_background(load(BACKGROUND), g)
        check_resolution_tiles(load(RESOLUTION_ON), load(RESOLUTION_OFF), g)
    print("all bitmaps check out")


def main():
    if "--check" in sys.argv[1:]:
        check()
        return
    if shutil.which("rsvg-convert") is None:
        sys.exit("make_art.py needs rsvg-convert: apt-get install librsvg2-bin")
    build()


if __name__ == "__main__":
    try:
        main()
    except ValueError as error:
        sys.exit(f"make_art.py: {error}")

# Draws rows 2-16 of the built-in lock screen (logo, rules, tagline, credit) and
# packs them into door_printf strings of at most 78 bytes, printed as C++
# initialisers for lock_screen.cpp: python3 lock/lock_screen_art.py
ESC = "\x1b"
LIMIT = 78

# CP437 bytes of the glyphs we draw with.
CP = {"┌": 0xDA, "─": 0xC4, "┐": 0xBF, "│": 0xB3, "└": 0xC0, "┘": 0xD9,
      "▄": 0xDC, "█": 0xDB, "▀": 0xDF, "▌": 0xDD, "▐": 0xDE, "═": 0xCD}

# Colour keys -> SGR (bright black = 1;30).
SGR = {"k": "0;30;1" , "g": "0;37", "r": "0;31", "R": "1;31", "W": "1;37",
       "G": "1;32", "x": "0;37;41", "y": "0;31;47"}
SGR = {"k": "0;1;30", "g": "0;37", "r": "0;31", "R": "0;1;31", "W": "0;1;37",
       "G": "0;1;32", "x": "0;37;41"}

# Each figure: (left column, top row, lines of glyphs, lines of colour keys).
lock_l = [
    "   ▄▀▀▀▄   ",
    "  █     █  ",
    "  █     █  ",
    "▄▄█▄▄▄▄▄█▄▄",
    "███████████",
    "████▀ ▀████",
    "████▄ ▄████",
    "█████ █████",
    "███████████",
    "▀▀▀▀▀▀▀▀▀▀▀",
]
lock_c = [
    "   ggggg   ",
    "  g     g  ",
    "  g     g  ",
    "rrgrrrrrgrr",
    "rrrrrrrrrrr",
    "rrrrk krrrr",
    "rrrrk krrrr",
    "rrrrr rrrrr",
    "RRRRRRRRRRR",
    "kkkkkkkkkkk",
]
clock_l = [
    "  ▄▄███▄▄  ",
    "▄█▀  █  ▀█▄",
    "█    █    █",
    "█    █▄▄  █",
    "█         █",
    "▀█▄     ▄█▀",
    "  ▀▀███▀▀  ",
]
clock_c = [
    "  kkkkkkk  ",
    "kkk  W  kkk",
    "k    W    k",
    "k    WWW  k",
    "k         k",
    "kkk     kkk",
    "  kkkkkkk  ",
]
word_l = [
    "█      ▄▀▀▀▄  ▄▀▀▀▀  █   █",
    "█      █   █  █      █  █ ",
    "█      █   █  █      ███  ",
    "█      █   █  █      █  █ ",
    "█▄▄▄▄  ▀▄▄▄▀  ▀▄▄▄▄  █   █",
    "▐▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▌",
]
word_c = [
    "R      RRRRR  RRRRR  R   R",
    "R      R   R  R      R  R ",
    "R      R   R  R      RRR  ",
    "R      R   R  R      R  R ",
    "rrrrr  rrrrr  rrrrr  r   r",
    "kkkkkkkkkkkkkkkkkkkkkkkkkk",
]
name = "MiRRoWaY"
box_l = ["┌─┐" * 8, "".join("│" + ch + "│" for ch in name), "└─┘" * 8]
box_c = ["kkk" * 8, "kxk" * 8, "kkk" * 8]

figures = [(13, 3, lock_l, lock_c), (57, 5, clock_l, clock_c), (28, 2, box_l, box_c),
           (28, 7, word_l, word_c)]

cells = {}
for col, row, gl, cl in figures:
    for dy, (g, c) in enumerate(zip(gl, cl)):
        for dx, (ch, key) in enumerate(zip(g, c)):
            if ch == " ":
                continue
            cells[(row + dy, col + dx)] = (ch, key)
for dx, ch in enumerate("v1.0"):
    cells[(13, 59 + dx)] = (ch, "G")

for (r, c) in cells:
    assert 2 <= r <= 13 and 13 <= c <= 67, (r, c)

# Atoms: (bytes, row_start) - a row start is where a string may end without a save.
atoms = []
def esc(s):
    return s.encode("latin1")
def glyph(ch):
    return bytes([CP[ch]]) if ch in CP else ch.encode("ascii")

atoms.append((esc(ESC + "[?7h" + ESC + "[40m" + ESC + "[2J"), False))
colour = None
for row in range(2, 14):
    cols = sorted(c for (r, c) in cells if r == row)
    atoms.append((esc(f"{ESC}[{row};1H"), True))
    at = 1
    for c in cols:
        ch, key = cells[(row, c)]
        if c > at:
            gap = c - at
            atoms.append((esc(f"{ESC}[{gap}C") if gap > 1 else b" ", False))
            # a blank written must be on black: only the plain black background uses it
            if gap == 1 and colour not in ("k", "g", "r", "R", "W", "G"):
                atoms[-1] = (esc(f"{ESC}[1C"), False)
        if key != colour:
            atoms.append((esc(f"{ESC}[{SGR[key]}m"), False))
            colour = key
        atoms.append((glyph(ch), False))
        at = c + 1

rule = bytes([CP["═"]])
atoms.append((esc(f"{ESC}[14;1H{ESC}[7C{ESC}[0;35m"), True))
atoms += [(rule, False)] * 64
credit = [("36", "a NeW BuiLD"), ("30", " FoR "), ("31", "LiNuX"), ("36", " HoSTS")]
atoms.append((esc(f"{ESC}[15;1H{ESC}[8C{ESC}[1ma FiLe MeNu TiMe LoCK DooR{ESC}[5C"), True))
for code, text in credit:
    atoms.append((esc(f"{ESC}[{code}m"), False))
    for ch in text:
        atoms.append((esc(ch), False))
atoms.append((esc(f"{ESC}[16;1H{ESC}[7C{ESC}[0;35m"), True))
atoms += [(rule, False)] * 64
tail = esc(f"{ESC}[17;1H  {ESC}[1;34mTHe Sy{ESC}[s")

# Greedy packing; the last string must leave room for the fixed tail.
strings = []
cur = b""
save, restore = esc(ESC + "[s"), esc(ESC + "[u")
for i, (a, row_start) in enumerate(atoms):
    if len(cur) + len(a) + len(save) > LIMIT:
        if row_start:
            strings.append(cur)
            cur = b""
        else:
            strings.append(cur + save)
            cur = restore
    cur += a
if len(cur) + len(tail) <= LIMIT:
    strings.append(cur + tail)
else:
    raise SystemExit("tail does not fit")

for s in strings:
    assert len(s) <= LIMIT, (len(s), s)

def cstr(b):
    out = ""
    prev_hex = False
    for x in b:
        ch = chr(x)
        if x == 0x1b:
            out += "\\x1b"; prev_hex = True; continue
        if x >= 0x80:
            out += "\\x%02x" % x; prev_hex = True; continue
        if prev_hex and ch in "0123456789abcdefABCDEF":
            out += '" "'
        prev_hex = False
        if ch in '"\\':
            out += "\\" + ch
        else:
            out += ch
    return '"' + out + '"'

for s in strings:
    print("    " + cstr(s) + ",")

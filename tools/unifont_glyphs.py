"""Shared helpers for the font generators: reading GNU Unifont's .hex file,
turning glyphs into pixel grids and back, and writing our .hex font files.

A grid is a list of rows, each row a list of 0/1 ints, leftmost pixel first.
"""
import os

UNIFONT_HEX = '/usr/share/unifont/unifont.hex'
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'hanscreen', 'data')


def load_unifont(path=UNIFONT_HEX):
    """Returns {code point: hex digits} for every glyph in the file."""
    glyphs = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            code, digits = line.split(':')
            glyphs[int(code, 16)] = digits
    return glyphs


def hex_to_grid(digits):
    """16 rows; 8 wide for 32 digits, 16 wide for 64 digits."""
    width = len(digits) // 16 * 4
    bits = bin(int(digits, 16))[2:].zfill(len(digits) * 4)
    return [[int(b) for b in bits[r * width:(r + 1) * width]] for r in range(16)]


def grid_to_hex(grid):
    bits = ''.join(str(p) for row in grid for p in row)
    return '%0*X' % (len(bits) // 4, int(bits, 2))


def blank(width=16):
    return [[0] * width for _ in range(16)]


def widen(grid):
    """An 8-wide grid centred in a 16-wide cell (4 blank columns each side);
    a 16-wide grid is returned as it is."""
    if len(grid[0]) == 16:
        return [row[:] for row in grid]
    return [[0] * 4 + row[:] + [0] * 4 for row in grid]


def show(grid, on='#', off='.'):
    return '\n'.join(''.join(on if p else off for p in row) for row in grid)


def write_hex_file(name, header_lines, rows):
    """rows: list of (key, grid). Writes hanscreen/data/<name>."""
    path = os.path.join(DATA_DIR, name)
    with open(path, 'w') as f:
        for line in header_lines:
            f.write('# ' + line + '\n' if line else '#\n')
        for key, grid in rows:
            f.write('%s:%s\n' % (key, grid_to_hex(grid)))
    return path


def read_hex_file(name):
    """Returns [(key, grid)] of one of our .hex files."""
    rows = []
    with open(os.path.join(DATA_DIR, name)) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            key, digits = line.split(':')
            rows.append((key, hex_to_grid(digits)))
    return rows


def write_png(path, grid, scale=1):
    """Writes a 0/1 pixel grid (1 = black ink) as PNG through ImageMagick."""
    import subprocess
    import tempfile
    h, w = len(grid), len(grid[0])
    with tempfile.NamedTemporaryFile(suffix='.pbm', delete=False) as f:
        f.write(b'P1\n%d %d\n' % (w, h))
        for row in grid:
            f.write((' '.join(str(p) for p in row) + '\n').encode())
        tmp = f.name
    args = ['convert', tmp]
    if scale != 1:
        args += ['-filter', 'point', '-resize', '%d%%' % (scale * 100)]
    subprocess.run(args + [path], check=True)
    os.unlink(tmp)


def sheet(glyphs, per_row, gap=2):
    """Lays out equal-height glyph grids on one canvas, per_row a row."""
    h = len(glyphs[0])
    w = max(len(g[0]) for g in glyphs)
    rows = (len(glyphs) + per_row - 1) // per_row
    canvas = [[0] * (per_row * (w + gap) + gap) for _ in range(rows * (h + gap) + gap)]
    for i, g in enumerate(glyphs):
        oy = gap + (i // per_row) * (h + gap)
        ox = gap + (i % per_row) * (w + gap)
        for y, row in enumerate(g):
            for x, p in enumerate(row):
                canvas[oy + y][ox + x] = p
    return canvas


def write_png_gray(path, grid, scale=1):
    """Writes a grid of ink levels 0 (paper) .. 255 (black) as PNG."""
    import subprocess
    import tempfile
    h, w = len(grid), len(grid[0])
    with tempfile.NamedTemporaryFile(suffix='.pgm', delete=False) as f:
        f.write(b'P2\n%d %d\n255\n' % (w, h))
        for row in grid:
            f.write((' '.join(str(255 - p) for p in row) + '\n').encode())
        tmp = f.name
    args = ['convert', tmp]
    if scale != 1:
        args += ['-filter', 'point', '-resize', '%d%%' % (scale * 100)]
    subprocess.run(args + [path], check=True)
    os.unlink(tmp)

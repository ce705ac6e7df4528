"""The Unicode character of each KS code, as kalmprep converts a word list:
read from kalmprep's own table (kalmprep/data/ks_unicode_table.hex, written
by tools/gen_ks_unicode.py from the C library's EUC-KR converter), so that
the glyph the symbol font draws for a code and the character the screen
reader gives back for it are the character kalmprep wrote there.

Python's euc-kr codec is no substitute: it lacks 0xA2E8, the circled ㉾
that KS X 1001 gained in 2002, which kalmprep writes.
"""
import os

KS_UNICODE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kalmprep', 'data',
                                'ks_unicode_table.hex')


def ks_characters(path=KS_UNICODE_TABLE):
    """Returns {(lead, trail): character} for every KS code that has one."""
    table = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            code, cp = line.split(':')
            code, cp = int(code, 16), int(cp, 16)
            if cp:
                table[(code >> 8, code & 0xFF)] = chr(cp)
    return table

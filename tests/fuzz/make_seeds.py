#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under tests/fuzz/corpus/.

Run by hand from anywhere; the output is committed.  The lookup and
render targets read their input with FuzzedDataProvider, which takes
integers from the end of the input and byte strings from its front, so
their seeds are laid out the same way here (see FuzzedDataProvider.h).
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def ks(s):
    return s.encode("euc-kr")


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


class Provider:
    """Builds an input that FuzzedDataProvider hands back as asked for."""

    def __init__(self):
        self.front = b""
        self.tail = []          # (value, range) in the order they are consumed

    def integral(self, value, lo, hi):
        self.tail.append((value - lo, hi - lo, lo, hi))

    def bytes(self, b):
        self.front += b

    def build(self):
        # Ranges that depend on what remains (remaining_bytes()) are given
        # here as fixed ranges, so byte counts follow from the range alone.
        out = []
        for v, rng, _, _ in self.tail:
            n = 0
            while n < 8 and (rng >> (8 * n)) > 0:
                n += 1
            vb = [(v >> (8 * (n - 1 - i))) & 0xFF for i in range(n)]
            out.extend(vb)   # most significant consumed first
        return self.front + bytes(reversed(out))


def dictionary(lines):
    text, index = b"", b""
    for line in lines:
        index += len(text).to_bytes(4, "little")
        text += line + b"\r\n"
    index += (len(text) - 1).to_bytes(4, "little")   # the final LF
    return text, index


def lookup_seeds():
    lines = [b"apple/a fruit", b"  book /thing to read", b"long/" + b"x" * 300,
             b"zebra", ks("사전/dictionary 사전"), ks("한글/") + b"\t" + ks("글자")]
    text, index = dictionary(lines)
    for name, words, flags in [("plain", [b"book", ks("사전"), b"zz", b""], 0),
                               ("sep", [b"apple", b"zebra"], 1),
                               ("fault", [b"long", b"b"], 2)]:
        # The integers come first in reading order, but FDP ranges for
        # index and text length depend on what remains: rebuild until the
        # layout is stable.
        body = b""
        for w in words:
            body += w.replace(b"\\", b"\\\\") + b"\\x"
        for _ in range(4):
            p = Provider()
            p.integral(flags, 0, 255)
            if flags & 1:
                p.integral(ord("/"), 0, 255)
            if flags & 2:
                p.integral(700, 0, 6000)
            tail_guess = 12 + 3 * len(words)
            total = len(index) + len(text) + len(body) + tail_guess
            p.integral(len(index), 0, total // 2)
            p.integral(len(text), 0, total - len(index))
            p.bytes(index + text + body)
            for _ in words:
                p.integral(0, 0, 4)        # Enter with a word
                p.integral(3, 0, 0xFFFFFFFF)
            data = p.build()
        write("lookup", name, data)


def render_seeds():
    cases = [
        ("box", ks("사전 dictionary 한글 ") * 20, (1, 5, 78, 9)),
        ("narrow", ks("가나다") + b"ab" + ks("라"), (3, 2, 3, 4)),
        ("wide", b"x" * 77 + ks("가") + b"y", (0, 0, 79, 11)),
        ("symbols", ks("【】※☆→") + b"\x0a\xb0", (10, 3, 20, 3)),
        ("hanja", ks("漢字") + b"\xa1\xa1\xff\x80", (0, 6, 9, 7)),
    ]
    for i, (name, text, (l, t, r, b)) in enumerate(cases):
        p = Provider()
        p.integral(2 * (i % 2), 0, 255)   # attributes: reverse or not
        p.integral(i % 4, 0, 3)    # english_only, johab_input
        p.integral(0x55, 0, 255)   # fill
        p.integral(5, 0, 79)
        p.integral(3, 0, 11)
        p.integral(l, 0, 79)
        p.integral(r, l, 79)
        p.integral(t, 0, 11)
        p.integral(b, t, 11)
        p.bytes(text)
        write("render", name, p.build())


def config_seeds():
    sep, eng = ks("분리문자"), ks("영어모드")
    write("config", "both", b"\x00" + sep + b' = "#"\r\n' + eng + b' = "on"\r\n')
    write("config", "spaces", b"\x00  " + sep + b'  =  " "  \r\n' + b"END=1\r\n" + eng + b'="OFF"')
    write("config", "lf_only", b"\x00" + sep + b'="%"\n' + eng + b'="ON"\n')
    write("config", "fault", b"\x01\x10\x00" + sep + b'="#"\r\n' + eng + b'="ON"\r\n')
    write("config", "long", b"\x00" + b" " * 250 + sep + b'="!"\r\n')


def key_bytes(keys):
    out = b""
    for k, shift in keys:
        if k >= 255:
            out += bytes([4 | shift, k - 255])
        else:
            out += bytes([shift, k])
    return out


def editor_seeds():
    F2, ENTER, BS, UP, F1 = 315, 13, 8, 327, 314
    typed = lambda s: [(ord(c), 0) for c in s]
    write("editor", "hangul", bytes([50, 12, 1, 0]) + key_bytes([(F2, 0)] + typed("tkwjs") + [(ENTER, 0)]))
    write("editor", "shift", bytes([10, 0, 3, 0]) + key_bytes([(F2, 0), (ord("r"), 1), (ord("k"), 0),
                                                               (ord("t"), 2), (ord("k"), 0), (BS, 0), (UP, 0)]))
    write("editor", "full", bytes([3, 5, 5, 1]) + key_bytes(typed("ab") + [(F2, 0)] + typed("rk1") + [(BS, 0)]))
    write("editor", "idle", bytes([20, 0, 0, 2]) + bytes([12, 150]) + key_bytes(typed("x") + [(F1, 0)]))
    write("editor", "compound", bytes([40, 2, 2, 0]) + key_bytes([(F2, 0)] + typed("dhkfrkemfrt") + [(27, 0)]))


def offsets_seeds():
    write("offsets", "crlf", b"\x01\x00" + b"a/b\r\n" + b"\tx/y\r\n\r\n  apple /fruit\r\n")
    write("offsets", "lf", b"\x02\x00" + b"one\ntwo\n\n\x0bthree\n")
    write("offsets", "no_end", b"\x03\x00" + b"a/b\r\nc/d")
    write("offsets", "fault", b"\x04\x01\x08\x00" + b"abc\r\ndef\r\nghi\r\n")
    write("offsets", "stop", b"\x05\x06" + ks("사전/dictionary\r\n") * 40)
    write("offsets", "controls", b"\x06\x00" + bytes(range(0, 40)) * 3)


def viewer_seeds():
    lines = [b"apple/a fruit", b"book/thing to read", b"long/" + b"a" * 390 + b"b" * 390 + b"c" * 50,
             b"zebra/", ks("사전/dictionary 사전")]
    text, index = dictionary(lines)
    config = ks("분리문자") + b'="/"\r\n' + ks("영어모드") + b'="off"'
    F1, F2, F3, UP, DOWN, LEFT, RIGHT, HOME, END = 314, 315, 316, 327, 335, 330, 332, 326, 334
    typed = lambda s: [(ord(c), 0) for c in s]
    sessions = {
        "lookups": typed("book") + [(13, 0), (DOWN, 0), (UP, 0), (UP, 0)] + typed("long") +
                   [(13, 0), (RIGHT, 0), (RIGHT, 0), (RIGHT, 0), (LEFT, 0)],
        "hangul": [(F2, 0)] + typed("tkwjs") + [(13, 0), (F1, 0), (DOWN, 0), (F3, 0), (DOWN, 0),
                                                (END, 0), (HOME, 0), (13, 0), (13, 0)],
    }
    for name, keys in sessions.items():
        for _ in range(4):
            p = Provider()
            p.integral(0, 0, 255)
            esc = config.replace(b"\\", b"\\\\") + b"\\x"
            p.bytes(esc + index + text + key_bytes(keys))
            rest = len(index) + len(text) + 2 * len(keys) + 8
            p.integral(len(index), 0, rest // 3)
            p.integral(len(text), 0, (rest - len(index)) // 2)
            data = p.build()
        write("viewer", name, data)


lookup_seeds()
viewer_seeds()
render_seeds()
config_seeds()
editor_seeds()
offsets_seeds()

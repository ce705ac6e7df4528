#!/usr/bin/env python3
"""Writes a UTF-8 word list for the kalmprep benchmark.

    make_words.py OUTPUT MEGABYTES

One entry a line, headword TAB definition, LF line ends, in no order:
headwords of 2-5 Hangul syllables of KS X 1001 (so every line converts),
definitions of Hangul words with some ASCII, about 88 bytes a line, so
175 MB hold about 2 million entries.  The same size always gives the same
file (fixed seed), of the size asked to within a line.
"""
import random
import sys


def main():
    out_path, megabytes = sys.argv[1], float(sys.argv[2])
    target = int(megabytes * 1000 * 1000)
    rng = random.Random(20261222)
    # The 2,350 syllables of KS X 1001, through the EUC-KR codec.
    syllables = [bytes([l, t]).decode("euc-kr") for l in range(0xB0, 0xC9) for t in range(0xA1, 0xFF)]
    words = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(60000)]
    latin = ["n.", "v.", "adj.", "see", "cf.", "(law)", "(med.)", "1.", "2.", "etc."]
    definitions = []
    for _ in range(50000):
        parts = [rng.choice(words) for _ in range(rng.randint(5, 12))]
        parts.insert(rng.randint(0, len(parts)), rng.choice(latin))
        definitions.append(" ".join(parts))
    written = 0
    with open(out_path, "wb") as f:
        while written < target:
            lines = []
            for _ in range(10000):
                head = "".join(rng.choice(syllables) for _ in range(rng.randint(2, 5)))
                lines.append(head + "\t" + rng.choice(definitions) + "\n")
            block = "".join(lines).encode("utf-8")
            if written + len(block) > target:
                # The last block only as far as the size asked for, so
                # that a small list is as small as asked.
                cut = 0
                for line in lines:
                    cut += len(line.encode("utf-8"))
                    if written + cut >= target:
                        break
                block = block[:cut]
            f.write(block)
            written += len(block)


if __name__ == "__main__":
    main()

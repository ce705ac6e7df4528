#!/usr/bin/env python3
"""The committed sample dictionary holds what its README promises: the
words a newcomer tries first with their usual spellings, the syllables,
the English headwords, entries that run over several pages, and no more
than its size.

    sample_test.py SAMPLE_TEXT README
"""
import re
import sys

SAMPLE_LIMIT = 4900000  # the generator's budget (tools/make_sample_dict.py)
PAGE_BYTES = 390        # one page of the definition box: 5 rows of 78 cells

# Headword -> spellings or characters its definition must name.
EXPECTED = {
    "한국": ["韓國"],            # the list gives it third, after 寒國 and 寒菊
    "미국": ["美國"],            # third as well
    "학교": ["學校"],
    "사전": ["事前", "辭典"],
    "전화": ["電話"],
    "도서관": ["圖書館"],
    "대통령": ["大統領"],
    "물": ["物"],                # a syllable: the characters read 물
    "수": ["水", "手"],
    "school": ["校 학교 교", "학교"],
    "water": ["水 물 수"],
    "love": ["愛 사랑 애"],
}


def load(path):
    entries = {}
    with open(path, "rb") as f:
        data = f.read()
    for line in data.split(b"\r\n"):
        if not line:
            continue
        head, sep, text = line.partition(b"/")
        if not sep:
            raise SystemExit(f"{path}: a line without a separator: {line[:40]!r}")
        entries[head.decode("euc-kr")] = text.decode("euc-kr", "replace")
    return data, entries


def main():
    sample, readme = sys.argv[1], sys.argv[2]
    data, entries = load(sample)
    failures = []
    if len(data) > SAMPLE_LIMIT:
        failures.append(f"{len(data)} bytes, over the budget of {SAMPLE_LIMIT}")
    for word, wanted in EXPECTED.items():
        text = entries.get(word)
        if text is None:
            failures.append(f"{word}: not in the sample")
            continue
        for w in wanted:
            if w not in text:
                failures.append(f"{word}: {w} missing from {text[:120]!r}")
    long_entries = [w for w, t in entries.items() if len(t.encode("euc-kr", "replace")) > 3 * PAGE_BYTES]
    if len(long_entries) < 3:
        failures.append(f"only {len(long_entries)} entries run over three pages")
    # Native words are not in it, as the README says.
    for word in ("먹다",):
        if word in entries:
            failures.append(f"{word}: a native word in the sample")
    # Every word of the README's list of words to try finds its entry.
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("Try these", 1)[1].split("\n\n", 2)[1]
    tried = re.findall(r"^\| ([^|`]+?) \|", section, re.M)
    tried = [w for w in tried if w != "Type" and not w.startswith("-")]
    if not tried:
        failures.append("README: no words to try found")
    for w in tried:
        if w not in entries:
            failures.append(f"README lists {w} to try, the sample does not have it")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(entries)} entries, {len(data)} bytes; {len(tried)} words to try checked")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

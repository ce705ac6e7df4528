#!/usr/bin/env python3
"""Fails when an #include crosses a layer upward.

Every source file belongs to the top folder it lives in; an include
"folder/name.h" of a folder of the tree is allowed when that folder is
the file's own or one of the folders its layer may use (LAYERS).  A layer
never includes tools/, tests/ or bench/; those folders are no layer and
may include anything.

    check_layers.py [ROOT]      check the tree at ROOT (default: here)
    check_layers.py --self-test check that the check itself catches one
"""
import os
import re
import sys
import tempfile

# Layer: the folders it may include, besides its own.  One row a layer.
LAYERS = {
    "platform":  [],
    "hancodes":  ["platform"],
    "hanscreen": ["platform", "hancodes"],
    "haninput":  ["platform", "hancodes", "hanscreen"],
    "dict":      ["platform", "hancodes"],
    "viewer":    ["platform", "hancodes", "hanscreen", "haninput", "dict"],
    # The browser page also runs kalmidx's and kalmprep's code.
    "frontends": ["platform", "hanscreen", "haninput", "viewer", "indexer", "kalmprep"],
    "indexer":   ["platform", "dict"],
    "kalmprep":  ["platform", "hancodes", "dict"],
}

SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]+)"', re.M)


def upward_includes(root):
    """Returns (file, included path) for every include that crosses a layer."""
    found = []
    for layer, allowed in LAYERS.items():
        top = os.path.join(root, layer)
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    if target == layer or target in allowed:
                        continue
                    if target not in LAYERS and not os.path.isdir(os.path.join(root, target)):
                        continue   # not a folder of the tree: a library's own header
                    found.append((rel, m.group(1) + "/" + m.group(2)))
    return sorted(found)


# known: upward includes allowed for the moment (the tree needs none);
# an allowance nothing uses any more is reported.
def check(root, known=frozenset()):
    found = upward_includes(root)
    bad = [f for f in found if f not in known]
    for rel, inc in bad:
        layer = rel.split("/")[0]
        print('%s includes "%s": %s may use only %s' %
              (rel, inc, layer, ", ".join(LAYERS[layer]) or "itself"))
    # An allowance nothing needs any more is deleted, not kept "just in case".
    stale = sorted(k for k in known if k not in found)
    for rel, inc in stale:
        print('an allowance lists %s including "%s", which it no longer does: '
              'delete it' % (rel, inc))
    return 1 if bad or stale else 0


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        write("platform/a.h", '#include "platform/b.h"\n')
        write("viewer/v.cpp", '#include "hanscreen/s.h"\n#include "platform/a.h"\n')
        write("tests/t.cpp", '#include "frontends/f.h"\n')
        if check(root, set()) != 0:
            print("self-test: a tree of downward includes was refused")
            return 1
        if check(root, {("viewer/v.cpp", "dict/gone.h")}) == 0:
            print("self-test: a stale allowance passed")
            return 1
        write("platform/c.cpp", '#include <cstdio>\n  #  include "hanscreen/screen_reader.h"\n')
        write("dict/d.cpp", '#include "tests/support/bytes.h"\n#include <gtest/gtest.h>\n')
        want = [("dict/d.cpp", "tests/support/bytes.h"),
                ("platform/c.cpp", "hanscreen/screen_reader.h")]
        if upward_includes(root) != want:
            print("self-test: an upward include was not found")
            return 1
        if check(root, set()) == 0:
            print("self-test: an upward include passed")
            return 1
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else "."
    return check(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Fails when an #include or a link crosses a layer upward.

Every source file belongs to the top folder it lives in; an include
"folder/name.h" of a folder of the tree is allowed when that folder is
the file's own or one of the folders its layer may use (LAYERS).  A layer
never includes tools/, tests/ or bench/; those folders are no layer and
may include anything.  The same holds for the libraries a layer's
CMakeLists.txt names in target_link_libraries: a library made in another
layer's folder must be one of a layer it may use (a library made nowhere
in the layers, Threads::Threads say, is the system's).

    check_layers.py [ROOT]      check the tree at ROOT (default: here)
    check_layers.py --self-test check that the check itself catches them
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


CMAKE_COMMAND = re.compile(r"\b(\w+)\s*\(([^()]*)\)")
CMAKE_VARIABLE = re.compile(r"\$\{(\w+)\}")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def cmake_files(root):
    """Yields (layer, path relative to root, text) for each layer's CMakeLists.txt."""
    for layer in LAYERS:
        for folder, _, names in sorted(os.walk(os.path.join(root, layer))):
            if "CMakeLists.txt" in names:
                path = os.path.join(folder, "CMakeLists.txt")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                yield layer, os.path.relpath(path, root).replace(os.sep, "/"), text


def cmake_commands(text):
    """Yields (command, words) in file order, comments left out and each
    ${VARIABLE} replaced by what set() and list(APPEND) put in it before.
    Both branches of an if() count, so every link a build can make is seen."""
    variables = {}

    def expand(words):
        out = []
        for w in words:
            m = CMAKE_VARIABLE.fullmatch(w)
            out.extend(variables.get(m.group(1), []) if m else [w])
        return [w for w in out if w not in ('""', "")]

    text = re.sub(r"#[^\n]*", "", text)
    for m in CMAKE_COMMAND.finditer(text):
        command, words = m.group(1).lower(), expand(m.group(2).split())
        if command == "set" and words:
            variables[words[0]] = words[1:]
        elif command == "list" and len(words) > 1 and words[0] == "APPEND":
            variables.setdefault(words[1], []).extend(words[2:])
        yield command, words


def upward_links(root):
    """Returns (CMakeLists.txt, target, library, target's layer) for every
    link that crosses a layer: target made in one layer, library in another
    it may not use."""
    made_in = {}
    links = []
    for layer, rel, text in cmake_files(root):
        for command, words in cmake_commands(text):
            if command in ("add_library", "add_executable") and words:
                made_in[words[0]] = layer
            elif command == "target_link_libraries" and words:
                links += [(layer, rel, words[0], lib) for lib in words[1:]
                          if lib not in LINK_KEYWORDS]
    found = []
    for layer, rel, target, lib in links:
        layer = made_in.get(target, layer)
        used = made_in.get(lib)
        if used is None or used == layer or used in LAYERS[layer]:
            continue
        found.append((rel, target, lib, layer))
    return sorted(found)


def crossings(root):
    """Every upward include and link as (file, what it does, the layer that
    reaches up), sorted."""
    found = [(rel, 'includes "%s"' % inc, rel.split("/")[0])
             for rel, inc in upward_includes(root)]
    found += [(rel, "links %s to %s" % (target, lib), layer)
              for rel, target, lib, layer in upward_links(root)]
    return sorted(found)


# known: crossings allowed for the moment (the tree needs none), as
# (file, what it does); an allowance nothing uses any more is reported.
def check(root, known=frozenset()):
    found = [(rel, what) for rel, what, _ in crossings(root)]
    layers = {(rel, what): layer for rel, what, layer in crossings(root)}
    bad = [f for f in found if f not in known]
    for rel, what in bad:
        layer = layers[(rel, what)]
        print("%s %s: %s may use only %s" %
              (rel, what, layer, ", ".join(LAYERS[layer]) or "itself"))
    # An allowance nothing needs any more is deleted, not kept "just in case".
    stale = sorted(k for k in known if k not in found)
    for rel, what in stale:
        print("an allowance lists %s as it %s, which it no longer does: "
              "delete it" % (rel, what))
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
        if check(root, {("viewer/v.cpp", 'includes "dict/gone.h"')}) == 0:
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
    return self_test_links()


def self_test_links():
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        write("platform/CMakeLists.txt", "add_library(platform STATIC p.cpp)\n"
              "target_link_libraries(platform PUBLIC Threads::Threads)\n")
        write("hanscreen/CMakeLists.txt", "add_library(hanscreen STATIC s.cpp)\n")
        write("viewer/CMakeLists.txt", "add_library(viewer STATIC v.cpp)\n"
              "target_link_libraries(viewer PUBLIC hanscreen platform)\n")
        write("tests/CMakeLists.txt", "add_executable(t t.cpp)\n"
              "target_link_libraries(t PRIVATE viewer frontends)\n")
        if check(root, set()) != 0:
            print("self-test: a tree of downward links was refused")
            return 1
        # Upward, written three ways: a library held in a variable set in
        # one branch, a link made in another layer's file, and one in a
        # layer's subfolder; the comment names a link that is not made.
        write("hancodes/CMakeLists.txt",
              "add_library(hancodes STATIC c.cpp)\n"
              "# target_link_libraries(hancodes PUBLIC dict)\n"
              "set(LIBS platform)\n"
              "if(X)\n  list(APPEND LIBS viewer)\nendif()\n"
              "target_link_libraries(hancodes\n  PRIVATE ${LIBS})\n")
        write("dict/CMakeLists.txt", "add_library(dict STATIC d.cpp)\n"
              "target_link_libraries(platform PUBLIC dict)\n")
        write("frontends/web/CMakeLists.txt", "add_executable(page m.cpp)\n"
              "target_link_libraries(page PRIVATE viewer hancodes)\n")
        want = [("dict/CMakeLists.txt", "platform", "dict", "platform"),
                ("frontends/web/CMakeLists.txt", "page", "hancodes", "frontends"),
                ("hancodes/CMakeLists.txt", "hancodes", "viewer", "hancodes")]
        if upward_links(root) != want:
            print("self-test: an upward link was not found: %s" % upward_links(root))
            return 1
        if check(root, set()) == 0:
            print("self-test: an upward link passed")
            return 1
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else "."
    return check(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

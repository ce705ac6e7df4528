#!/usr/bin/env python3
"""Checks that the file layer's rooms make every host call through the
table of platform/host_calls.h, so that a test counting or failing calls
through it sees them all: a call such as fstat(fd, &st) or ::mmap(...)
outside host_calls.cpp is reported with its file and line.

usage: check_host_calls.py ROOT     check the tree at ROOT
       check_host_calls.py --self-test
"""
import pathlib
import re
import sys

# The rooms whose host calls go through the table.
ROOMS = ["platform/file_*.cpp", "platform/write_behind.cpp", "platform/replacement.cpp"]


def table_names(header_text):
    """The names of the calls in the HOST_CALLS list."""
    return re.findall(r"X\((\w+),", header_text)


def strip_comments_and_strings(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', text)


def direct_calls(text, names):
    """(line, name) for each call of a table name not made through host_calls."""
    pattern = re.compile(r"(?<![\w.>])(?:::)?(" + "|".join(map(re.escape, names)) + r")\s*\(")
    found = []
    for number, line in enumerate(strip_comments_and_strings(text).split("\n"), 1):
        for m in pattern.finditer(line):
            found.append((number, m.group(1)))
    return found


def check(root):
    root = pathlib.Path(root)
    names = table_names((root / "platform/host_calls.h").read_text())
    if not names:
        print("no host calls found in platform/host_calls.h")
        return 1
    bad = 0
    for glob in ROOMS:
        for path in sorted(root.glob(glob)):
            for number, name in direct_calls(path.read_text(), names):
                print(f"{path.relative_to(root)}:{number}: {name} called directly, not through host_calls")
                bad += 1
    return 1 if bad else 0


def self_test():
    names = ["fstat", "open", "mmap", "write"]
    code = """
        struct stat st;                          // fstat(fd) in a comment
        host_calls.fstat(fd, &st);
        write_all(fd, p, n);
        fstat(fd, &st);
        void* m = ::mmap(nullptr, n, 0, 0, fd, 0);
        const char* s = "open(";
    """
    got = [name for _, name in direct_calls(code, names)]
    if got != ["fstat", "mmap"]:
        print(f"self-test: found {got}, expected the direct fstat and mmap only")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[1]))

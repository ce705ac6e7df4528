#!/usr/bin/env python3
"""Fails when a linked DOS image holds a string instruction that addresses
through 16-bit SI or DI.

    check_string_ops.py IMAGE.elf

g++ -m16 may emit MOVS, STOS, LODS, SCAS or CMPS without the 67h prefix:
such an instruction reaches only the first 64 KB and, given a pointer
beyond it, silently works on the wrong bytes.  Each one found is listed
with its function; the exit status is 1 when there is any.
"""
import re
import subprocess
import sys

STRING_OP = re.compile(r"\b(movs|stos|lods|scas|cmps|ins|outs)[bwl]?\b")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def main():
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-Mi8086", "-C", sys.argv[1]],
                             capture_output=True, text=True, check=True).stdout
    function = "?"
    found = []
    for line in listing.splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            continue
        parts = line.split("\t")
        if len(parts) < 2 or not STRING_OP.search(parts[-1]):
            continue
        if "(%esi)" in parts[-1] or "(%edi)" in parts[-1]:
            continue
        found.append("%s in %s" % (parts[-1].strip(), function))
    for f in found:
        print("string instruction with 16-bit addressing: " + f)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Makes a DOS .EXE of a linked flat image and prints its layout.

    mz_header.py IMAGE.elf FLAT.bin OUT.EXE

FLAT.bin is the image from offset 0100h on (objcopy -O binary); the MZ
header added in front of it starts the program as a .COM starts: CS and
SS are the PSP's segment (-10h from the load segment), IP 0100h, SP the
top of the stack, no relocations.  The memory the image needs beyond the
file (the far bss) is asked for as its minimum and maximum allocation, so
DOS gives the program what it uses and no more.  Prints the sizes of the
near part (code, data, bss and stack, below 64 KB) and the far part.
"""
import struct
import subprocess
import sys

HEADER_BYTES = 32
IMAGE_START = 0x100


def symbols(elf):
    found = {}
    out = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            found[fields[2]] = int(fields[0], 16)
    return found


def main():
    elf, flat, out = sys.argv[1:4]
    s = symbols(elf)
    tables = s["__file_end"] - s["__near_end"]
    body = open(flat, "rb").read()
    # Without tables past the near part the file ends with the near data;
    # with them it holds the near bss and stack too, as zeros.
    if s["__file_end"] == s["__near_end"]:
        s["__file_end"] = s["__near_data_end"]
    file_end = s["__file_end"] - IMAGE_START
    if len(body) > file_end:
        sys.exit("%s: %d bytes, more than the image's %d" % (flat, len(body), file_end))
    body += b"\0" * (file_end - len(body))
    size = HEADER_BYTES + len(body)
    extra = s["__far_bss_end"] - s["__file_end"]
    paragraphs = (extra + 15) // 16 + 1
    header = struct.pack("<2sHHHHHHHHHHHHH", b"MZ", size % 512, (size + 511) // 512, 0,
                         HEADER_BYTES // 16, paragraphs, paragraphs, 0xFFF0, s["__stack_top"],
                         0, IMAGE_START, 0xFFF0, 0x1C, 0)
    header += b"\0" * (HEADER_BYTES - len(header))
    with open(out, "wb") as f:
        f.write(header + body)
    near = s["__near_end"] - IMAGE_START
    print("%s: %d bytes; near part %d bytes (code %d, data %d, bss %d, stack %d); "
          "far part %d bytes (tables %d, buffers %d); %d KB of memory in all"
          % (out.split("/")[-1], size, near, s["__text_end"] - IMAGE_START,
             s["__near_bss_start"] - s["__text_end"], s["__near_bss_end"] - s["__near_bss_start"],
             s["__stack_top"] - s["__near_bss_end"], s["__far_bss_end"] - s["__near_end"],
             tables, s["__far_bss_end"] - s["__far_bss_start"],
             (256 + s["__far_bss_end"] + 1023) // 1024))


if __name__ == "__main__":
    main()

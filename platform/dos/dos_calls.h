// The real-mode services the DOS host seam calls: DOS (INT 21h) through
// a register record, the BIOS video, keyboard and timer services, and the
// conversion of the program's own pointers to segment:offset.
//
// The program is one flat image loaded at PSP:0100 (start.S): DS, ES and
// SS hold the PSP's segment, and a pointer is a 32-bit offset from it.
// With the 4 GB segment limits start.S sets up, every pointer reaches its
// byte directly; a DOS or BIOS call that takes a buffer needs the same
// byte as segment:offset (dos_far).
#pragma once

#include <cstdint>

// INT 21h with every register in and out; flags gets the flags after the
// call (carry: the call failed, eax's low word then holds the DOS error).
struct dos_regs {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint16_t ds, es, flags;
};
extern "C" void dos_int21(dos_regs* r);

extern "C" uint32_t dos_image_base;     // the PSP's segment times 16: the linear address of offset 0
extern "C" uint8_t dos_stop_requested;  // set by the Ctrl+C handler of start.S

const uint16_t DOS_CARRY = 1;

// The linear address of a byte of the program as segment:offset, the
// offset below 16 so that a buffer of up to 65,520 bytes fits behind it.
inline void dos_far(const void* p, uint16_t* seg, uint16_t* off) {
    const uint32_t linear = dos_image_base + (uint32_t)(uintptr_t)p;
    *seg = (uint16_t)(linear >> 4);
    *off = (uint16_t)(linear & 15);
}

// The program's pointer to the byte at a linear address (video memory).
inline unsigned char* dos_linear(uint32_t linear) { return (unsigned char*)(uintptr_t)(linear - dos_image_base); }

// A register record for function ax with DS and ES at the program's own
// segment, everything else 0.
inline dos_regs dos_call(uint16_t ax) {
    dos_regs r{};
    r.eax = ax;
    r.ds = r.es = (uint16_t)(dos_image_base >> 4);
    return r;
}

// Points DS:DX at p.
inline void dos_set_ds_dx(dos_regs* r, const void* p) {
    uint16_t seg, off;
    dos_far(p, &seg, &off);
    r->ds = seg;
    r->edx = off;
}

// INT 10h AH=00h: sets the video mode (the BIOS clears the screen).
inline void bios_set_video_mode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("int $0x10"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "si", "di", "memory", "cc");
}

// INT 16h AH=01h: nonzero when a key waits in the BIOS buffer, with that
// key (as bios_read_key gives it) in *key; the key stays in the buffer.
inline int bios_peek_key(uint16_t* key) {
    uint16_t ax = 0x0100;
    uint8_t none;
    asm volatile("int $0x16\n\tsetz %1"
                 : "+a"(ax), "=q"(none)
                 :
                 : "cc");
    *key = ax;
    return !none;
}

// INT 16h AH=00h: waits for a key and takes it: AH the scan code, AL the
// character (0 or E0h for an extended key).
inline uint16_t bios_read_key() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16"
                 : "+a"(ax)
                 :
                 : "cc");
    return ax;
}

// INT 16h AH=02h: the shift flags (bit 0 right Shift, bit 1 left Shift,
// bit 6 Caps Lock).
inline uint8_t bios_shift_flags() {
    uint16_t ax = 0x0200;
    asm volatile("int $0x16"
                 : "+a"(ax)
                 :
                 : "cc");
    return (uint8_t)ax;
}

// The screen of the host seam on DOS: the video modes through the BIOS,
// the core drawing straight into the mode-6 memory at B800:0000, and the
// text console through DOS standard output.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_host.h"
#include "platform/platform.h"

#include <cstring>

namespace {

const uint32_t CGA_MEMORY = 0xB8000;  // B800:0000
const int TEXT_MODE = 3;
const int GRAPHICS_MODE = 6;

int video_mode = TEXT_MODE;
unsigned long video_version = 0;

}  // namespace

// The core's layout is the hardware's: it draws into the screen itself,
// and a byte it stores is on the screen at once.
unsigned char* plat_video_memory() { return dos_linear(CGA_MEMORY); }

void plat_set_video_mode(int mode) {
    video_mode = mode;
    bios_set_video_mode((uint8_t)mode);  // mode 6 comes up cleared
    video_version++;
}

int plat_video_mode() { return video_mode; }

void plat_video_written() { video_version++; }

unsigned long plat_video_version() { return video_version; }

void dos_leave_graphics() {
    if (video_mode != TEXT_MODE) plat_set_video_mode(TEXT_MODE);
}

void dos_write_text(int handle, const char* bytes, unsigned long n) {
    static const char crlf[2] = {'\r', '\n'};
    auto put = [handle](const char* p, unsigned long count) {
        while (count > 0) {
            const uint16_t piece = count > 32768 ? 32768 : (uint16_t)count;
            dos_regs r = dos_call(0x4000);
            r.ebx = (uint32_t)handle;
            r.ecx = piece;
            dos_set_ds_dx(&r, p);
            dos_int21(&r);
            if ((r.flags & DOS_CARRY) || (r.eax & 0xFFFF) != piece) return;  // a full disk: the rest is lost
            p += piece;
            count -= piece;
        }
    };
    unsigned long start = 0;
    for (unsigned long i = 0; i < n; ++i) {
        if (bytes[i] != '\n') continue;
        put(bytes + start, i - start);
        put(crlf, 2);
        start = i + 1;
    }
    put(bytes + start, n - start);
}

// The console is DOS standard output, in the text mode only; DOS wants
// CR LF where the programs write LF.
void plat_console_write(const char* ks_bytes, size_t n) {
    if (video_mode == GRAPHICS_MODE) return;
    dos_write_text(1, ks_bytes, n);
}

void plat_console_puts(const char* ks_text) { plat_console_write(ks_text, std::strlen(ks_text)); }

// Blanks the 80x25 screen (INT 10h AH=06h, the whole window scrolled) and
// puts the cursor home (AH=02h).
void plat_console_clear() {
    if (video_mode != TEXT_MODE) return;
    uint16_t ax = 0x0600, bx = 0x0700, cx = 0x0000, dx = 0x184F;
    asm volatile("int $0x10"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "si", "di", "cc", "memory");
    ax = 0x0200, bx = 0, dx = 0;
    asm volatile("int $0x10"
                 : "+a"(ax), "+b"(bx), "+d"(dx)
                 :
                 : "cx", "si", "di", "cc", "memory");
}

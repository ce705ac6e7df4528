// Memory of the host seam on DOS: first fit over one fixed arena beyond
// the first 64 KB.  A block is a 4-byte size word (bit 0: in use) and its
// bytes; free neighbours are merged when an allocation walks past them.
#include "platform/dos/dos_calls.h"
#include "platform/platform.h"

namespace {

// The viewer's largest need at once, the help window's saved cells and a
// few string copies beside the 30 history lines, is some 10 KB (10,372
// bytes with the block words over the DOS test's keys): a third of this.
const uint32_t ARENA_SIZE = 32 * 1024;

alignas(4) unsigned char arena_bytes[ARENA_SIZE] __attribute__((section(".far_bss.arena")));
bool arena_ready = false;

unsigned char* arena() {
    unsigned char* p = arena_bytes;
    asm(""
        : "+r"(p));  // through a register: never a 16-bit displacement
    return p;
}

uint32_t& block_word(uint32_t at) { return *(uint32_t*)(arena() + at); }

}  // namespace

void* plat_alloc(size_t n) {
    if (!arena_ready) {
        block_word(0) = ARENA_SIZE - 4;  // one free block
        arena_ready = true;
    }
    const uint32_t want = ((uint32_t)(n ? n : 1) + 3) & ~3u;
    for (uint32_t at = 0; at < ARENA_SIZE;) {
        uint32_t size = block_word(at) & ~1u;
        if (!(block_word(at) & 1)) {
            while (at + 4 + size < ARENA_SIZE && !(block_word(at + 4 + size) & 1))
                size += 4 + block_word(at + 4 + size);
            block_word(at) = size;
            if (size >= want) {
                if (size >= want + 8) {
                    block_word(at + 4 + want) = size - want - 4;
                    size = want;
                }
                block_word(at) = size | 1;
                return arena() + at + 4;
            }
        }
        at += 4 + size;
    }
    return nullptr;
}

void plat_free(void* p) {
    if (!p) return;
    const uint32_t at = (uint32_t)((unsigned char*)p - arena()) - 4;
    block_word(at) &= ~1u;
}

// The few C library functions the programs call on DOS (the build is
// freestanding).  The copies address through ESI and EDI with the 67h
// prefix: a string instruction with 16-bit SI and DI would reach only the
// first 64 KB and silently write elsewhere (dos/build.sh rejects an image
// that holds one).
#include <cstdarg>
#include <cstddef>

extern "C" {

void* memcpy(void* d, const void* s, size_t n) {
    unsigned long di = (unsigned long)d, si = (unsigned long)s, cx = n;
    asm volatile("cld\n\trep movsb %%ds:(%%esi), %%es:(%%edi)"
                 : "+D"(di), "+S"(si), "+c"(cx)
                 :
                 : "memory");
    return d;
}

void* memmove(void* d, const void* s, size_t n) {
    if ((unsigned long)d <= (unsigned long)s || (unsigned long)d >= (unsigned long)s + n) return memcpy(d, s, n);
    unsigned long di = (unsigned long)d + n - 1, si = (unsigned long)s + n - 1, cx = n;
    asm volatile("std\n\trep movsb %%ds:(%%esi), %%es:(%%edi)\n\tcld"
                 : "+D"(di), "+S"(si), "+c"(cx)
                 :
                 : "memory");
    return d;
}

void* memset(void* d, int c, size_t n) {
    unsigned long di = (unsigned long)d, cx = n;
    asm volatile("cld\n\trep stosb %%al, %%es:(%%edi)"
                 : "+D"(di), "+c"(cx)
                 : "a"(c)
                 : "memory");
    return d;
}

int memcmp(const void* x, const void* y, size_t n) {
    const unsigned char* a = (const unsigned char*)x;
    const unsigned char* b = (const unsigned char*)y;
    for (; n; --n, ++a, ++b)
        if (*a != *b) return *a - *b;
    return 0;
}

void* memchr(const void* s, int c, size_t n) {
    const unsigned char* p = (const unsigned char*)s;
    for (; n; --n, ++p)
        if (*p == (unsigned char)c) return (void*)p;
    return nullptr;
}

size_t strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return (size_t)(p - s);
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return (unsigned char)*a - (unsigned char)*b;
}

int strncmp(const char* a, const char* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b) return (unsigned char)*a - (unsigned char)*b;
        if (!*a) return 0;
    }
    return 0;
}

char* strcpy(char* d, const char* s) {
    char* r = d;
    while ((*d++ = *s++)) {}
    return r;
}

char* strcat(char* d, const char* s) {
    strcpy(d + strlen(d), s);
    return d;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == (char)c) return (char*)s;
        if (!*s) return nullptr;
    }
}

char* strrchr(const char* s, int c) {
    const char* last = nullptr;
    for (;; ++s) {
        if (*s == (char)c) last = s;
        if (!*s) return (char*)last;
    }
}

char* strncpy(char* d, const char* s, size_t n) {
    size_t i = 0;
    for (; i < n && s[i]; ++i) d[i] = s[i];
    for (; i < n; ++i) d[i] = 0;
    return d;
}

// %d %u %x %s %c %%, with an optional 0 flag, width and l: what the
// programs format.  Returns the length the whole text would have; writes
// at most size bytes, NUL included.
int vsnprintf(char* out, size_t size, const char* f, va_list ap) {
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n] = c;
        ++n;
    };
    for (; *f; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        ++f;
        char pad = ' ';
        int width = 0;
        if (*f == '0') pad = '0', ++f;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        while (*f == 'l') ++f;
        char digits[16];
        int k = 0;
        switch (*f) {
        case 'd':
        case 'u':
        case 'x': {
            unsigned long v;
            bool negative = false;
            if (*f == 'd') {
                long s = va_arg(ap, long);
                negative = s < 0;
                v = negative ? 0ul - (unsigned long)s : (unsigned long)s;
            } else {
                v = va_arg(ap, unsigned long);
            }
            const unsigned base = *f == 'x' ? 16 : 10;
            do digits[k++] = "0123456789abcdef"[v % base];
            while (v /= base);
            if (negative) digits[k++] = '-';
            while (k < width && k < (int)sizeof digits) digits[k++] = pad;
            while (k) put(digits[--k]);
            break;
        }
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (!s) s = "(null)";
            while (*s) put(*s++);
            break;
        }
        case 'c': put((char)va_arg(ap, int)); break;
        case '%': put('%'); break;
        default:
            put('%');
            if (!*f) --f;
            else put(*f);
            break;
        }
    }
    if (size) out[n < size ? n : size - 1] = '\0';
    return (int)n;
}

int snprintf(char* out, size_t size, const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    const int r = vsnprintf(out, size, f, ap);
    va_end(ap);
    return r;
}

// A pure virtual function called, or a guard of a local static: neither
// happens in the programs; their names must still resolve.
void __cxa_pure_virtual() {
    for (;;) {}
}
}

# The start-up of a kalmor program on DOS, and its two interrupt handlers.
#
# The MZ header (mz_header.py) starts the image with CS = SS = the PSP's
# segment and IP = 0100h, as a .COM starts, so every offset of the link
# (dos.ld) is an offset from the PSP; DOS has set DS = ES = the PSP too.
# The code, every directly named static and the stack lie in the first
# 64 KB; tables and big buffers lie beyond it and are reached through
# 32-bit offsets, which a 386 allows in real mode once DS and ES carry
# 4 GB limits ("unreal" mode, entered below).
#
# Before anything else the start-up makes sure that it can do this: on a
# CPU older than a 386, or under a V86 monitor (EMM386, a DOS box of a
# protected-mode system), where the limits cannot be changed, it prints
# one line and ends with errorlevel 2.  Up to that check the code is
# 8086 code, so that an 8086 or 80186 runs it and reads the line.
#
# Then it clears the bss, installs the Ctrl+C handler (a flag the
# keyboard reads: the program ends its normal way) and the critical-error
# handler (a failing disk call fails instead of asking "Abort, Retry,
# Fail?" on a graphics screen), runs the static constructors and calls
# main(0, 0); main's result is the errorlevel.
# (The preprocessor would read the architecture name as its macro.)
#undef i386
        .code16
        .section .text.start,"ax",@progbits
        .globl  _start
_start:
        .arch   i8086
        cld
        movw    %cs, %ax
        movw    %ax, %ds
        # An 8086 or 80186 keeps flag bits 12-15 set; a 286 in real mode
        # keeps them clear; a 386 lets a program set them.
        pushf
        popw    %bx
        movw    %bx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lnot386
        movw    %bx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %bx
        popf
        testw   $0x7000, %ax
        jz      .Lnot386
        .arch   i386
        # A V86 monitor runs the program with PE set.
        smsw    %ax
        testb   $1, %al
        jnz     .Lv86

        xorl    %eax, %eax
        movw    %ds, %ax
        shll    $4, %eax
        movl    %eax, dos_image_base
        addl    $gdt, %eax
        movl    %eax, gdt_pointer + 2
        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $__stack_top, %esp  # -m16 code addresses the stack through ESP
        # Protected mode for the moment it takes to load DS, ES, FS and GS
        # with a 4 GB data descriptor; back in real mode they keep its
        # limit and get their real-mode bases again.
        lgdtl   gdt_pointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      movw    $8, %bx
        movw    %bx, %ds
        movw    %bx, %es
        movw    %bx, %fs
        movw    %bx, %gs
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        xorw    %ax, %ax
        movw    %ax, %fs
        movw    %ax, %gs
        sti

        # The bss: the near part below 64 KB, the far part beyond it.
        xorb    %al, %al
        movl    $__near_bss_start, %edi
        movl    $__near_bss_end, %ecx
        subl    %edi, %ecx
        rep stosb %al, %es:(%edi)
        movl    $__far_bss_start, %edi
        movl    $__far_bss_end, %ecx
        subl    %edi, %ecx
        rep stosb %al, %es:(%edi)

        movw    $0x2523, %ax        # INT 23h, Ctrl+C
        movw    $on_ctrl_c, %dx
        int     $0x21
        movw    $0x2524, %ax        # INT 24h, critical error
        movw    $on_critical_error, %dx
        int     $0x21

        movl    $__init_array_start, %esi
3:      cmpl    $__init_array_end, %esi
        jae     4f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     3b
4:      pushl   $0                  # argv
        pushl   $0                  # argc
        calll   main
        movb    $0x4C, %ah
        int     $0x21

        .arch   i8086
.Lnot386:
        movw    $needs_386, %dx
        jmp     .Lrefuse
.Lv86:
        movw    $needs_real_mode, %dx
.Lrefuse:
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C02, %ax
        int     $0x21
        .arch   i386

# Ctrl+C or Ctrl+Break seen by DOS: noted for the keyboard (the program
# then reads Esc and leaves its normal way), and DOS goes on with the call
# it was in instead of ending the program.
on_ctrl_c:
        movb    $1, %cs:dos_stop_requested
        iret

# A disk that is not ready, a write-protected floppy: the call fails (AL
# = 3), and the program's own message follows.
on_critical_error:
        movb    $3, %al
        iret

        .globl  dos_int21
# void dos_int21(dos_regs* r): INT 21h with r's registers in and out
# (dos_calls.h: eax ebx ecx edx esi edi at 0-20, ds 24, es 26, flags 28).
dos_int21:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    8(%ebp), %ebx
        pushl   %ebx
        movl    0(%ebx), %eax
        movl    8(%ebx), %ecx
        movl    12(%ebx), %edx
        movl    16(%ebx), %esi
        movl    20(%ebx), %edi
        movw    26(%ebx), %es
        pushw   24(%ebx)
        movl    4(%ebx), %ebx
        popw    %ds
        int     $0x21
        pushfw
        pushl   %ebx
        movw    %ss, %bx            # SS is the program's own segment
        movw    %bx, %ds
        movl    6(%esp), %ebx       # r
        movl    %eax, 0(%ebx)
        popl    %eax
        movl    %eax, 4(%ebx)
        movl    %ecx, 8(%ebx)
        movl    %edx, 12(%ebx)
        movl    %esi, 16(%ebx)
        movl    %edi, 20(%ebx)
        popw    %ax
        movw    %ax, 28(%ebx)
        addl    $4, %esp
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .data.start,"aw",@progbits
        .balign 8
gdt:    .quad   0
        .quad   0x008F92000000FFFF  # data, base 0, limit 4 GB (G=1), 16-bit
gdt_pointer:
        .word   15
        .long   0
        .globl  dos_image_base, dos_stop_requested
dos_image_base:
        .long   0
dos_stop_requested:
        .byte   0
needs_386:
        .ascii  "This program needs a 386 or later processor.\r\n$"
needs_real_mode:
        .ascii  "This program needs real mode: start it without EMM386 or another V86 monitor.\r\n$"

        .section .note.GNU-stack,"",@progbits

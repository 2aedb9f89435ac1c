# Entry of FUNDPOKE.COM. DOS loads the image at offset 100h with CS = DS = ES = SS and the
# stack at the top of the segment.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        # The compiled code is 16-bit code that addresses the stack through ESP.
        movzwl  %sp, %esp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   dos_main
        movb    $0x4c, %ah
        int     $0x21

# Interrupt 23h, the break key: DOS has shown "^C"; the program ends with errorlevel 1.
        .globl on_break
on_break:
        movw    $0x4c01, %ax
        int     $0x21

; The first sector of a test disk's partition 1 to 4, which the rig's disk
; boot code loads to 0000:7C00: it reports which entry booted and powers
; off. The disk maker puts the entry's digit at offset 7.
%include "rig.inc"

        cpu 386
        bits 16
        org 0x7C00

        jmp short start
        nop
        dd PART_SIGNATURE
entry:  db '?'
start:
        xor ax, ax
        mov ds, ax
        cld
        mov si, msg_booted
        call print
        mov al, [entry]
        call serial_out
        mov si, msg_end
        call print
        RIG_EXIT EXIT_DONE

        RIG_PRINT
        RIG_SERIAL_OUT

msg_booted:     db "booted 0x80 entry ", 0
msg_end:        db 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55

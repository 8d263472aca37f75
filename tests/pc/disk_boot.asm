; The rig's boot code for a test disk 0x80. It lives in the bytes of sector 0
; that neither a 4- nor a 16-entry table uses: 0x000 to 0x03B and 0x0FE to
; 0x1BD (entries 5 to 16 lie at 0x03C to 0x0FB, the layout marker at 0x0FC,
; entries 1 to 4 from 0x1BE). It boots the one entry among 1 to 4 whose boot
; indicator is 0x80 by loading that partition's first sector to 0000:7C00;
; with none or several it reports the failed boot and powers off.
%include "rig.inc"

        cpu 386
        bits 16
        org 0x0600              ; where it runs once it has moved itself

head:
        jmp near body           ; relative: right at 0000:7C00 too
        dd DISK_SIGNATURE       ; at DISK_SIGNATURE_AT
msg_none:       db "no active entry", 13, 10, 0
msg_several:    db " active entries", 13, 10, 0
msg_no_boot:    db "no boot sector", 13, 10, 0
        times 0x03C - ($ - $$) db 0     ; fails to assemble when the head grows too big

        times 0x0FE - ($ - $$) db 0
body:
        RIG_MOVE_TO_0600
        ; Count the active entries among 1 to 4; BX = the last one's entry.
        mov si, 0x0600 + 0x1BE
        mov cx, 4
        xor dx, dx
.scan:
        cmp byte [si], 0x80
        jne .next
        inc dx
        mov bx, si
.next:
        add si, 16
        loop .scan
        mov si, msg_none
        cmp dx, 1
        jb fail
        je boot
        mov al, dl
        add al, '0'
        call serial_out
        mov si, msg_several
fail:
        call print
power_off:
        RIG_EXIT EXIT_DONE

boot:
        ; The partition's first sector by its LBA (entry +8), read with the
        ; extended disk call.
        push dword 0
        push dword [bx + 8]
        push word 0
        push word 0x7C00
        push word 1
        push word 16
        mov si, sp
        mov ah, 0x42
        mov dl, 0x80
        int 0x13
        mov si, msg_unreadable
        jc fail
        mov si, msg_no_boot
        cmp dword [0x7C00 + 3], PART_SIGNATURE
        jne fail
        mov dl, 0x80
        jmp 0:0x7C00

        RIG_PRINT
        RIG_SERIAL_OUT

msg_unreadable: db "unreadable", 13, 10, 0

        times 0x1BE - ($ - $$) db 0     ; fails to assemble when the body grows too big
        times 512 - ($ - $$) db 0

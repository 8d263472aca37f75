; Boot sector of the rig's floppy. On the first boot it loads the rest of the
; floppy (the run's header, the DOS stand-in, the program and the keys) to
; 1000:0000 and enters the stand-in. When the program restarts the machine
; through INT 19h, the BIOS boots this floppy again; a word left in the
; inter-application area tells the restart from the first boot, and the
; sector then boots hard disk 0x80 as a PC's BIOS would, provided the disk
; carries the rig's own boot code.
%include "rig.inc"

        cpu 386
        bits 16
        org 0x0600

start:
        RIG_MOVE_TO_0600
        mov [floppy_drive], dl
        cmp dword [restart_mark], RESTART_MAGIC
        je restarted
        mov dword [restart_mark], RESTART_MAGIC

        ; Sector 1 is the run's header; it says how many sectors follow.
        xor ax, ax
        call read_floppy_sector
        mov ax, LOAD_SEGMENT
        mov es, ax
        mov cx, [es:HDR_SECTORS]
        mov ax, 1
.next:
        cmp ax, cx
        jae .loaded
        push ax
        push cx
        call read_floppy_sector
        pop cx
        pop ax
        inc ax
        jmp .next
.loaded:
        jmp LOAD_SEGMENT:STANDIN_START

; Reads floppy sector AX + 1 (the header is 0) to LOAD_SEGMENT + AX * 32.
read_floppy_sector:
        push ax
        mov bx, ax
        shl bx, 5
        add bx, LOAD_SEGMENT
        mov es, bx
        inc ax                  ; LBA on the floppy
        xor dx, dx
        mov bx, 18
        div bx                  ; AX = track pair, DX = sector - 1
        mov cl, dl
        inc cl
        mov ch, al
        shr ch, 1               ; cylinder
        mov dh, al
        and dh, 1               ; head
        mov dl, [floppy_drive]
        mov di, 3               ; a floppy read may need a retry
.try:
        mov ax, 0x0201
        xor bx, bx
        int 0x13
        jnc .done
        xor ax, ax
        int 0x13
        dec di
        jnz .try
        mov si, msg_floppy
        call print
        jmp power_off_fault
.done:
        pop ax
        ret

restarted:
        mov si, msg_restart
        call print
        ; Sector 0 of disk 0x80, as the BIOS bootstrap reads it.
        xor ax, ax
        mov es, ax
        mov bx, 0x7C00
        mov ax, 0x0201
        mov cx, 0x0001
        mov dx, 0x0080
        int 0x13
        jc .unreadable
        ; Only the rig's boot code is jumped into: it reports the partition
        ; that boots. Any other disk ends the run here.
        cmp dword [0x7C00 + DISK_SIGNATURE_AT], DISK_SIGNATURE
        jne power_off
        mov dl, 0x80
        jmp 0:0x7C00
.unreadable:
        mov si, msg_unreadable
        call print
        jmp power_off

; Writes the zero-ended text at DS:SI to the events line (COM1).
        RIG_PRINT
        RIG_SERIAL_OUT

power_off:
        RIG_EXIT EXIT_DONE
power_off_fault:
        RIG_EXIT EXIT_FAULT

msg_restart:    db "restart", 13, 10, 0
msg_unreadable: db "boot: disk 0x80 unreadable", 13, 10, 0
msg_floppy:     db "rig: floppy read failed", 13, 10, 0
floppy_drive:   db 0

        times 510 - ($ - $$) db 0
        dw 0xAA55

; The rig's resident stand-in for DOS. It serves exactly the INT 21h calls
; ZANTYPE.COM makes and reports everything else as a fault, so that a run
; also shows that the program makes no call it does not declare:
;   AH=06h  console output, byte for byte, to the debug console (COM1 in a
;           terminal run)
;   AH=07h  the run's keys, one a call (COM1 in a terminal run)
;   AX=4400h, 4406h  standard input is a file of keys (or the NUL device, or
;           the console); at the end of the keys its input status is 0, on
;           the console it is 0 until a key is waiting
;   AX=4404h, 4405h  a unit driver at the run's drive letter; every 4405h is
;           an event "unit DRIVE MODE", every 4404h "probe DRIVE"
;   AH=59h  the extended error of the last call refused here
;   AH=4Ch  the event "status N", then the machine powers off
; and it hooks INT 13h: every write (AH=03h) of disk 0x80 or 0x81 is an
; event "write 0x8N", and the run's power cut powers the machine off in
; place of the write it names, before the BIOS sees it.
; The stand-in runs in LOAD_SEGMENT behind the run's header, which the
; floppy boot sector has loaded with the program and the keys.
%include "rig.inc"

        cpu 386
        bits 16
        org STANDIN_START

start:
        mov ax, cs
        mov ds, ax
        cld
        cmp dword [HDR_MAGIC], 0x4752545A   ; "ZTRG"
        jne bad_header
        ; A boot of the disks alone: the restart, without the program.
        cmp byte [HDR_MODE], MODE_BOOT
        jne .program
        int 0x19
.program:

        ; The keys follow the program on the floppy.
        mov ax, [HDR_KEYS_SECTOR]
        shl ax, 5
        add ax, LOAD_SEGMENT
        mov [keys_segment], ax
        mov ax, [HDR_KEYS_BYTES]
        mov [keys_left], ax

        ; INT 21h and INT 20h lead here, INT 13h passes here on its way to
        ; the BIOS.
        xor ax, ax
        mov es, ax
        cli
        mov word [es:0x21 * 4], int21
        mov [es:0x21 * 4 + 2], cs
        mov word [es:0x20 * 4], int20
        mov [es:0x20 * 4 + 2], cs
        mov eax, [es:0x13 * 4]
        mov [bios_int13], eax
        mov word [es:0x13 * 4], int13
        mov [es:0x13 * 4 + 2], cs
        sti

        ; DOS does not clear memory: neither does the rig. The program's
        ; segment is filled with a pattern before the program is copied in.
        mov ax, PSP_SEGMENT
        mov es, ax
        xor di, di
        mov cx, 0x8000
        mov ax, 0xF6CC
        rep stosw

        ; The program segment prefix: INT 20h at offset 0, the top of
        ; memory at 2, the command tail at 0x80.
        xor di, di
        mov cx, 0x40
        xor ax, ax
        rep stosw
        mov word [es:0], 0x20CD
        mov word [es:2], 0xA000
        mov si, HDR_TAIL
        mov di, 0x80
        mov cx, 64
        rep movsw

        ; The program at offset 0x100.
        mov cx, [HDR_COM_BYTES]
        mov ax, [HDR_COM_SECTOR]
        shl ax, 5
        add ax, LOAD_SEGMENT
        push ds
        mov ds, ax
        xor si, si
        mov di, 0x100
        rep movsb
        pop ds

        ; As DOS starts a .COM: every segment register at the prefix, SP at
        ; the top of the segment with a zero word there, so that a RET leads
        ; to the INT 20h at offset 0. The high halves of the 32-bit
        ; registers carry junk, as they may on DOS.
        mov ax, PSP_SEGMENT
        cli
        mov ss, ax
        mov esp, 0x5A5AFFFE
        sti
        mov word [ss:0xFFFE], 0
        push ax
        push word 0x100
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov eax, 0x5A5A0000
        mov ebx, 0x5A5A0000
        mov ecx, 0x5A5A00FF
        mov edx, 0x5A5A0000 + PSP_SEGMENT
        mov esi, 0x5A5A0100
        mov edi, 0x5A5AFFFE
        mov ebp, 0x5A5A091C
        retf

bad_header:
        mov si, msg_bad_header
        call event_text
        jmp fault

; ---------------------------------------------------------------- INT 21h
; Entered with the program's registers. Every register not named as a
; result comes back as it was.
int21:
        sti
        cmp ah, 0x06
        je console_output
        cmp ah, 0x07
        je console_input
        cmp ax, 0x4400
        je device_info
        cmp ax, 0x4404
        je receive_control
        cmp ax, 0x4405
        je send_control
        cmp ax, 0x4406
        je input_status
        cmp ah, 0x59
        je extended_error
        cmp ah, 0x4C
        je terminate
        jmp undeclared

; AH=06h: DL = 0xFF would read a key; the program never asks that.
console_output:
        cmp dl, 0xFF
        je undeclared
        push ax
        mov al, dl
        call console_byte
        pop ax
        mov al, dl
        iret

; AH=07h: the next key in AL. Past the end of the keys AL stays as it was,
; as DOS leaves it for a file at its end. On the console the key is typed
; only now that the program waits for it: at the next tick of the BIOS
; clock.
console_input:
        cmp byte [cs:HDR_MODE], MODE_TERMINAL
        je .terminal
        cmp byte [cs:HDR_MODE], MODE_NUL
        je .none
        cmp byte [cs:HDR_MODE], MODE_CONSOLE
        jne .file
        cmp word [cs:keys_left], 0
        je console_keys_ran_out
        cmp byte [cs:polls], CONSOLE_POLLS
        ja .typed
        push ds
        push ax
        xor ax, ax
        mov ds, ax
        mov ax, [0x046C]        ; the BIOS clock's ticks
.tick:
        hlt
        cmp ax, [0x046C]
        je .tick
        pop ax
        pop ds
.typed:
        mov byte [cs:polls], 0
.file:
        cmp word [cs:keys_left], 0
        je .none
        push ds
        push si
        lds si, [cs:keys_pointer]
        lodsb
        pop si
        pop ds
        inc word [cs:keys_offset]
        dec word [cs:keys_left]
.none:
        iret
.terminal:
        push dx
        mov dx, COM1 + 5
.wait:
        in al, dx
        test al, 1
        jz .wait
        mov dx, COM1
        in al, dx
        pop dx
        iret

; AX=4400h: device information of handle 0, the only handle asked.
device_info:
        test bx, bx
        jnz undeclared
        mov dx, 0x0002          ; a file on drive C:
        cmp byte [cs:HDR_MODE], MODE_FILE
        je .done
        mov dx, 0x8084          ; the NUL device
        cmp byte [cs:HDR_MODE], MODE_NUL
        je .done
        mov dx, 0x80D3          ; the console
.done:
        clc
        retf 2

; AX=4406h: input status of handle 0. A file: AL = 0xFF while keys are
; left. The console: AL = 0xFF once a key is waiting; in a run of late
; keys the next key is typed after the program has asked CONSOLE_POLLS
; times.
input_status:
        test bx, bx
        jnz undeclared
        cmp byte [cs:HDR_MODE], MODE_TERMINAL
        je .terminal
        cmp byte [cs:HDR_MODE], MODE_NUL
        je .ended
        cmp word [cs:keys_left], 0
        je .ended
        mov al, 0xFF
        cmp byte [cs:HDR_MODE], MODE_CONSOLE
        jne .done
        cmp byte [cs:polls], CONSOLE_POLLS
        jae .typed
        inc byte [cs:polls]
.ended:
        xor al, al
        jmp .done
.typed:
        mov byte [cs:polls], CONSOLE_POLLS + 1
        jmp .done
.terminal:
        ; A byte received on COM1 is a key waiting.
        push dx
        mov dx, COM1 + 5
        in al, dx
        pop dx
        and al, 1
        neg al                  ; 1 becomes 0xFF
.done:
        clc
        retf 2

; A console waits for a key for ever; a run of late keys that asks for one
; more than it has fails at once.
console_keys_ran_out:
        push cs
        pop ds
        mov si, msg_keys_ran_out
        call event_text
        call event_line_end
        jmp fault

; AX=4404h: BL = drive, CX bytes to DS:DX. Only the unit driver's drive
; answers, with its letter and 0.
receive_control:
        push si
        mov si, msg_probe
        call event_text
        pop si
        push ax
        mov al, bl
        call event_decimal
        call event_line_end
        pop ax
        cmp byte [cs:HDR_UNIT], 0
        je .refused
        mov al, [cs:HDR_UNIT]
        sub al, 'A' - 1
        cmp al, bl
        jne .refused
        push di
        push cx
        mov di, dx
        jcxz .copied
        mov al, [cs:HDR_UNIT]
        mov [di], al
        dec cx
        jcxz .copied
        mov byte [di + 1], 0
.copied:
        pop cx
        pop di
        mov ax, cx
        clc
        retf 2
.refused:
        ; Invalid drive: class 8 (not found), action 3, locus 2 (block device).
        mov word [cs:last_error], 15
        mov word [cs:last_error + 2], 0x0803
        mov byte [cs:last_error + 4], 2
        mov ax, 15
        stc
        retf 2

; AX=4405h: BL = drive, the mode byte at DS:DX.
send_control:
        push si
        mov si, msg_unit
        call event_text
        mov al, bl
        call event_decimal
        mov al, ' '
        call event_byte
        mov si, dx
        mov al, [si]
        call event_decimal
        call event_line_end
        pop si
        mov ax, cx
        clc
        retf 2

; AH=59h: AX = code, BH = class, BL = action, CH = locus.
extended_error:
        mov ax, [cs:last_error]
        mov bx, [cs:last_error + 2]
        mov ch, [cs:last_error + 4]
        iret

; AH=4Ch: the status is the run's result.
terminate:
        push cs
        pop ds
        mov si, msg_status
        call event_text
        call event_decimal
        call event_line_end
        RIG_EXIT EXIT_DONE

; Any other function: named in the events, and the run fails.
undeclared:
        push cs
        pop ds
        mov si, msg_undeclared
        call event_text
        call event_hex_word
        call event_line_end
        jmp fault

; ---------------------------------------------------------------- INT 13h
; Every call goes on to the BIOS as it came, but a write of disk 0x80 or
; 0x81 is counted and told first, and the run's power cut ends the machine
; in its place: the disks keep what the writes before it left.
int13:
        cmp ah, 0x03
        jne .bios
        cmp dl, 0x80
        jb .bios
        cmp dl, 0x81
        ja .bios
        push ax
        push si
        inc word [cs:writes]
        mov ax, [cs:writes]
        cmp ax, [cs:HDR_POWER_CUT]
        je .cut
        mov si, msg_write
        call event_disk
        pop si
        pop ax
.bios:
        jmp far [cs:bios_int13]
.cut:
        mov si, msg_power_cut
        call event_disk
        RIG_EXIT EXIT_POWER_CUT

; The text at CS:SI, the last digit of disk DL, the line's end.
event_disk:
        push ax
        call event_text
        mov al, dl
        sub al, 0x80 - '0'
        call event_byte
        call event_line_end
        pop ax
        ret

; ---------------------------------------------------------------- INT 20h
; Reached by a RET from the program too: its stack's zero word leads to
; the INT 20h at offset 0 of the prefix.
int20:
        push cs
        pop ds
        mov bp, sp
        mov si, msg_int20
        cmp word [ss:bp], 2
        jne .tell
        cmp word [ss:bp + 2], PSP_SEGMENT
        jne .tell
        mov si, msg_return
.tell:
        call event_text
        call event_line_end
fault:
        RIG_EXIT EXIT_FAULT

; ---------------------------------------------------------------- output
; A console byte: the debug console, or COM1 in a terminal run.
console_byte:
        cmp byte [cs:HDR_MODE], MODE_TERMINAL
        je serial_out
        out DEBUG_CONSOLE, al
        ret

; An events byte: COM1, or the debug console in a terminal run (where COM1
; is the operator's screen).
event_byte:
        cmp byte [cs:HDR_MODE], MODE_TERMINAL
        jne serial_out
        out DEBUG_CONSOLE, al
        ret

        RIG_SERIAL_OUT

; The zero-ended text at CS:SI.
event_text:
        push ax
.next:
        mov al, [cs:si]
        inc si
        test al, al
        jz .end
        call event_byte
        jmp .next
.end:
        pop ax
        ret

event_line_end:
        push ax
        mov al, 13
        call event_byte
        mov al, 10
        call event_byte
        pop ax
        ret

; AL in decimal.
event_decimal:
        push ax
        push cx
        push dx
        xor ah, ah
        mov cl, 10
        xor dx, dx
.divide:
        div cl
        push ax                 ; AH = digit
        inc dx
        xor ah, ah
        test al, al
        jnz .divide
.write:
        pop ax
        mov al, ah
        add al, '0'
        call event_byte
        dec dx
        jnz .write
        pop dx
        pop cx
        pop ax
        ret

; AX in four hex digits.
event_hex_word:
        push cx
        push ax
        mov cx, 4
.digit:
        rol ax, 4
        push ax
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 'A' - '9' - 1
.out:
        call event_byte
        pop ax
        loop .digit
        pop ax
        pop cx
        ret

msg_bad_header: db "rig: no run header on the floppy", 0
msg_probe:      db "probe ", 0
msg_unit:       db "unit ", 0
msg_status:     db "status ", 0
msg_undeclared: db "undeclared INT 21h AX=", 0
msg_int20:      db "undeclared INT 20h", 0
msg_return:     db "the program returned to the stand-in", 0
msg_keys_ran_out: db "rig: the console's keys ran out", 0
msg_write:      db "write 0x8", 0
msg_power_cut:  db "power-cut at write 0x8", 0

keys_pointer:
keys_offset:    dw 0
keys_segment:   dw 0
keys_left:      dw 0
; The program's input status calls since the last key (late keys).
CONSOLE_POLLS   equ 3
polls:          db 0
writes:         dw 0
bios_int13:     dd 0
; Code, then class and action (as BX), then locus.
last_error:     dw 0, 0
                db 0

        times STANDIN_SECTORS * 512 - ($ - $$) db 0

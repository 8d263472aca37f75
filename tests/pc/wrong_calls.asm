; A .COM that does what ZANTYPE.COM must not, chosen by the first letter of
; its command tail, for the rig's own test: R returns to DOS with RET, T ends
; with INT 20h, P prints with INT 21h AH=09h, K reads a key with AH=06h
; DL=FFh, H never ends. Besides, S asks for the input status (AX=4406h)
; until a key is waiting, reads it (AH=07h), writes it (AH=06h) and ends
; with the number of answers that said none as its status. Anything else
; ends with AH=4Ch, status 7.
        cpu 386
        bits 16
        org 0x100

        mov al, [0x82]          ; the letter after the blank
        cmp al, 'R'
        je by_return
        cmp al, 'T'
        je by_int20
        cmp al, 'P'
        je by_print
        cmp al, 'K'
        je by_key
        cmp al, 'H'
        je by_hang
        cmp al, 'S'
        je by_status
        mov ax, 0x4C07
        int 0x21
by_return:
        ret
by_int20:
        int 0x20
by_print:
        mov ah, 0x09
        mov dx, text
        int 0x21
        jmp by_return
by_key:
        mov ah, 0x06
        mov dl, 0xFF
        int 0x21
        jmp by_return
by_hang:
        jmp by_hang
by_status:
        xor cx, cx
.ask:
        mov ax, 0x4406
        xor bx, bx
        int 0x21
        test al, al
        jnz .waiting
        inc cx
        jmp .ask
.waiting:
        mov ah, 0x07
        int 0x21
        mov dl, al
        mov ah, 0x06
        int 0x21
        mov al, cl
        mov ah, 0x4C
        int 0x21
text:   db "$"

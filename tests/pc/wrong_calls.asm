; A .COM that does what ZANTYPE.COM must not, chosen by the first letter of
; its command tail, for the rig's own test: R returns to DOS with RET, T ends
; with INT 20h, P prints with INT 21h AH=09h, K reads a key with AH=06h
; DL=FFh, H never ends. Anything else ends with AH=4Ch, status 7.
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
text:   db "$"

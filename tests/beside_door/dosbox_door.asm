; A door of our own for DOSBox: a DOS .COM program that uses DEPOSIT.DAT as a
; Turbo Pascal door does, through DOS handles (INT 21h), so that the tools can
; be run beside a real emulator and not only beside the native stand-in.
;
; It first shows the host how the emulator maps DOS opens, then runs its
; sessions until the host asks it to stop, and leaves its tally behind.
;
; 1. Probe: it opens PROBE0.DAT, PROBE1.DAT and PROBE2.DAT with the DOS access
;    modes 0 (read), 1 (write) and 2 (read/write), keeps the three handles,
;    writes 8 bytes through the third, then creates UP1.TXT and waits for
;    GO1.TXT; it seeks that handle, creates UP2.TXT, waits for GO2.TXT, and
;    closes the three. Meanwhile the host looks at the emulator's descriptors
;    and at PROBE2.DAT.
; 2. Sessions, until STOP.TXT exists (a DOS read-only open finds it): each one
;    opens DEPOSIT.DAT with mode 2 (Turbo Pascal's Reset with FileMode 2),
;    takes the record count from a seek to the end, and either appends a new
;    account (one session in eight, "Dos New 0000" onwards, at most
;    kMostAppends) or reads the next record in turn and, when the door owns it
;    (a name starting with "C" or "D"), adds 1 to its TimeBalance and writes
;    it back at its place; then it closes the file.
; 3. DOORDONE.TXT: "DONE sessions increments appends" or, at the first DOS
;    error, "FAIL step error" (the DOS error code), and the program ends.
;
; A new account is what InitNewAccount makes (zero bytes, the name, today's
; date in the four dates, AllowRob 2), with 1 minute deposited so that the
; maintenance run keeps it.

        cpu     386
        org     100h

kRecordSize     equ     151
kTimeBalance    equ     40
kMostAppends    equ     500
kSessionGapMicroseconds equ 1000

start:
        cld
        ; Step 1: the probe.
        mov     byte [step], 1
        mov     dx, probe0_name
        mov     ax, 3D00h
        call    dos
        mov     [probe0], ax
        mov     dx, probe1_name
        mov     ax, 3D01h
        call    dos
        mov     [probe1], ax
        mov     dx, probe2_name
        mov     ax, 3D02h
        call    dos
        mov     [probe2], ax
        mov     bx, ax
        mov     dx, probe_text
        mov     cx, 8
        mov     ah, 40h
        call    dos
        mov     dx, up1_name
        call    signal
        mov     dx, go1_name
        call    wait_for
        mov     byte [step], 2
        mov     bx, [probe2]
        xor     cx, cx
        xor     dx, dx
        mov     ax, 4200h
        call    dos
        mov     dx, up2_name
        call    signal
        mov     dx, go2_name
        call    wait_for
        mov     byte [step], 3
        mov     bx, [probe0]
        mov     ah, 3Eh
        call    dos
        mov     bx, [probe1]
        mov     ah, 3Eh
        call    dos
        mov     bx, [probe2]
        mov     ah, 3Eh
        call    dos

        ; The four dates of a new account: today, "MM-DD-YY".
        mov     ah, 2Ah
        int     21h
        mov     al, dh
        mov     di, new_date + 1
        call    two_digits
        mov     al, dl
        mov     di, new_date + 4
        call    two_digits
        mov     ax, cx
        mov     bl, 100
        div     bl
        mov     al, ah
        mov     di, new_date + 7
        call    two_digits

        ; Step 2: the sessions.
session:
        mov     byte [step], 4
        mov     dx, stop_name
        mov     ax, 3D00h
        int     21h
        jnc     stopped
        mov     byte [step], 5
        mov     dx, deposit_name
        mov     ax, 3D02h
        call    dos
        mov     [handle], ax
        mov     bx, ax
        xor     cx, cx
        xor     dx, dx
        mov     ax, 4202h
        call    dos
        shl     edx, 16
        mov     dx, ax
        mov     eax, edx
        xor     edx, edx
        mov     ecx, kRecordSize
        div     ecx
        mov     [count], eax
        inc     dword [sessions]
        mov     eax, [sessions]
        and     eax, 7
        jnz     change
        cmp     dword [appends], kMostAppends
        jb      append

change:
        cmp     dword [count], 0
        je      close_session
        mov     eax, [next]
        cmp     eax, [count]
        jb      .in_file
        xor     eax, eax
.in_file:
        mov     [place], eax
        inc     eax
        mov     [next], eax
        mov     byte [step], 6
        call    seek_place
        mov     dx, record
        mov     cx, kRecordSize
        mov     ah, 3Fh
        call    dos
        cmp     ax, kRecordSize
        jne     short_read
        mov     al, [record + 1]
        cmp     al, 'C'
        je      .owned
        cmp     al, 'D'
        jne     close_session
.owned:
        inc     dword [record + kTimeBalance]
        mov     byte [step], 7
        call    seek_place
        mov     dx, record
        mov     cx, kRecordSize
        mov     ah, 40h
        call    dos
        cmp     ax, kRecordSize
        jne     short_write
        inc     dword [increments]
        jmp     close_session

append:
        mov     di, record
        mov     cx, kRecordSize
        xor     al, al
        rep stosb
        mov     si, new_name
        mov     di, record
        mov     cx, new_name_end - new_name
        rep movsb
        mov     eax, [appends]
        mov     di, record + 1 + (new_name_end - new_name - 1) + 4
        mov     cx, 4
.digit:
        xor     edx, edx
        mov     ebx, 10
        div     ebx
        add     dl, '0'
        dec     di
        mov     [di], dl
        loop    .digit
        mov     byte [record], new_name_end - new_name - 1 + 4
        mov     di, record + 48
        mov     bx, 4
.date:
        mov     si, new_date
        mov     cx, 9
        rep movsb
        dec     bx
        jnz     .date
        mov     byte [record + 100], 2
        mov     dword [record + kTimeBalance], 1
        mov     eax, [count]
        mov     [place], eax
        mov     byte [step], 8
        call    seek_place
        mov     dx, record
        mov     cx, kRecordSize
        mov     ah, 40h
        call    dos
        cmp     ax, kRecordSize
        jne     short_write
        inc     dword [appends]

close_session:
        mov     byte [step], 9
        mov     bx, [handle]
        mov     ah, 3Eh
        call    dos
        ; A caller's keys keep a door away from the file between sessions,
        ; after a burst of four.
        test    dword [sessions], 3
        jnz     session
        xor     cx, cx
        mov     dx, kSessionGapMicroseconds
        mov     ah, 86h
        int     15h
        jmp     session

stopped:
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     di, report
        mov     si, done_text
        call    copy_text
        mov     eax, [sessions]
        call    decimal
        mov     eax, [increments]
        call    decimal
        mov     eax, [appends]
        call    decimal
        jmp     write_report

short_read:
        mov     ax, 1000
        jmp     fail
short_write:
        mov     ax, 1001
        jmp     fail

; The DOS call in AH/AL; on an error the program reports it and ends.
dos:
        int     21h
        jc      .error
        ret
.error:
        add     sp, 2
fail:
        mov     [error], ax
        mov     di, report
        mov     si, fail_text
        call    copy_text
        movzx   eax, byte [step]
        call    decimal
        movzx   eax, word [error]
        call    decimal

; Step 3: DOORDONE.TXT with the text from report to DI.
write_report:
        mov     byte [di], 13
        mov     byte [di + 1], 10
        add     di, 2
        sub     di, report
        mov     [report_size], di
        mov     dx, done_name
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .out
        mov     bx, ax
        mov     dx, report
        mov     cx, [report_size]
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.out:
        mov     ax, 4C00h
        int     21h

; The file pointer of [handle] to record [place].
seek_place:
        mov     eax, [place]
        mov     ecx, kRecordSize
        mul     ecx
        mov     dx, ax
        shr     eax, 16
        mov     cx, ax
        mov     bx, [handle]
        mov     ax, 4200h
        jmp     dos

; Creates the empty file named at DX, for the host to see.
signal:
        xor     cx, cx
        mov     ah, 3Ch
        call    dos
        mov     bx, ax
        mov     ah, 3Eh
        jmp     dos

; Waits until the file named at DX exists (the host makes it).
wait_for:
        push    dx
        mov     ax, 3D00h
        int     21h
        pop     dx
        jc      wait_for
        mov     bx, ax
        mov     ah, 3Eh
        jmp     dos

; AL (0..99) as two digits at DI.
two_digits:
        push    dx
        xor     ah, ah
        mov     dl, 10
        div     dl
        add     ax, '00'
        mov     [di], ax
        pop     dx
        ret

; The zero-ended text at SI copied to DI.
copy_text:
        lodsb
        or      al, al
        jz      .end
        stosb
        jmp     copy_text
.end:
        ret

; " " and EAX in decimal, at DI.
decimal:
        mov     byte [di], ' '
        inc     di
        mov     ebx, 10
        xor     cx, cx
.divide:
        xor     edx, edx
        div     ebx
        push    dx
        inc     cx
        or      eax, eax
        jnz     .divide
.put:
        pop     ax
        add     al, '0'
        stosb
        loop    .put
        ret

probe0_name     db      "PROBE0.DAT", 0
probe1_name     db      "PROBE1.DAT", 0
probe2_name     db      "PROBE2.DAT", 0
probe_text      db      "WRITTEN!"
up1_name        db      "UP1.TXT", 0
go1_name        db      "GO1.TXT", 0
up2_name        db      "UP2.TXT", 0
go2_name        db      "GO2.TXT", 0
stop_name       db      "STOP.TXT", 0
deposit_name    db      "DEPOSIT.DAT", 0
done_name       db      "DOORDONE.TXT", 0
done_text       db      "DONE", 0
fail_text       db      "FAIL", 0
; The name's length byte and text; four digits follow.
new_name        db      0, "Dos New "
new_name_end:
new_date        db      8, "MM-DD-YY"

sessions        dd      0
increments      dd      0
appends         dd      0
next            dd      0
count           dd      0
place           dd      0
handle          dw      0
probe0          dw      0
probe1          dw      0
probe2          dw      0
error           dw      0
report_size     dw      0
step            db      0
record          times kRecordSize db 0
report          times 64 db 0

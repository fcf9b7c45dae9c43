;redcode-94
;name Paper Lantern
;author kraum team
;strategy copies itself cell by cell, starts a process in every copy and
;strategy goes on copying further away; each copy does the same
;assert CORESIZE == 8000 && MAXPROCESSES >= 2

step    EQU    2373
len     EQU    9                    ; cells from ptr to the last JMP

        ORG    go
ptr     DAT.F  #0,     #step        ; A: next cell to copy, B: where it goes
go      MOV.A  #0,     ptr          ; copy from the first cell again
copy    MOV.I  }ptr,   >ptr
        SLT.A  #len-1, ptr          ; all cells across? then stop copying
        JMP    copy
        SUB.AB #len-1, ptr          ; B now points at the copy's go
        SPL    @ptr
        ADD.AB #step-1, ptr         ; the next copy lands one step further
        JMP    go

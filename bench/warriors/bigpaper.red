;redcode-94
;name Long Paper
;author kraum team
;strategy a paper with a long body: copies all of itself, cell by cell,
;strategy starts a process in the copy and goes on copying further away,
;strategy so that its processes and copies spread over the whole core
;assert CORESIZE == 8000

step    EQU    2373
len     EQU    (last-ptr+1)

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
; the body: a block that a scanner takes for code
n       FOR    60
        DAT.F  #n,     #n*7
        ROF
last    DAT.F  #0,     #0

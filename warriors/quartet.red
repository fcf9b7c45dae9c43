;redcode-94
;name Quartet
;author kraum team
;strategy four bomb pointers, one in each quarter of the core, all walking
;strategy one stride per loop; every bomb lands in the one residue class
;strategy (mod 16) that our own cells do not use
;assert CORESIZE == 8000

stride  EQU    16
quarter EQU    (CORESIZE/4)
off     EQU    111                  ; 111 % 16 == 15, past our 14 cells

        ORG    go
k       FOR    4
ptr&k   DAT.F  #0,     #(k-1)*quarter+off-(k-1)
        ROF
bomb    DAT.F  #0,     #0
go      MOV.I  bomb,   @ptr04
        ADD.AB #stride, ptr04
k       FOR    3
        MOV.I  bomb,   @ptr&k
        ADD.AB #stride, ptr&k
        ROF
        JMP    go

;redcode-94
;name Tri Coil
;author kraum team
;strategy three processes drive one imp around the core; three of its
;strategy steps come back one cell further on
;assert CORESIZE == 8000

step    EQU    (CORESIZE/3+1)

        ORG    start
start   SPL    1
        MOV.I  -1,     0            ; the SPL copied here makes a third process
        JMP    }vec                 ; each process takes the next launch jump
vec     DAT.F  #leg,   #0
leg     JMP    coil
        JMP    coil+step
        JMP    coil+2*step
coil    MOV.I  $0,     step

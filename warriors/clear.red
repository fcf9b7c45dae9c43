;redcode-94
;name Broom
;author kraum team
;strategy sweeps the rest of the core with SPL #0 to slow everyone down,
;strategy then keeps sweeping it with DAT
;assert CORESIZE % 2 == 0

len     EQU    10
laps    EQU    ((CORESIZE-len)/2)

        ORG    go
ptr     DAT.F  #0,     #len         ; next cell to wipe, counted from here
go      MOV.I  sweep,  >ptr
        MOV.I  sweep,  >ptr
count   DJN.B  go,     #laps
        MOV.I  kill,   sweep        ; every lap after the first kills
        MOV.AB #laps,  count
        MOV.AB #len,   ptr
        JMP    go
sweep   SPL.B  #0,     #0
kill    DAT.F  #0,     #0

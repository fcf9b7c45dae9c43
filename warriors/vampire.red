;redcode-94
;name Fang
;author kraum team
;strategy scatters JMP fangs that lead into a pit of SPL 0; then clears
;strategy the core, closes the pit and waits
;assert CORESIZE == 8000

step    EQU    3792                 ; 16 x 237: the fangs walk one residue class
first   EQU    1005                 ; fang + 1005 is 14 mod 16 from cptr: past our 14 cells

        ORG    hunt
cptr    DAT.F  #0,     #0           ; the clear walks down from here
fang    JMP    pit-first, first     ; A + B always lead to the pit
hunt    ADD.F  delta,  fang
        MOV.I  fang,   @fang
        DJN.B  hunt,   #CORESIZE/16
clr     MOV.I  kill,   <cptr
        DJN.B  clr,    #CORESIZE-(kill-cptr+1)
        MOV.I  kill,   pit          ; close the pit: the prisoners die
        MOV.I  kill,   pit+1
        JMP    0
delta   DAT.F  #-step, #step
pit     SPL    0
        JMP    -1
kill    DAT.F  #0,     #0

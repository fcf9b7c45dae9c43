;redcode-94
;name Pebble
;author kraum team
;strategy drops a DAT on every fourth cell; its own cells in that series
;strategy are the rock (unchanged by a hit) and the aim (a hit restarts it)
;assert CORESIZE % 4 == 0

step    EQU    3036                 ; 4 x 759, so the series meets every fourth cell

        ORG    throw
rock    DAT.F  #0,     #0
throw   ADD.AB #step,  aim
        MOV.I  rock,   @aim
        JMP    throw
aim     DAT.F  #0,     #0

;redcode-94
;name Whetstone
;author kraum team
;strategy a stone in two phases: laps bombs a long step apart, then a fine
;strategy comb that bombs every gap-th cell; examples/tune.py sets the three
;strategy constants from the ranges in their comments
;assert CORESIZE == 8000

step    EQU    3044                 ; tune 2..7998
laps    EQU    400                  ; tune 1..2000
gap     EQU    9                    ; tune 1..40

        ORG    throw
aim     DAT.F  #0,     #0           ; B: the cell bombed last, seen from here
throw   ADD.AB #step,  aim
        MOV.I  rock,   @aim
        DJN.B  throw,  #laps
comb    ADD.AB #gap,   aim
        MOV.I  rock,   @aim
        JMP    comb
rock    DAT.F  #0,     #0

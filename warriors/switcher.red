;redcode-94
;name Turncoat
;author kraum team
;strategy plays a stone or an imp; keeps its plan after a round it
;strategy survived and switches to the other one after a loss
;assert CORESIZE == 8000 && PSPACESIZE >= 2

        PIN    6173                 ; rounds are remembered per PIN
slot    EQU    1                    ; P-space cell that holds the plan
step    EQU    3364

        ORG    think
think   LDP.A  #0,     result       ; 0 when the last round was lost
        LDP.A  #slot,  plan         ; the plan played then
        JMN.A  keep,   result
        ADD.A  #1,     plan         ; lost: take the other plan
keep    MOD.A  #2,     plan
        STP.AB plan,   #slot
        JMZ.A  throw,  plan
        JMP    walk
result  DAT.F  #0,     #0
plan    DAT.F  #0,     #0
throw   ADD.AB #step,  aim
        MOV.I  rock,   @aim
        JMP    throw
aim     DAT.F  #0,     #0
rock    DAT.F  #0,     #0
walk    MOV.I  $0,     $1

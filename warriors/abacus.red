;redcode-94
;name Abacus
;author kraum team
;strategy bombs the cells at 7 k^2 for k = 1, 2, 3 ... (modulo the core),
;strategy a series that bunches and spreads unlike any fixed step
;assert CORESIZE == 8000

spread  EQU    7
len     EQU    10                   ; our own cells, from cnt on

        ORG    tick
cnt     DAT.F  #0,     #0           ; A: k, B: where the next bomb goes
tick    ADD.A  #1,     cnt
        MOV.AB cnt,    cnt          ; B = k
        MUL.AB cnt,    cnt          ; B = k * k
        MUL.AB #spread, cnt         ; B = 7 k^2
        SLT.AB #len-1, cnt          ; past our own cells? then bomb
        JMP    tick
        MOV.I  bomb,   @cnt
        JMP    tick
bomb    DAT.F  #0,     #0

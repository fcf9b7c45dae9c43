;redcode-94
;name Twin Stones
;author kraum team
;strategy two bombers from one body: one walks up the core, the other
;strategy walks down, each on its own residue class (mod 16)
;assert CORESIZE == 8000

estep   EQU    3376                 ; 16 x 211
wstep   EQU    3088                 ; 16 x 193

        ORG    launch
launch  SPL    west
east    ADD.AB #estep, eptr
        MOV.I  bomb,   @eptr
        JMP    east
eptr    DAT.F  #0,     #200         ; lands on cells 12 mod 16 from launch
west    SUB.A  #wstep-1, wptr       ; the predecrement takes the last one
        MOV.I  bomb,   {wptr
        JMP    west
wptr    DAT.F  #-298,  #0           ; lands on cells 14 mod 16 from launch
bomb    DAT.F  #0,     #0

;redcode-94
;name Long Table
;author kraum team
;strategy eight processes scan the core with strides read from a long
;strategy table; whatever they find gets a pair of bombs
;assert CORESIZE == 8000

        ORG    start
start   SPL    1
        SPL    1
        SPL    1                    ; eight processes on the scan loop
scan    ADD.AB }tab,   ptr          ; the next stride from the table
        JMZ.F  scan,   @ptr         ; nothing there: on
        MOV.I  bomb,   @ptr
        MOV.I  bomb,   <ptr
        JMP    scan
ptr     DAT.F  #0,     #173
bomb    DAT.F  <2667,  <5334
tab     DAT.F  #1,     #0           ; A: the table entry read next
n       FOR    72
        DAT.F  #0,     #97+n*13
        ROF

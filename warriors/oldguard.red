;redcode-88
;name Old Guard
;author kraum team
;strategy an ICWS'88 scanner: compares two cells five apart, ten cells
;strategy further each time, bombs both when they differ, then clears
;strategy the core backwards once
;assert CORESIZE == 8000

gap     EQU    5
step    EQU    10
len     EQU    15                   ; cells from cptr to bomb
first   EQU    (len-1)              ; the first cell past our code, seen from pa

cptr    DAT    #0,     #0           ; the clear walks down from here
pa      DAT    #0,     #first       ; the two cells compared next
pb      DAT    #0,     #first+gap-1
look    ADD    #step,  pa
        ADD    #step,  pb
        CMP    @pa,    @pb          ; alike? nothing to bite
        JMP    bite
next    DJN    look,   #(CORESIZE-len-gap-1)/step
sweep   MOV    bomb,   <cptr
        DJN    sweep,  #CORESIZE-len
        JMP    0
bite    MOV    bomb,   @pa
        MOV    bomb,   @pb
        JMP    next
bomb    DAT    #0,     #0
        END    look

;redcode-94
;name Lookout
;author kraum team
;strategy compares two cells four apart, eight cells further each time;
;strategy bombs both when they differ, then clears the core once
;assert CORESIZE == 8000

gap     EQU    4
step    EQU    8
first   EQU    14                   ; the first cell past our own code
len     EQU    (bomb-ptrs+1)

        ORG    look
ptrs    DAT.F  #first, #first+gap   ; the two cells compared next
look    ADD.F  incr,   ptrs
        SEQ.I  *ptrs,  @ptrs        ; both alike? nothing to bite
        JMP    bite
next    DJN.B  look,   #(CORESIZE-first-gap-1)/step
sweep   MOV.I  bomb,   >cptr
        DJN.B  sweep,  #CORESIZE-len
        JMP    0
bite    MOV.I  bomb,   *ptrs
        MOV.I  bomb,   @ptrs
        JMP    next
incr    DAT.F  #step,  #step
cptr    DAT.F  #0,     #2           ; the sweep starts right after bomb
bomb    DAT.F  #0,     #0

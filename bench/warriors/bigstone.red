;redcode-94
;name Decoy Stone
;author kraum team
;strategy a bomber whose first cell splits every turn, so that thousands of
;strategy processes drop bombs at a stride of 3359; behind it a large
;strategy block of decoys for scanners to waste their time on
;assert CORESIZE == 8000

        ORG    start
start   SPL    0,      0
bomb    MOV.I  shell,  @ptr
        ADD.AB #3359,  ptr
        JMP    bomb
ptr     DAT.F  #0,     #3359
shell   DAT.F  <1,     <1
n       FOR    80
        DAT.F  #n*5,   #n*3+1
        ROF

;redcode-94
;name Tiptoe
;author kraum team
;strategy one instruction that copies itself one cell ahead and follows
;assert 1

        MOV.I  $0, $1

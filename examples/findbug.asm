*        FINDBUG: a course exercise: the program ends with a program
*        check, and the student finds its cause in ASSIST's completion
*        dump. Run it with --profile assist:
*            vmasm --run --profile assist examples/findbug.asm
*        The ST's address is R6 + R5 = AREA + 2, not on a fullword
*        boundary: under System/360's rules a specification exception
*        (0C6). The dump's trace marks the ST; its branch trace shows
*        the loop.
FINDBUG  CSECT
         USING FINDBUG,15
         L     2,ONE
         L     3,TWO
         LA    4,3                 three times round the loop
LOOP     AR    3,2
         BCT   4,LOOP
         SR    3,2
         LA    6,AREA
         L     5,TWO
         ST    3,0(5,6)            the fault: AREA+2
         BR    14
ONE      DC    F'1'
TWO      DC    F'2'
AREA     DS    F
         END   FINDBUG

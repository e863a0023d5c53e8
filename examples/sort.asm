*        SORT: sorts a table of names and prints it on the console.
*
*        A bubble sort: each pass compares neighbours with CLC and
*        swaps them with MVC, BXLE steps through the table, and passes
*        go on until one swaps nothing. SVC 209 prints a line up to the
*        dollar sign.
SORT     CSECT
         USING SORT,15             R15 holds the entry address
         LA    4,LEN               BXLE step: one entry
PASS     MVI   SWAPPED,0
         LA    3,TABLE             from the first entry
         LA    5,TABLEND-2*LEN     to the last that has a neighbour
COMPARE  CLC   0(LEN,3),LEN(3)     in order?
         BNH   NEXT
         MVC   HOLD,0(3)           no: swap the two
         MVC   0(LEN,3),LEN(3)
         MVC   LEN(LEN,3),HOLD
         MVI   SWAPPED,1
NEXT     BXLE  3,4,COMPARE
         CLI   SWAPPED,0
         BNE   PASS                something moved: another pass
         LA    3,TABLE
         LA    5,TABLEND-LEN
PRINT    MVC   NAME,0(3)
         LA    2,LINE
         SVC   209
         BXLE  3,4,PRINT
         BR    14
*
LEN      EQU   8                   the length of an entry
SWAPPED  DS    X
HOLD     DS    CL(LEN)
LINE     DS    0CL(LEN+1)
NAME     DS    CL(LEN)
         DC    C'$'
TABLE    DC    CL(LEN)'PASCAL',CL(LEN)'FORTRAN',CL(LEN)'COBOL'
         DC    CL(LEN)'ALGOL',CL(LEN)'PL/I',CL(LEN)'LISP'
         DC    CL(LEN)'BASIC',CL(LEN)'ADA'
TABLEND  EQU   *
         END   SORT

*        PCHECK: catches its own program check with SVC 14.
*
*        SVC 14 with an address in R1 sets a program-interrupt exit.
*        The program then divides by zero; instead of ending the run,
*        the program check (exit code 8, which this run-time gives a
*        zero divisor) enters the exit routine with R1 pointing to the
*        old PSW: the exit code in byte 3, the address of the next
*        instruction in bytes 6-7. The routine prints both in
*        hexadecimal, removes the exit (SVC 14 with R1 = 0) and ends
*        normally. SVC 209 prints a line up to the dollar sign.
PCHECK   CSECT
         USING PCHECK,12
         LR    12,15               a base that the exit routine keeps
         LA    1,EXIT
         SVC   14                  set the exit
         LA    2,TRYING
         SVC   209
         SR    4,4                 the divisor
         LA    7,100               the dividend in the pair R6-R7
         SR    6,6
         DR    6,4                 divide by zero: a program check
         LA    2,MISSED            (not reached)
         SVC   209
         SVC   0
*
EXIT     L     3,=A(HEXDIGIT-C'0') translation table for F0-FF
         UNPK  WORK(3),3(2,1)      the exit code as two zoned digits
         TR    WORK(2),0(3)        ... made hexadecimal
         MVC   CODE,WORK
         UNPK  WORK(5),6(3,1)      the address: four digits
         TR    WORK(4),0(3)
         MVC   WHERE,WORK
         LA    2,CAUGHT
         SVC   209
         SR    1,1
         SVC   14                  remove the exit
         SVC   0                   the normal end
*
HEXDIGIT DC    C'0123456789ABCDEF'
TRYING   DC    C'DIVIDING BY ZERO$'
MISSED   DC    C'THE DIVISION WENT THROUGH$'
CAUGHT   DC    C'PROGRAM CHECK '
CODE     DS    CL2
         DC    C' AT '
WHERE    DS    CL4
         DC    C'$'
WORK     DS    CL5                 the digits and a spare byte
         LTORG
         END   PCHECK

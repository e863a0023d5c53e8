//MARKS    JOB (COURSE),'STUDENT',CLASS=A
//STEP1    EXEC ASSIST
//SYSIN    DD  *
*        MARKS: a course program as a job deck, its SYSIN card with
*        two blanks before the asterisk, as course decks often have.
*        Reads the marks on the cards below, prints each with a
*        running total, then shows the table of marks and the
*        registers with XDUMP. Run it with --profile assist:
*            vmasm --run --profile assist examples/marks.jcl
MARKS    CSECT
         USING MARKS,15
         XPRNT HEAD,L'HEAD         a heading after a blank line
         SR    4,4                 the total
         LA    7,TABLE             where the next mark goes
READ     XREAD CARD,80
         BC    B'0100',DONE        end of the cards
         LA    1,CARD
NEXT     XDECI 3,0(,1)
         BC    B'0001',READ        no number left on this card
         ST    3,0(,7)
         LA    7,4(,7)
         AR    4,3
         XDECO 3,MARK
         XDECO 4,RUNNING
         XPRNT LINE,L'LINE
         B     NEXT
DONE     XDUMP TABLE,16            the four marks
         XDUMP
         BR    14
         LTORG
HEAD     DC    C'0      MARK       TOTAL'
LINE     DS    0CL25
         DC    C' '
MARK     DS    CL12
RUNNING  DS    CL12
CARD     DS    CL80
         DC    C'*'
TABLE    DS    10F
         END   MARKS
/*
//FT05F001 DD  *
 12 15
 30
-4
/*
//

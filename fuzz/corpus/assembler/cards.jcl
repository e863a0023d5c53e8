//CARDS    JOB (COURSE),'ECHO CARDS'
//STEP1    EXEC ASSIST,PARM='MACRO=F'
//SYSIN    DD *
*        CARDS: a course job deck. XREAD reads each data card, XPRNT
*        prints it with a blank carriage control; CC 1 ends the loop.
CARDS    CSECT
         USING CARDS,15
LOOP     XREAD CARD,80
         BC    4,DONE              end of the cards
         XPRNT LINE,81
         B     LOOP
DONE     BR    14
LINE     DC    C' '
CARD     DS    CL80
         END   CARDS
/*
//FT05F001 DD *
FIRST CARD
SECOND CARD
/*
//

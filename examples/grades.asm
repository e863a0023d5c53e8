*        GRADES: a report of the students' marks, read from cards.
*
*        A card holds a name in columns 1-10 and three marks. XREAD
*        reads it, XDECI scans the marks, XDECO edits the total and
*        the average, XPRNT prints a line. A page holds three
*        students: each page begins with a heading, carriage control
*        '1' (a new page), and the page number, then a line of column
*        titles after an empty line (carriage control '0').
GRADES   CSECT
         USING GRADES,15           R15 holds the entry address
         SR    6,6                 the students so far
         SR    7,7                 the pages so far
         SR    8,8                 the lines left on this page
READ     XREAD CARD,80             the next card
         BC    B'0100',DONE        CC 1: no more cards
         LTR   8,8                 room left on this page?
         BP    DETAIL
         LA    7,1(,7)             no: a new page
         XDECO 7,NUMBER
         MVC   HPAGE,NUMBER+8      its last four characters
         XPRNT HEAD1,L'HEAD1
         XPRNT HEAD2,L'HEAD2
         LA    8,3                 three students a page
DETAIL   LA    1,CARD+10           the marks follow the name
         XDECI 3,0(,1)             R1 is left past each number
         XDECI 4,0(,1)
         XDECI 5,0(,1)
         AR    3,4
         AR    3,5                 the total
         MVC   DNAME,CARD
         XDECO 3,DTOTAL
         SR    2,2                 R2:R3, the total, by three
         D     2,=F'3'
         XDECO 3,DAVG              the average, rounded down
         XPRNT LINE,L'LINE
         LA    6,1(,6)
         BCTR  8,0                 one line less on the page
         B     READ
DONE     XDECO 6,CNUMBER
         XPRNT COUNT,L'COUNT
         BR    14
*
CARD     DS    CL80
         DC    C'*'                ends a scan past the last mark
HEAD1    DS    0CL37
         DC    C'1STUDENT MARKS               PAGE'
HPAGE    DS    CL4
NUMBER   DS    CL12                XDECO's twelve characters
HEAD2    DC    C'0NAME             TOTAL     AVERAGE'
LINE     DS    0CL35
         DC    C' '
DNAME    DS    CL10
DTOTAL   DS    CL12
DAVG     DS    CL12
COUNT    DS    0CL22
         DC    C'0STUDENTS '
CNUMBER  DS    CL12
         LTORG
         END   GRADES

*        REPORT: a small decimal report on the console.
*
*        Each item of the table holds a quantity (3 zoned digits), a
*        price in cents (5 zoned digits) and a name, as cards would.
*        PACK makes packed decimal of them, MP the amount, AP the
*        total; ED edits the amounts with a decimal point. BXLE steps
*        through the table. SVC 209 prints a line up to the dollar
*        sign.
REPORT   CSECT
         USING REPORT,15           R15 holds the entry address
         LA    2,HEADING
         SVC   209
         ZAP   SUM,=P'0'
         LA    3,ITEMS             the first item
         LA    4,ITEMLEN           step: the length of an item
         LA    5,ITEMEND-1         limit: the last byte of the table
ITEM     PACK  QTY,0(3,3)          the quantity
         PACK  AMOUNT,3(5,3)       the price
         MP    AMOUNT,QTY          times the quantity
         AP    SUM,AMOUNT
         MVC   NAME,8(3)
         MVC   MONEY,PATTERN
         ED    MONEY,AMOUNT
         LA    2,LINE
         SVC   209
         BXLE  3,4,ITEM            on to the next item
         MVC   NAME,=CL10'TOTAL'
         MVC   MONEY,PATTERN
         ED    MONEY,SUM
         LA    2,LINE
         SVC   209
         BR    14
*
QTY      DS    PL2
AMOUNT   DS    PL6
SUM      DS    PL6
*        Fill, nine integer digits (significance from the ninth), a
*        decimal point and two decimals: 11 digits, as PL6 holds.
PATTERN  DC    X'40',7X'20',X'2120',C'.',X'2020'
HEADING  DC    C'ITEM             AMOUNT$'
LINE     DS    0CL24
NAME     DS    CL10
MONEY    DS    CL13
         DC    C'$'
ITEMS    DC    C'002',C'01250',CL10'BOLTS'
         DC    C'010',C'00075',CL10'NUTS'
         DC    C'001',C'19999',CL10'HAMMER'
ITEMEND  EQU   *
ITEMLEN  EQU   18
         LTORG
         END   REPORT

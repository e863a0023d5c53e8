*        PAYROLL: the week's pay of each employee, in packed decimal.
*
*        A card holds a name in columns 1-10, the hours worked in
*        tenths in columns 11-13 and the hourly rate in cents in
*        columns 14-17. PACK takes them from the card; MP multiplies;
*        the hours past forty earn half the rate again; SRP rounds
*        the pay to cents; AP adds up the total; ED edits hours and
*        money with their decimal points, and XPRNT prints each line.
PAYROLL  CSECT
         USING PAYROLL,15          R15 holds the entry address
         ZAP   TOTAL,=P'0'
         XPRNT HEAD,L'HEAD
READ     XREAD CARD,80             the next card
         BC    B'0100',DONE        CC 1: no more cards
         PACK  HOURS,CARD+10(3)
         PACK  RATE,CARD+13(4)
         ZAP   WORK,HOURS
         MP    WORK,RATE           tenths of an hour times cents
         MP    WORK,=P'10'         in hundredths of a cent
         ZAP   OVER,HOURS
         SP    OVER,=P'400'        the hours past forty
         BNP   ROUND
         MP    OVER,RATE           half the rate again for them
         MP    OVER,=P'5'
         AP    WORK,OVER
ROUND    SRP   WORK,64-2,5         to cents, rounded
         AP    TOTAL,WORK
         ZAP   PAY,WORK
         MVC   DNAME,CARD
         MVC   DHOURS,HPATTERN
         ED    DHOURS,HOURS
         MVC   DPAY,PPATTERN
         ED    DPAY,PAY
         XPRNT LINE,L'LINE
         B     READ
DONE     ZAP   PAY,TOTAL
         MVC   DNAME,=CL10'TOTAL'
         MVC   DHOURS,=CL5' '
         MVC   DPAY,PPATTERN
         ED    DPAY,PAY
         MVI   LINE,C'0'           an empty line before the total
         XPRNT LINE,L'LINE
         BR    14
*
CARD     DS    CL80
HOURS    DS    PL2
RATE     DS    PL3
WORK     DS    PL8
OVER     DS    PL8
PAY      DS    PL4
TOTAL    DS    PL8
HPATTERN DC    X'4020214B20'       z9.9
PPATTERN DC    X'4020206B2020214B2020'   zz,zz9.99
HEAD     DC    C'1NAME       HOURS        PAY'
LINE     DS    0CL28
         DC    C' '
DNAME    DS    CL10
         DC    CL2' '
DHOURS   DS    CL5
DPAY     DS    CL10
         LTORG
         END   PAYROLL

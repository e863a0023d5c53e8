*PROCESS DEBUG
         MACRO
&L       TWICE &R,&V
         LCLA  &N
&N       SETA  2
.LOOP    AIF   (&ˇaEQ 0).DONE
&L       A     &R,=F'&V'
&N       SETA  &N-1
  ble as read
PASS     SR    9,9                 no exchange in this pass yet
        A L    ),TABLE
COMPARE  LA  #  3,4(,2)   (         the entryafterSR    0,9   PRI           no exchange in this pass yet
         LA    2,TABLE
C,6
         BNL   DONEs of each card inåêﬂú tab¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿ R2's
         CR   3,6                 past the last one?
         BNL   ENDPASS
         L     4,0(,   3,4  
       TWICE 3,7
         CVD   3,PACKED
           AGO   .LOOP
.DOEN    MEND
MIXED    NDECT
         USING MIXED,15
         STM   14,12,12(13)
         LA PASS     SR    0,9   PRI           no exEXT
Schange in this pass yet
         LA    2,TABLE
C,6
         BNL   DONEs of each card inåêﬂú table of
ˇ        fu DONE
         L     3,0(,2)
     STA    XDECO 3,NUMBER
¨   A    6,4+,6)
 $       LA    6,4(,6)
         B     NEXT
SORT     XDUMP TABLE,40            the table as read
PASS     SR    9,9                 no exchange in this pass yet
        A L    ),TABLE
COMPARE  LA  #  3,4(,2)   (         the entryafterSR    0,9   PRI           no exchange in this pass yet
         LA    2,TABLE
C,6
         BNL   DONEs of each card inåêﬂú tab¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿¿ R2's
         CR   3,6                 past the last one?
         BNL   ENDPASS
         L     4,0(,   3,4  
       TWICE 3,7
         CVD   3,PACKED
         UNPK  ZONED,PACKED
         OI    ZONED+7,X'F0'
?        MVC   LINE+1(8),ZONED
         XPRNT LI ! lone
*        comma shows the registers at Öhe end.
TABSORT  CSECT
         USING TABSORT,15          R15 holds the entry address
         LA    6,TABLE             the n.ext free entry
READ     XREAD CARD,80             the next card
   MVC   LINE(0),CARD
PACKED   DS    D
ZONED    DS    CL8
LINE     DC    CL20' '
CARD     DS    CL80
TABLE    DC    H'1,-2',X'FF',P'-12',C'AB',A(MOVE),Y(LINE)
         LTORG
         END   MIXED

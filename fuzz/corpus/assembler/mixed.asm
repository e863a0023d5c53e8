*PROCESS DEBUG
         MACRO
&L       TWICE &R,&V
         LCLA  &N
&N       SETA  2
.LOOP    AIF   (&N EQ 0).DONE
&L       A     &R,=F'&V'
&N       SETA  &N-1
         AGO   .LOOP
.DONE    MEND
MIXED    CSECT
         USING MIXED,15
         STM   14,12,12(13)
         LA    3,4
         TWICE 3,7
         CVD   3,PACKED
         UNPK  ZONED,PACKED
         OI    ZONED+7,X'F0'
         MVC   LINE+1(8),ZONED
         XPRNT LINE,20
         XREAD CARD,80
         BC    4,EOF
         XDECI 5,CARD
         XDECO 5,LINE+1
         XPRNT LINE,20
EOF      EX    3,MOVE
         SRDA  4,3
         XDUMP PACKED,16
         LM    14,12,12(13)
         BR    14
MOVE     MVC   LINE(0),CARD
PACKED   DS    D
ZONED    DS    CL8
LINE     DC    CL20' '
CARD     DS    CL80
TABLE    DC    H'1,-2',X'FF',P'-12',C'AB',A(MOVE),Y(LINE)
         LTORG
         END   MIXED

*        TABSORT: sorts a table of numbers read from cards.
*
*        XDECI scans the numbers of each card into a table of
*        fullwords. XDUMP shows the table as read and as sorted (the
*        registers first, then the area in lines of 16 bytes), on the
*        display and in ASSIST.PRN; a bubble sort with C and ST puts
*        it in order; XDECO and XPRNT print it; XDUMP with a lone
*        comma shows the registers at the end.
TABSORT  CSECT
         USING TABSORT,15          R15 holds the entry address
         LA    6,TABLE             the next free entry
READ     XREAD CARD,80             the next card
         BC    B'0100',SORT        CC 1: no more cards
         LA    1,CARD              scan from the start of the card
NEXT     XDECI 3,0(,1)             the next number into R3
         BC    B'0001',READ        CC 3: none left on this card
         ST    3,0(,6)
         LA    6,4(,6)
         B     NEXT
SORT     XDUMP TABLE,40            the table as read
PASS     SR    9,9                 no exchange in this pass yet
         LA    2,TABLE
COMPARE  LA    3,4(,2)             the entry after R2's
         CR    3,6                 past the last one?
         BNL   ENDPASS
         L     4,0(,2)
         C     4,0(,3)
         BNH   INORDER
         L     5,0(,3)             exchange the two
         ST    5,0(,2)
         ST    4,0(,3)
         LA    9,1
INORDER  LA    2,4(,2)
         B     COMPARE
ENDPASS  LTR   9,9                 another pass while any exchange
         BNZ   PASS
         XDUMP TABLE,40            the table sorted
         LA    2,TABLE
PRINT    CR    2,6
         BNL   DONE
         L     3,0(,2)
         XDECO 3,NUMBER
         XPRNT LINE,L'LINE
         LA    2,4(,2)
         B     PRINT
DONE     XDUMP ,                   the registers at the end
         BR    14
*
CARD     DS    CL80
         DC    C'*'                stops the scan after the last number
LINE     DS    0CL13
         DC    C' '
NUMBER   DS    CL12
         DS    0F
TABLE    DC    10F'0'
         END   TABSORT

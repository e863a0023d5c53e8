*        SUM: adds up the numbers on the cards of ASSIST.DAT.
*
*        A card holds any number of signed decimal numbers separated by
*        blanks. XDECI scans one number and leaves R1 past it; it sets
*        CC 3 when no number is left. Each number is printed, then the
*        total. XREAD sets CC 1 at the end of the card file.
SUM      CSECT
         USING SUM,15              R15 holds the entry address
         SR    4,4                 the total
READ     XREAD CARD,80             the next card
         BC    B'0100',DONE        CC 1: no more cards
         LA    1,CARD              scan from the start of the card
NEXT     XDECI 3,0(,1)             the next number into R3
         BC    B'0001',READ        CC 3: none left on this card
         AR    4,3                 add it to the total
         XDECO 3,NUMBER            12 characters, right-aligned
         XPRNT NUMLINE,L'NUMLINE
         B     NEXT
DONE     XDECO 4,TOTAL
         XPRNT SUMLINE,L'SUMLINE
         BR    14
*
CARD     DS    CL80
         DC    C'*'                stops the scan after the last number
NUMLINE  DS    0CL13
         DC    C' '                carriage control
NUMBER   DS    CL12
SUMLINE  DS    0CL25
         DC    C' TOTAL       '
TOTAL    DS    CL12
         END   SUM

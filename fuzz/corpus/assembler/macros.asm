*        MACROS: a program that defines and uses its own macros.
*
*        WRITE prints a line up to its dollar sign (SVC 209). FILL
*        fills a field with a character, by a keyword parameter.
*        STARS builds a row of stars with a conditional-assembly
*        loop. The library's YREGS, SAVE and RETURN do the linkage.
         MACRO
&LABEL   WRITE &TEXT
&LABEL   LA    R2,&TEXT
         SVC   209
         MEND
         MACRO
&LABEL   FILL  &AREA,&CHAR=C' '
&LABEL   MVI   &AREA,&CHAR
         MVC   &AREA+1(L'&AREA-1),&AREA
         MEND
         MACRO
&LABEL   STARS &N
         LCLA  &I
         LCLC  &ROW
.NEXT    AIF   (&I GE &N).DONE
&ROW     SETC  '&ROW*'
&I       SETA  &I+1
         AGO   .NEXT
.DONE    ANOP
&LABEL   DC    C'&ROW',C'$'
         MEND
MACROS   CSECT
         USING MACROS,15
         YREGS
         SAVE  (14,12)
         WRITE HELLO
         FILL  LINE,CHAR=C'='
         WRITE LINE
         WRITE ROW3
         WRITE ROW5
         RETURN (14,12),RC=0
HELLO    DC    C'Macros at work$'
LINE     DS    CL14
         DC    C'$'
ROW3     STARS 3
ROW5     STARS 5
         END   MACROS

*        HELLO: prints one line on the ASSIST print file ASSIST.PRN.
*
*        XPRNT takes the line and its length; the first byte of
*        the line is carriage control (a blank: the next line).
HELLO    CSECT
         USING HELLO,15            R15 holds the entry address
         XPRNT LINE,L'LINE         print the line
         BR    14                  back to the run-time: the end
LINE     DC    C' HELLO FROM SYSTEM/370'
         END   HELLO

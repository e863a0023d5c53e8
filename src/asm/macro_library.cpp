#include "asm/macro_library.h"

#include <cctype>

namespace vmasm {

bool findLibraryMember(const std::vector<std::filesystem::path>& folders, const std::string& name,
                       std::filesystem::path& found) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const std::filesystem::path& folder : folders)
    for (const std::string& n : {name, lower})
      for (const char* extension : {".mac", ".MAC", ""}) {
        std::error_code ec;
        std::filesystem::path p = folder / (n + extension);
        if (std::filesystem::is_regular_file(p, ec)) {
          found = p;
          return true;
        }
      }
  return false;
}

// Columns as a card deck has them: names in 1, operations in 10, operands in 16. The register
// forms of GETMAIN and FREEMAIN call the run-time's get and free storage services: SVC 10
// takes the length in R1 and returns the block's address in R2 and a status in R0's low byte
// (0 granted, 1 refused); SVC 11 takes the length in R1 and the address in R2.
std::string_view macroLibrarySource() {
  // Register r is saved at ((r+2) mod 16)*4+12, integer division doing the mod: R14 gives 12, R15
  // gives 16, R0 gives 20, R12 gives 68. SAVE's branch covers itself (4 bytes), the length byte
  // and the identifier, rounded up to a halfword: 4 characters give (4+6)/2*2 = 10. RETURN loads
  // the registers before LA 15, since LM 14,12 would overwrite the return code. Form RC shifts the
  // status left 24 and right 22, so 1 becomes 4. BZ *+6 hops over the two-byte DC H'0'. A closing
  // parenthesis followed by a double quote would end the literal.
  return R"(         MACRO
         YREGS
         LCLA  &N
.NEXT    ANOP
R&N      EQU   &N
&N       SETA  &N+1
         AIF   (&N LE 15).NEXT
         MEND
         MACRO
&NAME    SAVE  &REGS,&T,&ID
         LCLA  &R1,&R2,&OFF,&LEN
         LCLC  &IDT
         AIF   (N'&REGS EQ 0 OR N'&REGS GT 2).BADREGS
         AIF   ('&NAME' EQ '').NONAME
&NAME    DS    0H
.NONAME  AIF   ('&ID' EQ '').NOID
&IDT     SETC  '&ID'
         AIF   ('&ID' NE '*').IDSET
&IDT     SETC  '&NAME'
         AIF   ('&IDT' NE '').IDSET
&IDT     SETC  '&SYSECT'
.IDSET   ANOP
&LEN     SETA  K'&IDT
         B     (&LEN+6)/2*2(0,15)         branch around the identifier
         DC    AL1(&LEN)
         DC    CL&LEN'&IDT'
.NOID    ANOP
&R1      SETA  &REGS(1)
&OFF     SETA  ((&R1+2)-(&R1+2)/16*16)*4+12
         AIF   (N'&REGS EQ 2).TWO
         ST    &R1,&OFF.(0,13)
         MEXIT
.TWO     ANOP
&R2      SETA  &REGS(2)
         STM   &R1,&R2,&OFF.(13)
         MEXIT
.BADREGS MNOTE 8,'SAVE needs one or two registers, as in SAVE (14,12)'
         MEND
         MACRO
&NAME    RETURN &REGS,&T,&RC=
         LCLA  &R1,&R2,&OFF
         AIF   ('&NAME' EQ '').NONAME
&NAME    DS    0H
.NONAME  AIF   (N'&REGS EQ 0).FLAG
         AIF   (N'&REGS GT 2).BADREGS
&R1      SETA  &REGS(1)
&R2      SETA  &R1
         AIF   (N'&REGS EQ 1).ONE
&R2      SETA  &REGS(2)
.ONE     ANOP
&OFF     SETA  ((&R1+2)-(&R1+2)/16*16)*4+12
         AIF   ('&RC' NE '(15)').LOAD
         AIF   (&R1 LE &R2 AND (&R1 GT 15 OR &R2 LT 15)).LOAD
         AIF   (&R1 NE 14).BADRC
         L     14,12(0,13)
         AIF   (&R2 EQ 14).FLAG
         AIF   (&R2 GT 12).BADRC
         LM    0,&R2,20(13)
         AGO   .FLAG
.LOAD    AIF   (&R1 EQ &R2).LOADONE
         LM    &R1,&R2,&OFF.(13)
         AGO   .FLAG
.LOADONE ANOP
         L     &R1,&OFF.(0,13)
.FLAG    AIF   ('&T' NE 'T').CODE
         MVI   15(13),X'FF'               mark the save area: returned
.CODE    AIF   ('&RC' EQ '' OR '&RC' EQ '(15)').BRANCH
         AIF   ('&RC'(1,1) EQ '(').BADRC
         LA    15,&RC                     the return code
.BRANCH  ANOP
         BR    14
         MEXIT
.BADREGS MNOTE 8,'RETURN takes one or two registers: RETURN (14,12)'
         MEXIT
.BADRC   MNOTE 8,'RETURN: RC=(15) must not reload R15, RC= is a number'
         MEND
         MACRO
&NAME    GETMAIN &TYPE,&LV=,&A=
         AIF   ('&TYPE' NE 'R' AND '&TYPE' NE 'RU').NOTR
         AGO   .TYPEOK
.NOTR    AIF   ('&TYPE' NE 'RC').BADTYPE
.TYPEOK  ANOP
         AIF   ('&LV' EQ '').NOLV
         AIF   ('&NAME' EQ '').NONAME
&NAME    DS    0H
.NONAME  AIF   ('&LV'(1,1) EQ '(').LVREG
         AIF   (T'&LV NE 'N').LVLA
         AIF   (&LV LE 4095).LVLA
         L     1,=A(&LV)                  the length
         AGO   .CALL
.LVLA    ANOP
         LA    1,&LV                      the length
         AGO   .CALL
.LVREG   AIF   ('&LV(1)' EQ '1').CALL
         LR    1,&LV(1)                   the length
.CALL    ANOP
         SVC   10                         get storage
         AIF   ('&TYPE' EQ 'RC').CODE
         SLL   0,24                       the status byte alone
         LTR   0,0
         BZ    *+6
         DC    H'0'                       refused: ends the program
         LR    1,2                        the block's address
         MEXIT
.CODE    ANOP
         LR    15,0
         SLL   15,24
         SRL   15,22                      0 granted, 4 refused
         LR    1,2                        the block's address
         MEXIT
.NOLV    MNOTE 8,'GETMAIN needs LV=, the length'
         MEXIT
.BADTYPE MNOTE 8,'GETMAIN: only the register forms R, RU and RC'
         MEND
         MACRO
&NAME    FREEMAIN &TYPE,&LV=,&A=
         AIF   ('&TYPE' NE 'R' AND '&TYPE' NE 'RU').NOTR
         AGO   .TYPEOK
.NOTR    AIF   ('&TYPE' NE 'RC').BADTYPE
.TYPEOK  ANOP
         AIF   ('&LV' EQ '' OR '&A' EQ '').MISSING
         AIF   ('&NAME' EQ '').NONAME
&NAME    DS    0H
.NONAME  AIF   ('&A'(1,1) EQ '(').AREG
         LA    2,&A                       the block's address
         AGO   .LENGTH
.AREG    AIF   ('&A(1)' EQ '2').LENGTH
         LR    2,&A(1)                    the block's address
.LENGTH  AIF   ('&LV'(1,1) EQ '(').LVREG
         AIF   (T'&LV NE 'N').LVLA
         AIF   (&LV LE 4095).LVLA
         L     1,=A(&LV)                  the length
         AGO   .CALL
.LVLA    ANOP
         LA    1,&LV                      the length
         AGO   .CALL
.LVREG   AIF   ('&LV(1)' EQ '1').CALL
         LR    1,&LV(1)                   the length
.CALL    ANOP
         SVC   11                         free storage
         AIF   ('&TYPE' EQ 'RC').CODE
         SLL   0,24                       the status byte alone
         LTR   0,0
         BZ    *+6
         DC    H'0'                       refused: ends the program
         MEXIT
.CODE    ANOP
         LR    15,0
         SLL   15,24
         SRL   15,22                      0 returned, 4 refused
         MEXIT
.MISSING MNOTE 8,'FREEMAIN needs LV=, the length, and A=, the address'
         MEXIT
.BADTYPE MNOTE 8,'FREEMAIN: only the register forms R, RU and RC'
         MEND
)";
}

}  // namespace vmasm

// The ASSIST files: the two data control blocks of the run-time for the card file ASSIST.DAT
// and the print file ASSIST.PRN, their shared record buffer and carriage-control records, the
// log writer XLOG through which console text reaches the print file, the close routine run at
// every end of the run, and the file-error step that ends a run whose ASSIST file failed.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_services.h"
#include "runtime/machine.h"

namespace vm {

// The ASSIST area of the run-time's storage.
constexpr uint16_t kAssistInputBlock = 0xA040;   // data control block, ASSIST.DAT
constexpr uint16_t kAssistOutputBlock = 0xA080;  // data control block, ASSIST.PRN
constexpr uint16_t kAssistRecord = 0xA0C0;       // 135 bytes: XREAD's card, XPRNT's line
constexpr uint16_t kAssistRecordSize = 135;
constexpr uint16_t kCarriageNewLine = 0xA150;       // CR LF: an empty line
constexpr uint16_t kCarriageNewPage = 0xA154;       // CR FF LF: a new page
constexpr uint16_t kDumpRegistersHeading = 0xA160;  // "XDUMP REGISTERS" CR LF
constexpr uint16_t kDumpAreaHeading = 0xA178;       // "XDUMP DATA AREA" CR LF
constexpr uint16_t kXlogBusy = 0xA190;              // 0 or 0xFF
constexpr uint16_t kPrintCopy = 0xA191;             // console switch: 0 off, 1 on
constexpr uint16_t kAssistLog = 0xA192;             // console switch: 0 off, 1 on
constexpr uint16_t kXdecoWork = 0xA198;             // 8 bytes: XDECO's packed decimal field

// The longest card XREAD takes: 80 columns, its line end (CR LF or LF) besides.
constexpr uint16_t kCardColumns = 80;
constexpr uint16_t kPrintRecordLength = 135;

// Lays the two blocks, the records and the switches as the run-time is loaded.
void layAssistArea(Machine& m);

// Writes one record of the print file: the text at `text` up to and including its first line
// feed; opens the print file on first use. Nothing while XLOG is busy (also after the close
// routine). Returns the outcome of the file services; an exit is the caller's to act on with
// assistFileError.
FileExit xlog(Machine& m, uint16_t text);

// The close routine: XLOG stays shut from here on; the open ASSIST files are closed, the print
// file's last records written.
void closeAssistFiles(Machine& m);

// Writes the print file's buffered records before a run ends at once (the file-error step, the
// XDECI overflow step, SVC 200): closes it. Nothing when it is not open.
void flushAssistPrint(Machine& m);

// The file of an ASSIST block as the user names it: "ASSIST.DAT", or what XFI or XFO chose.
std::string assistFileName(const Machine& m, uint16_t block);

// Keeps the note that names the failed file for the command's message (the first one of the
// run): the file's name, then `what` (" card 3: 90 columns, at most 80").
void noteAssistFile(Machine& m, uint16_t block, const std::string& what);

// The file-error step, after the file services' own message: "ASSIST FILE ERROR", the print
// file's buffered records written unless the failure was the print file's own
// (`printFileFailed`), and the end of the run at once with status::kAssistFileError. Returns the
// handler result that ends it.
uint32_t assistFileError(Machine& m, bool printFileFailed, uint32_t ia);

}  // namespace vm

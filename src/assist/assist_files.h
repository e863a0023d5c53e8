// The ASSIST files: the two data control blocks of the run-time for the card file ASSIST.DAT
// and the print file ASSIST.PRN, their shared record buffer and carriage-control records, the
// log writer XLOG through which console text reaches the print file, the close routine run at
// every end of the run, and the file-error step that ends a run whose ASSIST file failed.
#pragma once

#include <cstdint>
#include <string>

#include "console/console_output.h"
#include "files/file_services.h"
#include "machine/machine.h"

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
// 0xA191 and 0xA192: the console switches kPrintCopy and kAssistLog (console/console_output.h)
// 0xFF once the close routine has run: the print file is not opened again in this run (opening
// it creates it anew, which would lose what it holds), so XPRNT, XDUMP and XLOG write nothing.
constexpr uint16_t kPrintShut = 0xA193;
constexpr uint16_t kXdecoWork = 0xA198;  // 8 bytes: XDECO's packed decimal field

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

// The close routine: the print file stays shut from here on (kPrintShut, also for XLOG); the
// open ASSIST files are closed, the print file's last records written. A close that fails
// (after its message) sets m.assistCloseFailed; once set, the files are not tried again.
void closeAssistFiles(Machine& m);

// Writes the print file's buffered records before a run that ended at once (the file-error
// step, the XDECI overflow step, SVC 200) ends: closes it and shuts it, without the close
// routine's trace points. Nothing is written when it is not open; a close that fails sets
// m.assistCloseFailed. Only the end of the run calls it (runtime/end_of_run.h).
void flushAssistPrint(Machine& m);

// The file of an ASSIST block as the user names it: "ASSIST.DAT", or what XFI or XFO chose.
std::string assistFileName(const Machine& m, uint16_t block);

// Keeps the note that names the failed file for the command's message (the first one of the
// run): the file's name, then `what` (" card 3: 90 columns, at most 80").
void noteAssistFile(Machine& m, uint16_t block, const std::string& what);

// True when one more record may go to the print file; false when it would pass the run's limit
// on print records (--max-print-lines), which asks the run to stop at the next boundary.
bool takePrintRecord(Machine& m);

// What an ending signal that cannot wait for the loop writes of the print file: the records the
// print block holds, straight to the host file at the place its next block goes. Uses only
// async-signal-safe calls; does nothing while a buffer is on its way to MS-DOS.
void writePrintBufferOnSignal(Machine& m);

// The file-error step, after the file services' own message: "ASSIST FILE ERROR" and the end of
// the run at once with status::kAssistFileError; the end of the run writes the print file's
// buffered records unless the failure was the print file's own (`printFileFailed`). Returns the
// handler result that ends it.
uint32_t assistFileError(Machine& m, bool printFileFailed, uint32_t ia);

}  // namespace vm

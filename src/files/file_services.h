// The record-oriented file services on a data control block in open form: open, close, delete,
// search, read and write of the whole buffer, get and put of one record in the F, V and T
// formats. Each ends normally with a result byte or takes one of two exits, end of data or
// error (after its message on the display); an exit abandons the operation where it stands, and
// the caller decides where the run goes on (the SVC layer, the ASSIST instructions).
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

enum class FileExit : uint8_t { None, EndOfData, Error };

struct FileOutcome {
  FileExit exit = FileExit::None;
  uint8_t result = 0;  // with FileExit::None
};

FileOutcome openFile(Machine& m, uint16_t block);
FileOutcome closeFile(Machine& m, uint16_t block);
FileOutcome deleteFile(Machine& m, uint16_t block);
FileOutcome searchFile(Machine& m, uint16_t block);
// `firstBlock`: the block number of random access.
FileOutcome readBuffer(Machine& m, uint16_t block, uint16_t firstBlock);
FileOutcome writeBuffer(Machine& m, uint16_t block, uint16_t firstBlock);
// `area`: the record area. A T record that the put refuses leaves nothing of itself in the file.
FileOutcome getRecord(Machine& m, uint16_t block, uint16_t area);
FileOutcome putRecord(Machine& m, uint16_t block, uint16_t area);

// Conversions between the program form and the open form (the five halfwords swapped; in
// EBCDIC mode, any nonzero ebcdicConsole, the name and the three letters translated).
void toOpenForm(Machine& m, uint16_t block);
void toProgramForm(Machine& m, uint16_t block);

// Writes a file-service message: the text, a line feed and a carriage return, with function 9.
void fileMessage(Machine& m, const char* text);

}  // namespace vm

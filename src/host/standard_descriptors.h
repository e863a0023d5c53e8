// Standard input, output and error are open for the whole process: a descriptor among 0-2 that
// is closed at start is taken by /dev/null, so that no file the process opens later lands on it
// (a closed standard output must not turn into the printer file or the image, a closed standard
// error into a message's destination). Called first thing in main.
#pragma once

namespace vm {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is not open, and records which.
void holdStandardDescriptors();

// True when descriptor `fd` (0-2) was closed when holdStandardDescriptors ran.
bool closedAtStart(int fd);

}  // namespace vm

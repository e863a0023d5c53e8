// Fuzz target: vmasm's assembler in memory. The input is a source or a job deck; a deck is split
// into its source and cards as vmasm splits it. An assembly without errors is also turned into
// its image, its listing, and the disassembly of that image. The source's folder does not
// exist, so COPY members are looked up nowhere on the host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "asm/image_writer.h"
#include "asm/job_deck.h"
#include "asm/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const vmasm::JobDeck deck = vmasm::splitJobDeck(text);
  vmasm::Assembly a;
  vmasm::assemble("/nonexistent-vmasm-fuzz/fuzz.asm", deck.isDeck ? deck.numberedSource : text, {},
                  a);
  (void)vmasm::formatListing(a);
  if (a.ok()) {
    const std::vector<uint8_t> image = vmasm::programImage(a);
    std::string disassembly, error;
    (void)vmasm::disassembleImage(image, disassembly, error);
  }
  return 0;
}

// The status of a run that lost output, over the fake console and printer: a lost display or
// printer replaces the status of a run that started (the display first), and leaves the
// statuses of a run that never started as they are.
#include <cstdio>

#include "machine/exit_status.h"
#include "machine/program_image.h"
#include "machine_fixture.h"
#include "runtime/program_run.h"

namespace vmtest {
namespace {

class LostOutputTest : public MachineTest {};

TEST_F(LostOutputTest, TheStatusSaysWhatWasLost) {
  auto image = [](std::initializer_list<uint8_t> program) {
    std::vector<uint8_t> bytes(program);
    return vm::makeImage({.target = 0x0200, .entry = 0x0200}, bytes);
  };
  std::vector<uint8_t> noJump = image({0x0A, 0x00});
  noJump[0] = 0x90;
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool displayLost, printerFails;
    int status;
  } cases[] = {
      {"normal end", image({0x0A, 0x00}), false, false, vm::status::kNormalEnd},
      {"normal end, display lost", image({0x0A, 0x00}), true, false, vm::status::kDisplayFailed},
      {"normal end, printer failed", image({0x0A, 0x00}), false, true, vm::status::kPrinterFailed},
      {"normal end, both lost", image({0x0A, 0x00}), true, true, vm::status::kDisplayFailed},
      {"SVC 200's immediate end, printer failed", image({0x0A, 0xC8}), false, true,
       vm::status::kPrinterFailed},
      {"program check", image({0x00, 0x00}), false, false, 1},
      {"program check, display lost", image({0x00, 0x00}), true, false, vm::status::kDisplayFailed},
      {"undefined service, printer failed", image({0x0A, 0x17}), false, true,
       vm::status::kPrinterFailed},
      {"refused image, display lost", {}, true, true, vm::status::kImageRefused},
      {"self-check failed, display lost", noJump, true, true, vm::status::kSelfCheckFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedConsole display;
    ScriptedPrinter print;
    if (c.displayLost) display.loseDisplay();
    if (c.printerFails) print.fail();
    vm::Host h{&display, &print, &clock, &files};
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    vm::RunOptions options;
    options.imageName = "prog.img";
    std::unique_ptr<vm::Machine> m = vm::newMachine(&h);
    EXPECT_EQ(vm::runImage(*m, c.image, options, errors), c.status);
    std::fclose(errors);
  }
}

}  // namespace
}  // namespace vmtest

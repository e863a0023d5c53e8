// The run options and the run's messages, the same through both commands that run an image:
// vmrun IMAGE and vmasm --run SOURCE. A printer file that cannot be written is refused before
// anything runs, and every message of the run names the command that runs.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// Prints "P" on the printer, then "ran" on the display.
const char* kPrintAndGreet =
    "*PROCESS ASCII\n"
    "P        CSECT\n"
    "         USING P,15\n"
    "         LA    2,C'P'\n"
    "         SVC   205\n"
    "         LA    2,MSG\n"
    "         SVC   209\n"
    "         BR    14\n"
    "MSG      DC    C'ran$'\n"
    "         END\n";

// The two ways to run: vmrun on the image vmasm wrote, and vmasm --run on the source.
struct Command {
  const char* name;
  bool assembleAndRun;
};
const Command kCommands[] = {{"vmrun", false}, {"vmasm", true}};

class RunOptionsEndToEnd : public ProcessTest {
 protected:
  RunOptionsEndToEnd() {
    write("prog.asm", kPrintAndGreet);
    Outcome a = vmasm({"prog.asm"});
    EXPECT_EQ(a.status, 0) << a.err;
  }

  // Runs the program with the run options `options` and the tail `tail`.
  Outcome runWith(const Command& c, const std::vector<std::string>& options,
                  const std::vector<std::string>& tail = {}) {
    std::vector<std::string> args;
    if (c.assembleAndRun) {
      args = {"--run", "prog.asm", "--"};
      args.insert(args.end(), options.begin(), options.end());
    } else {
      args = options;
      args.push_back("prog.img");
    }
    args.insert(args.end(), tail.begin(), tail.end());
    return c.assembleAndRun ? vmasm(args) : vmrun(args);
  }

  // The message is the command's, begins with `text` and names no other command.
  static void expectMessage(const Command& c, const Outcome& o, const std::string& text) {
    EXPECT_EQ(o.err.rfind(std::string(c.name) + ": " + text, 0), 0u) << o.err;
    const char* other = std::string(c.name) == "vmrun" ? "vmasm" : "vmrun";
    EXPECT_EQ(o.err.find(other), std::string::npos) << o.err;
  }
};

TEST_F(RunOptionsEndToEnd, ANamedPrinterFileIsWritten) {
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "list.txt");
    Outcome o = runWith(c, {"--printer=list.txt"});
    EXPECT_EQ(o.status, vm::status::kNormalEnd) << o.err;
    EXPECT_EQ(o.out, "ran\n\r");
    EXPECT_EQ(slurp(dir / "list.txt"), "P");
  }
}

TEST_F(RunOptionsEndToEnd, APrinterFileThatCannotBeWrittenIsRefusedAtStartUp) {
  fs::create_directory(dir / "folder");
  struct Case {
    const char* printer;
    const char* why;
  } cases[] = {
      {"nowhere/p.prn", "no such directory nowhere"},
      {"prog.asm/p.prn", "no such directory prog.asm"},
      {"folder", "is a directory"},
  };
  for (const Command& c : kCommands) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.name) + " --printer " + k.printer);
      Outcome o = runWith(c, {"--printer", k.printer});
      EXPECT_EQ(o.status, vm::status::kCommandLineError);
      expectMessage(c, o, std::string("--printer ") + k.printer + ": " + k.why);
      EXPECT_EQ(o.out, "");  // nothing ran
    }
  }
}

TEST_F(RunOptionsEndToEnd, APrinterFileInADirectoryThatIsNotWritableIsRefused) {
  // Readable and searchable by everyone, writable by no one but the superuser; the commands run
  // as an ordinary user.
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // The test's folder and the program reachable by that user whatever the umask.
  const fs::perms everyoneReads = fs::perms::others_read | fs::perms::group_read;
  const fs::perms everyoneSearches = fs::perms::others_exec | fs::perms::group_exec;
  fs::permissions(dir, everyoneReads | everyoneSearches, fs::perm_options::add);
  for (const char* file : {"prog.asm", "prog.img"})
    fs::permissions(dir / file, everyoneReads, fs::perm_options::add);
  ordinaryUser = true;
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    Outcome o = runWith(c, {"--printer", "locked/p.prn"});
    EXPECT_EQ(o.status, vm::status::kCommandLineError);
    expectMessage(c, o, "--printer locked/p.prn: the directory locked is not writable");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(dir / "locked" / "p.prn"));
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST_F(RunOptionsEndToEnd, MessagesOfTheRunNameTheCommand) {
  struct Case {
    const char* what;
    std::vector<std::string> options, tail;
    std::string message;  // its beginning, after "COMMAND: "
    int status;
  } cases[] = {
      {"a missing --dir",
       {"--dir", "nowhere"},
       {},
       "--dir nowhere: no such directory",
       vm::status::kCommandLineError},
      {"an unknown option",
       {"--frob"},
       {},
       "unknown option '--frob'",
       vm::status::kCommandLineError},
      // 127 characters with its blank: the loader refuses the image, naming it.
      {"a tail too long", {}, {std::string(126, 'x')}, "prog.", vm::status::kCommandLineError},
  };
  for (const Command& c : kCommands) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.what);
      Outcome o = runWith(c, k.options, k.tail);
      EXPECT_EQ(o.status, k.status);
      expectMessage(c, o, k.message);
      EXPECT_EQ(o.out, "");
    }
  }
}

}  // namespace
}  // namespace vmtest

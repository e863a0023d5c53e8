// The debugger of the real binary with its keys piped in: the abnormal-end report of a program
// check, commands from a script, the end of the script as Escape, the " T" tail.
#include <poll.h>

#include <chrono>
#include <csignal>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"

namespace vmtest {
namespace {

std::vector<uint8_t> image(std::initializer_list<uint8_t> program) {
  std::vector<uint8_t> bytes(program);
  return vm::makeImage({.target = 0x0200, .entry = 0x0200}, bytes);
}

class DebuggerEndToEnd : public ProcessTest {};

TEST_F(DebuggerEndToEnd, AProgramCheckOpensTheReportAndRShowsTheAbend) {
  // AP X'0201'(1),X'0200'(1): bytes that are not packed decimal, a data exception.
  write("prog.img", image({0xFA, 0x00, 0x02, 0x01, 0x02, 0x00}));
  Outcome o = vmrun({"prog.img"}, "R");
  EXPECT_EQ(o.status, vm::code::kData);
  EXPECT_EQ(o.out.substr(0, 42), "TRACE  8086 A=8014 ID=BUG   370 A=0206 OP=");
  EXPECT_NE(o.out.find("INTERACTIVE DEBUG\r\nFOR HELP ENTER H\r\n+R \r\n R0-7 "),
            std::string::npos);
  EXPECT_NE(o.out.find(" PSW FF050007CF000206 ILC=6 CC=0 ABEND=0C7\r\n 0200 FA000201"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "vmrun: program check 0C7 (data) at 000206\n");
}

TEST_F(DebuggerEndToEnd, EscapeOrTheEndOfTheKeysEndsARunBeforeItsEnd) {
  // The tail " T" makes the debugger interactive from the start; the first point after that
  // enters it. Escape there ends the run before the program runs.
  write("prog.img", image({0x0A, 0x00}));
  for (const char* keys : {"\x1B", ""}) {
    Outcome o = vmrun({"prog.img", "T"}, keys);
    EXPECT_EQ(o.status, vm::status::kStoppedByUser);
    EXPECT_NE(o.out.find("INTERACTIVE DEBUG"), std::string::npos);
  }
  // Q goes on quietly to the program's end.
  Outcome o = vmrun({"prog.img", "T"}, "Q");
  EXPECT_EQ(o.status, vm::status::kNormalEnd);
  EXPECT_NE(o.out.find("QUIET MODE SET\r\n"), std::string::npos);
}

TEST_F(DebuggerEndToEnd, AfterAProgramCheckInAQuietRunTheDebuggerStopsAtZ80ThenTheRunEnds) {
  // C (or S, which has no instruction to go to) at "BUG" stops once more at "Z80"; continuing
  // from there ends the run.
  write("prog.img", image({0xFA, 0x00, 0x02, 0x01, 0x02, 0x00}));
  for (const char* keys : {"CC", "SC"}) {
    SCOPED_TRACE(keys);
    Outcome o = vmrun({"prog.img"}, keys);
    EXPECT_EQ(o.status, vm::code::kData);
    size_t bug = o.out.find("ID=BUG"), z80 = o.out.find("ID=Z80");
    ASSERT_NE(bug, std::string::npos) << o.out;
    ASSERT_NE(z80, std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("TRACE  8086", bug + 1), z80 - 19) << o.out;
    EXPECT_EQ(o.out.substr(o.out.find("\r\n", z80) + 2), "+C \r\nCONTINUING\r\n") << o.out;
  }
}

TEST_F(DebuggerEndToEnd, JBeforeTheProcessorStartsIsShownAtOnce) {
  // At "MG1" in the 370 view: the next trace line already shows the jump's address.
  write("prog.img", image({0x07, 0x00, 0x07, 0x00, 0x0A, 0x00}));
  Outcome o = vmrun({"prog.img", "T"}, "ZJ0204C\x1B");
  EXPECT_EQ(o.status, vm::status::kStoppedByUser);
  size_t jump = o.out.find("ENTER JUMP ADDRESS XXXX=0204 \r\nTRACE  8086 A=");
  ASSERT_NE(jump, std::string::npos) << o.out;
  EXPECT_EQ(o.out.substr(jump + 31 + 25, 19), "   370 A=0204 OP=0A") << o.out;
}

TEST_F(DebuggerEndToEnd, APipedScrollStopsAtTheNextByteOrTheEndOfTheInput) {
  // One dump line, then the next byte (dropped) or the end of the keys stops the scroll.
  write("prog.img", image({0x0A, 0x00}));
  struct Case {
    const char* keys;
    int status;
    const char* tail;
  } cases[] = {
      {"D0200 xQ", vm::status::kNormalEnd, "\r\n+  \r\n 0200 0A00"},
      {"D0200 ", vm::status::kStoppedByUser, "\r\n+  \r\n 0200 0A00"},
      {"D0210\b\b", vm::status::kStoppedByUser, "\r\n+\b \r\n 0200 0A00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Outcome o = vmrun({"prog.img", "T"}, c.keys);
    EXPECT_EQ(o.status, c.status);
    EXPECT_LT(o.out.size(), 4000u);
    EXPECT_NE(o.out.find(c.tail), std::string::npos) << o.out;
  }
}

// The fenced blocks of a Markdown text, each with where it ends.
std::vector<std::pair<std::string, size_t>> fencedBlocks(const std::string& text) {
  std::vector<std::pair<std::string, size_t>> blocks;
  for (size_t at = text.find("```\n"); at != std::string::npos;) {
    size_t end = text.find("```\n", at + 4);
    if (end == std::string::npos) break;
    blocks.push_back({text.substr(at + 4, end - at - 4), end + 4});
    at = text.find("```\n", end + 4);
  }
  return blocks;
}

// The bytes a shell's printf makes of `text` (\r and \xHH).
std::string printfBytes(const std::string& text) {
  std::string bytes;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\\') {
      bytes += text[k];
    } else if (text[k + 1] == 'r') {
      bytes += '\r', ++k;
    } else if (text[k + 1] == 'x') {
      bytes += char(std::stoi(text.substr(k + 2, 2), nullptr, 16)), k += 3;
    }
  }
  return bytes;
}

TEST_F(DebuggerEndToEnd, TheSessionsOfTheDebuggersGuideRunAsShown) {
  // Each run in docs/debugger.md, `printf 'KEYS' | vmrun NAME.img [T]`: the program is the last
  // one shown before it (assembled with a listing), the output the next block after it, with
  // CR LF as a line end, an echoed CR not seen and the banner as one line. A listing excerpt
  // (a block that begins with the listing's heading) has its lines in the program's listing.
  std::string guide = slurp(std::filesystem::path(EXAMPLES_DIR).parent_path() / "docs/debugger.md");
  ASSERT_FALSE(guide.empty());
  auto blocks = fencedBlocks(guide);
  std::string listing;
  size_t from = 0;
  int runs = 0;
  for (size_t run = guide.find("printf '"); run != std::string::npos;
       run = guide.find("printf '", run + 1)) {
    size_t keysEnd = guide.find("' | vmrun ", run);
    size_t argsEnd = guide.find('`', keysEnd);
    std::istringstream words(guide.substr(keysEnd + 10, argsEnd - keysEnd - 10));
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    ASSERT_FALSE(args.empty());
    const std::string name = args[0].substr(0, args[0].size() - 4);
    for (; from < blocks.size() && blocks[from].second < run; ++from) {
      const std::string& block = blocks[from].first;
      if (block.find(" CSECT\n") != std::string::npos) {
        write(name + ".asm", block);
        ASSERT_EQ(vmasm({name + ".asm", "-o", args[0], "-l", name + ".lst"}).status, 0) << block;
        listing = slurp(dir / (name + ".lst"));
      } else if (block.starts_with("  Loc  Object Code")) {
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line);)
          EXPECT_NE(listing.find(line), std::string::npos) << line;
      }
    }
    ASSERT_LT(from, blocks.size());
    const std::string& shown = blocks[from].first;
    Outcome o = vmrun(args, printfBytes(guide.substr(run + 8, keysEnd - run - 8)));
    std::string out;
    for (size_t k = 0; k < o.out.size(); ++k)
      if (o.out[k] != '\r') out += o.out[k];
    const std::string frame = " ***********************************************\n";
    size_t first = out.find(frame), last = out.rfind(frame);
    if (first != std::string::npos && last != first)
      out = out.substr(0, first + frame.size()) + "   (the sign-on banner: 20 lines)\n" +
            out.substr(last);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(out + "\n", shown) << guide.substr(run, argsEnd - run);
    ++runs;
  }
  EXPECT_GE(runs, 1);
}

TEST_F(DebuggerEndToEnd, ASigintWakesAPromptWaitingForPipedKeys) {
  // The keys come through a pipe that stays open: the debugger waits at "+" until SIGINT, which
  // is Ctrl-C there, the second press: the run ends cleanly and then the process by SIGINT. The
  // display is a pipe too, which sees each prompt as it is written.
  write("prog.img", image({0x0A, 0x00}));
  int keys[2], display[2];
  ASSERT_EQ(::pipe(keys), 0);
  ASSERT_EQ(::pipe(display), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    ::dup2(keys[0], 0);
    ::dup2(display[1], 1);
    ::close(keys[1]);
    ::close(display[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(110);
    exec(VMRUN_BINARY, {"prog.img", "T"});
  }
  ::close(keys[0]);
  ::close(display[1]);
  std::string shown;
  // Reads the display until it holds `text` (thirty seconds at most).
  auto shows = [&](const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{display[0], POLLIN, 0};
      char block[512];
      ssize_t n = ::poll(&p, 1, 100) > 0 ? ::read(display[0], block, sizeof block) : 0;
      if (n > 0) shown.append(block, size_t(n));
    }
    return shown.find(text) != std::string::npos;
  };
  EXPECT_TRUE(shows("FOR HELP ENTER H\r\n+"));
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(shown.substr(shown.size() - 1), "+");  // nothing written after the prompt
  ::close(keys[1]);
  ::close(display[0]);
}

TEST_F(DebuggerEndToEnd, TheAssistLogHasEachLineAndEachPromptWithItsEndMark) {
  // X switches the log on (its own message is not logged), then D: the prompt "+" stands in
  // ASSIST.PRN as "+$", the blank and CR LF of consoleNewline as a line of one blank.
  write("prog.img", image({0x0A, 0x00}));
  Outcome o = vmrun({"prog.img", "T"}, "XD3000\x1B");
  EXPECT_EQ(o.status, vm::status::kStoppedByUser);
  std::string log = slurp(dir / "ASSIST.PRN");
  EXPECT_EQ(log.substr(0, 15), "+$\r\n \r\nA=$\r\n \r\n");
  EXPECT_NE(log.find(" 3000 00000000"), std::string::npos);
  EXPECT_NE(log.find("\r\n+$\r\n"), std::string::npos);
  EXPECT_EQ(log.find("ASSIST LOG ON"), std::string::npos);
}

}  // namespace
}  // namespace vmtest

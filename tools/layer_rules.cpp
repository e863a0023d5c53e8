#include "layer_rules.h"

#include <functional>
#include <map>
#include <set>

namespace layers {

// The machine's layers, lowest first: docs/layers.md says what each holds and why it stands
// where it does.
const std::vector<Layer>& machineLayers() {
  static const std::vector<Layer> kLayers = {
      {"machine", {"machine"}},            // the machine record and the records it holds
      {"console", {"console"}},            // console output, the banner, the line layouts
      {"trace", {"trace"}},                // the trace probe and the actions the loop carries out
      {"storage", {"storage"}},            // the free-storage queue
      {"instructions", {"instructions"}},  // the handler protocol, the decoders, the handlers
      {"files", {"files"}},                // the data control blocks and the record file services
      {"assist", {"assist"}},              // the ASSIST files and instructions
      {"services", {"services"}},          // the supervisor calls
      {"cpu", {"cpu"}},                    // the loop, the opcode table, EX, the loop's exits
      {"debugger", {"debugger"}},          // the interactive debugger
      {"options", {"options"}},            // the run options of the commands
      {"runtime", {"runtime"}},            // start-up, the run, its end; newMachine
  };
  return kLayers;
}

std::vector<Unit> layeredUnits(const std::vector<Layer>& layers,
                               const std::vector<std::string>& outside) {
  std::vector<Unit> units;
  std::vector<std::string> below = outside;
  for (const Layer& l : layers) {
    units.push_back({l.name, l.folders, below});
    below.push_back(l.name);
  }
  return units;
}

const std::vector<Unit>& units() {
  static const std::vector<Unit> kUnits = [] {
    std::vector<Unit> u = {
        // The real computer: console and terminal, printer, clock, files. Nothing of ours.
        {"host", {"host"}, {}},
        // MS-DOS and the BIOS: they work on the PC's memory and the host, never on the 370
        // machine that sits in that memory.
        {"dos", {"dos"}, {"host"}},
        // The 8086 processor: its registers as the DOS services take them, nothing else; the
        // ports and host traps it reaches are a bus the machine gives it.
        {"i8086", {"i8086"}, {"dos/registers.h"}},
        // The samples: native code for programs to load, written by a tool of the build.
        {"samples", {"samples"}, {}},
        // The instruction table: rows that the machine and the assembler both expand.
        {"isa", {"isa"}, {}},
    };
    // The 370 machine, layer over layer, over the units above.
    for (Unit& m : layeredUnits(machineLayers(), {"dos", "host", "isa", "i8086"})) u.push_back(m);
    // The assembler: the image format and the EBCDIC table of the machine, nothing that
    // would need the machine linked.
    u.push_back({"assembler",
                 {"asm"},
                 {"isa", "machine/program_image.h", "machine/storage_image.h",
                  "console/character_tables.h"}});
    return u;
  }();
  return kUnits;
}

namespace {

std::string folderOf(const std::string& path) {
  size_t slash = path.find('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> check(const std::vector<Unit>& rules,
                               const std::vector<std::string>& folders,
                               const std::vector<Include>& includes) {
  std::vector<std::string> breaches;
  std::map<std::string, const Unit*> unitOfFolder;
  std::map<std::string, const Unit*> unitNamed;
  for (const Unit& u : rules) {
    unitNamed[u.name] = &u;
    for (const std::string& f : u.folders) {
      if (unitOfFolder.count(f))
        breaches.push_back("folder " + f + " is in two units: " + unitOfFolder[f]->name + " and " +
                           u.name);
      unitOfFolder[f] = &u;
    }
  }
  for (const std::string& f : folders)
    if (!unitOfFolder.count(f)) breaches.push_back("folder " + f + " is in no unit");
  for (const Unit& u : rules)
    for (const std::string& use : u.uses)
      if (use.find('/') == std::string::npos && !unitNamed.count(use))
        breaches.push_back("unit " + u.name + " uses an unknown unit " + use);

  // The units' uses, whole units and single headers alike, must not lead back to where they
  // start.
  std::map<const Unit*, int> state;  // 1 being visited, 2 done
  std::vector<std::string> path;
  std::function<void(const Unit*)> visit = [&](const Unit* u) {
    state[u] = 1;
    path.push_back(u->name);
    for (const std::string& use : u->uses) {
      const std::string target = use.find('/') == std::string::npos ? use : folderOf(use);
      auto it = use.find('/') == std::string::npos ? unitNamed.find(target) : unitNamed.end();
      const Unit* next = it != unitNamed.end()        ? it->second
                         : unitOfFolder.count(target) ? unitOfFolder[target]
                                                      : nullptr;
      if (!next || next == u) continue;
      if (state[next] == 1) {
        std::string cycle;
        for (const std::string& p : path) cycle += p + " -> ";
        breaches.push_back("the units' uses form a cycle: " + cycle + next->name);
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[u] = 2;
  };
  for (const Unit& u : rules)
    if (state[&u] == 0) visit(&u);

  for (const Include& inc : includes) {
    auto from = unitOfFolder.find(folderOf(inc.file));
    std::string toFolder = folderOf(inc.included);
    if (from == unitOfFolder.end() || toFolder.empty()) continue;  // reported above, or local
    auto to = unitOfFolder.find(toFolder);
    if (to == unitOfFolder.end()) {
      breaches.push_back(inc.file + " includes " + inc.included + ", in no unit");
      continue;
    }
    const Unit& u = *from->second;
    if (to->second == &u) continue;
    bool allowed = false;
    for (const std::string& use : u.uses) allowed |= use == to->second->name || use == inc.included;
    if (!allowed)
      breaches.push_back(inc.file + " includes " + inc.included + ": " + u.name +
                         " may not include " + to->second->name);
  }
  return breaches;
}

}  // namespace layers

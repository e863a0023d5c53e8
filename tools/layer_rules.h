// The include directions between the folders of src/: which unit each folder belongs to and
// what each unit may include, with the check that a tree keeps to them. docs/layers.md says why.
#pragma once

#include <string>
#include <vector>

namespace layers {

struct Unit {
  std::string name;
  std::vector<std::string> folders;
  // Units whose headers it may include, and single headers of other units ("folder/file.h")
  // that it may include without depending on the rest of their unit.
  std::vector<std::string> uses;
};

// The units of src/, lowest first.
const std::vector<Unit>& units();

// A layer of the machine: its name and its folders, which may include one another.
struct Layer {
  std::string name;
  std::vector<std::string> folders;
};

// The machine's layers, lowest first.
const std::vector<Layer>& machineLayers();

// One unit per layer: each may include its own folders, every layer below it and the units
// `outside` (those below the machine). Uses are transitive down the layers only.
std::vector<Unit> layeredUnits(const std::vector<Layer>& layers,
                               const std::vector<std::string>& outside);

// One #include "..." of a source file: the file's path below src/ and the path it names.
struct Include {
  std::string file;      // "cpu/processor.cpp"
  std::string included;  // "trace/trace.h"
};

// Every breach, one message each: a folder in no unit or in two, a unit that names an unknown
// one, a cycle among the units' uses, an include that goes against them. Empty when the rules
// and the includes are sound.
std::vector<std::string> check(const std::vector<Unit>& rules,
                               const std::vector<std::string>& folders,
                               const std::vector<Include>& includes);

}  // namespace layers

#include "machine/run_report.h"

namespace vm {

const ListedStatement* statementAt(const RunReport& report, uint16_t address) {
  for (const ListedStatement& st : report.statements)
    if (address >= st.address && address - st.address < st.length) return &st;
  return nullptr;
}

}  // namespace vm

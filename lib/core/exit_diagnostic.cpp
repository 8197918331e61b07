#include "core/exit_diagnostic.hpp"

#include <cstdlib>
#include <string>

#include "core/write_all.hpp"

namespace core {

void ExitWithDiagnostic(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line += text;
  line += '\n';
  WriteAll(2, line);
  std::exit(2);
}

}  // namespace core

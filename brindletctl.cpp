/*
 * Passes the arguments after the program name to ctl::Run and returns its result as the exit
 * status.
 */
#include <string_view>
#include <vector>

#include "ctl/commands.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ctl::Run(arguments);
}

// cfgsave: the configuration extractor's program. Everything happens in
// CfgsaveMain; main hands it the real terminal.

#include <iostream>
#include <string>
#include <vector>

#include "cfgsave/cfgsave_program.h"
#include "platform/terminal/host_terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  return cfgsave::CfgsaveMain(words, dos::HostTerminal::Open, std::cout, std::cerr);
}

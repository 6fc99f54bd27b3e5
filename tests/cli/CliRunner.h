// Runs the built tovral-cli in the test's working directory and collects its
// exit status and output.
#pragma once

#include <string>
#include <vector>

namespace tovral::test {

struct CliResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs tovral-cli with args; kills it after timeoutMs (the result then has -1).
CliResult runCli(const std::vector<std::string>& args, int timeoutMs = 60000);
// The same with input on its standard input.
CliResult runCliWithInput(const std::vector<std::string>& args, const std::string& input,
                          int timeoutMs = 60000);
// The same with standard error on a pseudo-terminal.
CliResult runCliOnTerminal(const std::vector<std::string>& args, int timeoutMs = 60000);

// Starts tovral-cli without waiting; finishCli collects it.
struct CliProcess {
  int pid = -1;
  int out = -1;
  int err = -1;
};
// errorOnTerminal: standard error is a pseudo-terminal, as in a shell, so
// that the program shows its progress there.
// input, when given, is written to its standard input, which is then closed.
CliProcess startCli(const std::vector<std::string>& args, bool errorOnTerminal = false,
                    const std::string* input = nullptr);
CliResult finishCli(CliProcess& process, int timeoutMs = 60000);

}  // namespace tovral::test

// The HR program's run: its command line (see zunta --help), its screen on
// the terminal, its exit code. The program zunta is this call; a test may
// run it in a process of its own with a file fault armed.
#pragma once

namespace zunta {

int main(int argc, char** argv);

}  // namespace zunta

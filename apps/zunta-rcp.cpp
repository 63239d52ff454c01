// zunta-rcp: see zunta/rcp_command.hpp.
#include "zunta/rcp_command.hpp"

int main(int argc, char** argv) { return zunta::runRcp(argc, argv); }

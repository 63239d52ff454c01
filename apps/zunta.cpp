// zunta: the HR program (see zunta/main.hpp).
#include "zunta/main.hpp"

int main(int argc, char** argv) { return zunta::main(argc, argv); }

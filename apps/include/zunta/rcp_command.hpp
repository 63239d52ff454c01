// zunta-rcp: the entry points of an outside time-recording system, from the
// command line (usage: zunta-rcp --help).
//
// The call opens the suite's tables itself (shared, with the same record
// locks as ZUNTA), does one thing, closes them and then answers on stdout in
// one line: write T when the register holds the entry as asked (a deletion:
// holds it no more) and F otherwise; nomin the minutes; delete the number of
// entries deleted. The exit code says what happened (0 done, the others as
// usage lists them) and agrees with the answer. Every reason goes to stderr
// in Polish, one sentence a line; a table that cannot be closed cleanly
// after the call is told there and changes neither the answer nor the code,
// since what the call stored stays stored.
#pragma once

namespace zunta {

// The whole program: the arguments as main gets them; returns the exit code.
// Writes to stdout and stderr; throws nothing.
int runRcp(int argc, char** argv);

}  // namespace zunta

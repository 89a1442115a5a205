#pragma once

namespace quenbry::runtime {

// Opens /dev/null onto standard input, output or error where the process was
// started with one of them closed. Called first thing in main(): otherwise
// the next descriptor the program opens (an X connection, a pipe) would take
// number 0, 1 or 2, and output meant for the caller would go into it.
void openNullOntoClosedStandardDescriptors();

} // namespace quenbry::runtime

/*
 * Runs textdrop after openNullOntoClosedStandardDescriptors, before TextdropMain::main parses
 * argv.
 */
#include "TextdropMain.h"

#include "quenbry/runtime/StandardDescriptors.h"

int main(int argc, char** argv) {
    quenbry::runtime::openNullOntoClosedStandardDescriptors();
    return quenbry::textdrop::TextdropMain::main(argc, argv);
}

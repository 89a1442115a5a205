#include "TextdropMain.h"

int main(int argc, char** argv) { return quenbry::textdrop::TextdropMain::main(argc, argv); }

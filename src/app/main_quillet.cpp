// The one-shot runner.
#include "app/app.h"

int main(int argc, char **argv) { return quillet_main(argc, argv); }

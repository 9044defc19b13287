// The interactive program.
#include "app/app.h"

int main(int argc, char **argv) { return tavix_main(argc, argv); }

# Nothing: times the start-up and exit of the interpreter alone.

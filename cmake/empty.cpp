// Gives a library without sources something to compile.

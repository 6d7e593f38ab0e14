# Turns a text file into the body of a C++ byte array: "0x21,0x20,..." sixteen bytes a
# line, for an #include between the braces of the array. The tool's built-in texts are
# made this way from the very files that are installed beside it.
# Run with -DINPUT=<file> -DOUTPUT=<file>.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made from ${INPUT} when the tool is built.\n${bytes}\n")

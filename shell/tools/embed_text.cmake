# Build-time generator: writes a C++ source that holds the bytes of one text file as
#   extern const std::string_view <NAMESPACE>::<SYMBOL>;
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DSYMBOL=<name> -P embed_text.cmake
# Bytes rather than a raw string literal, so no text of the file can end the literal early.
foreach(var INPUT OUTPUT NAMESPACE SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_text.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Twenty bytes to a line keeps the generated file readable in a diff or a debugger.
string(REPEAT "'[^']+'," 20 line)
string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")

file(WRITE ${OUTPUT} "// Generated from ${INPUT} at build time; edit that file instead.
#include <string_view>

namespace ${NAMESPACE} {
namespace {
constexpr char bytes[] = {
  ${bytes}
};
}  // namespace

extern const std::string_view ${SYMBOL};
const std::string_view ${SYMBOL}{bytes, sizeof bytes};

}  // namespace ${NAMESPACE}
")

# byte_array(SOURCE INDEX ARRAYS SIZE): appends to the variable ARRAYS the C++ definition
# of kFile<INDEX>, the bytes of SOURCE, and sets SIZE to their count. Included by the
# build-time scripts that embed files in the program.
function(byte_array source index arrays_var size_var)
  file(READ "${source}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # 0x.. per byte, a line break every 32 bytes to keep the compiler's lines short.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  set(${arrays_var} "${${arrays_var}}alignas(16) const unsigned char kFile${index}[] = {\n${bytes}0};\n" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()
